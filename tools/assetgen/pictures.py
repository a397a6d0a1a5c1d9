"""The windows' illustrations and the icon."""
import math

from PIL import Image, ImageDraw, ImageFont

from .aircraft import plane
from .lettering import GOTHIC
from .paint import SS, Pen, mix, moved, ramp, reduce, sprite, sprite_image
from .sprites import enemy_fighter, player

BLACK = (0, 0, 0)
MAGENTA = (255, 0, 255)


def _layer(width, height):
    return Image.new("RGBA", (width * SS, height * SS), (0, 0, 0, 0))


def title_strip():
    """94 x 269: an enemy and the player's aircraft, each named by a caption and a line."""
    im = Image.new("RGB", (94, 269), BLACK)
    d = ImageDraw.Draw(im)
    font = ImageFont.truetype(GOTHIC, 15)
    white = (255, 255, 255)
    for draw, flip, (x, y), caption, (cx, cy) in (
            (enemy_fighter, True, (52, 112), "敵機", (8, 160)),
            (player, False, (34, 214), "自機", (8, 182))):
        pic, mask = sprite_image(36, draw, BLACK, flip)
        im.paste(pic, (x, y), mask)
        d.text((cx, cy), caption, font=font, fill=white)
        # the pointer runs from the caption's top right corner to the aircraft's middle
        d.line([(cx + 31, cy + 2), (x + 10, y + 18)], fill=white, width=1)
        d.ellipse([x + 8, y + 16, x + 12, y + 20], outline=white)
    return im


def title_plane():
    """376 x 171: the player's aircraft, large, with speed lines behind it."""
    W, H = 376, 171
    big = _layer(W, H)
    pen = Pen(big, SS)
    for i, (y, x0, x1) in enumerate(((40, 24, 96), (70, 40, 110), (96, 18, 104),
                                     (122, 36, 118), (146, 30, 92))):
        pen.line([(x0, y), (x1, y)], (90 + 20 * i, 130 + 15 * i, 200, 255), 2)
    plane(Pen(big, SS * 2.6, SS * 104, SS * 8), detail=True)
    im = Image.new("RGB", big.size, BLACK)
    im.paste(big, (0, 0), big)
    return reduce(im)


def game_over_plane():
    """342 x 146: the aircraft going down nose first, smoking, its propeller stopped."""
    W, H = 342, 146
    im = Image.new("RGB", (W * SS, H * SS), BLACK)
    pen = Pen(im, SS)
    for i, (x, y, r) in enumerate(((30, 16, 7), (52, 22, 10), (78, 30, 13), (106, 40, 16))):
        grey = 70 + 25 * i
        pen.ellipse((x - r, y - r, x + r, y + r), (grey, grey, grey + 10), 0.3, 0.3)
    craft = _layer(230, 170)
    cp = Pen(craft, SS * 1.75, SS * 28, SS * 32)
    plane(cp, detail=True, spinning=False)
    for box in ((30, 26, 36, 31), (60, 40, 65, 44), (20, 32, 24, 35)):   # bullet holes
        cp.flat_ellipse(box, (20, 20, 30, 255))
    for i, (x, y, r) in enumerate(((24, 28, 7), (18, 24, 5), (28, 22, 4))):   # flames
        cp.flat_ellipse((x - r, y - r, x + r, y + r), (*mix((255, 80, 20), (255, 220, 60), i / 2), 255))
    craft = craft.rotate(-24, resample=Image.BICUBIC, center=(115 * SS, 85 * SS))
    im.paste(craft, (96 * SS, -14 * SS), craft)
    for x, y in ((150, 16), (300, 24), (322, 64), (250, 10)):             # dizzy stars
        pts = [(x + (7 if k % 2 == 0 else 3) * math.cos(k * math.pi / 5 - math.pi / 2),
                y + (7 if k % 2 == 0 else 3) * math.sin(k * math.pi / 5 - math.pi / 2))
               for k in range(10)]
        pen.flat_poly(pts, (255, 230, 60))
    out = reduce(im)
    out.paste(BLACK, (0, H - 1, W, H))       # the bottom row stays black under the labels
    return out


def closing_scene():
    """438 x 247: the aircraft flying home into a sunrise over the sea."""
    W, H = 438, 247
    horizon = 150
    im = Image.new("RGB", (W * SS, H * SS))
    sky = [(0, (15, 20, 70)), (0.55, (150, 70, 130)), (1, (255, 170, 70))]
    sea = [(0, (60, 70, 130)), (1, (10, 20, 60))]
    im.paste(ramp((W * SS, horizon * SS), sky), (0, 0))
    pen = Pen(im, SS)
    sx, sy = 300, horizon
    for k in range(12):                                                     # rays
        a0, a1 = math.pi + k * math.pi / 12, math.pi + (k + 0.5) * math.pi / 12
        pen.flat_poly([(sx, sy), (sx + 400 * math.cos(a0), sy + 400 * math.sin(a0)),
                       (sx + 400 * math.cos(a1), sy + 400 * math.sin(a1))], (255, 230, 150, 40))
    for r, a in ((70, 40), (56, 70), (46, 255)):                           # sun and glow
        pen.flat_ellipse((sx - r, sy - r, sx + r, sy + r), (255, 225, 120, a))
    for cx, cy, w in ((80, 60, 70), (190, 36, 54), (370, 80, 60), (120, 110, 80)):   # clouds
        for dx, dy, r in ((-0.5, 0.2, 0.35), (0, 0, 0.45), (0.45, 0.25, 0.32)):
            rr = r * w
            pen.flat_ellipse((cx + dx * w - rr, cy + dy * w * 0.5 - rr * 0.45,
                              cx + dx * w + rr, cy + dy * w * 0.5 + rr * 0.45),
                             (255, 170, 160, 150))
    im.paste(ramp((W * SS, (H - horizon) * SS), sea), (0, horizon * SS))   # hides half the sun
    for i in range(14):                                                     # sun on the water
        y = horizon + 4 + i * i * 0.48
        half = 40 - i * 2.2 + (i % 3) * 4
        pen.line([(sx - half, y), (sx + half, y)], (255, 210, 110, 230 - 12 * i), 1.5 + i * 0.15)
    for x, y in ((230, 70), (250, 60), (244, 84)):                          # gulls
        pen.line([(x - 6, y - 3), (x - 2, y), (x, y - 1), (x + 2, y), (x + 6, y - 3)],
                 (40, 30, 60, 255), 1.2)
    craft = _layer(160, 100)
    plane(Pen(craft, SS * 1.5, SS * 4, SS * 4), detail=True)
    craft = craft.rotate(10, resample=Image.BICUBIC)
    im.paste(craft, (40 * SS, 84 * SS), craft)
    frame = Image.new("L", im.size, 0)
    ImageDraw.Draw(frame).rounded_rectangle([2 * SS, 2 * SS, (W - 2) * SS, (H - 2) * SS],
                                            radius=14 * SS, fill=255)
    out = Image.new("RGB", im.size, BLACK)
    out.paste(im, (0, 0), frame)
    return reduce(out)


def icon():
    """32 x 32: the aircraft on magenta, as (palette, indices) and as an RGBA image."""
    rgb, opaque = sprite(32, lambda pen: plane(moved(pen, -2, 17, 1.04)))
    colours = sorted({c for c, o in zip(rgb, opaque) if o})
    if len(colours) > 255:
        raise SystemExit("icon: too many colours")
    palette = [MAGENTA] + colours
    index = {c: i for i, c in enumerate(palette)}
    indices = [index[c] if o else 0 for c, o in zip(rgb, opaque)]
    png = Image.new("RGBA", (32, 32))
    png.putdata([(*c, 255) if o else (0, 0, 0, 0) for c, o in zip(rgb, opaque)])
    return palette, indices, png
