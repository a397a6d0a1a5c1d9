"""Words on black: red decorative banners and plain white labels."""
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

from .paint import SS, ramp, reduce

SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"


def _glyphs(text, font_path, width, height, slant):
    """The text's coverage at SS times the size, as large as fits, slanted, centred."""
    W, H = width * SS, height * SS
    best = None
    for size in range(8 * SS, H * 2):
        font = ImageFont.truetype(font_path, size)
        x0, y0, x1, y1 = font.getbbox(text)
        if (x1 - x0) + slant * (y1 - y0) > W or y1 - y0 > H:
            break
        best = font, (x0, y0, x1, y1)
    font, (x0, y0, x1, y1) = best
    tw, th = x1 - x0, y1 - y0
    mask = Image.new("L", (W, H), 0)
    ImageDraw.Draw(mask).text(((W - tw) / 2 - x0,
                               (H - th) / 2 - y0), text, font=font, fill=255)
    if slant:
        # lean the letters forward, keeping their vertical middle in place
        mask = mask.transform((W, H), Image.AFFINE, (1, slant, -slant * H / 2, 0, 1, 0),
                              Image.BICUBIC)
    return mask


def banner(text, width, height, margin=5):
    """Red lettering with a shine across it, a golden rim and a deep red shadow."""
    inner = (width - 2 * margin, height - 2 * margin)
    glyphs = _glyphs(text, SERIF_BOLD, inner[0] - 2, inner[1] - 2, 0.18)
    W, H = width * SS, height * SS
    mask = Image.new("L", (W, H), 0)
    mask.paste(glyphs, (margin * SS, margin * SS))
    rim = mask.filter(ImageFilter.MaxFilter(2 * SS - 1))
    shadow = ImageChops.offset(rim, SS * 2, SS * 2)
    im = Image.new("RGB", (W, H), (0, 0, 0))
    im.paste((90, 0, 10), (0, 0), shadow)
    im.paste((255, 200, 70), (0, 0), rim)
    fill = ramp((W, H), [(0, (255, 150, 120)), (0.42, (240, 40, 30)), (0.5, (255, 110, 80)),
                          (0.58, (200, 20, 20)), (1, (110, 0, 10))])
    im.paste(fill, (0, 0), mask.filter(ImageFilter.MinFilter(3)))
    return reduce(im)


def label(text, width, height, font_path=SANS_BOLD, glow=None):
    """White lettering, as large as fits, optionally on a soft coloured glow."""
    mask = _glyphs(text, font_path, width - 2, height - 2, 0)
    W, H = width * SS, height * SS
    full = Image.new("L", (W, H), 0)
    full.paste(mask, (SS, SS))
    im = Image.new("RGB", (W, H), (0, 0, 0))
    if glow:
        halo = full.filter(ImageFilter.MaxFilter(2 * SS + 1)).filter(ImageFilter.BoxBlur(SS))
        im.paste(glow, (0, 0), halo)
    im.paste((255, 255, 255), (0, 0), full)
    return reduce(im)
