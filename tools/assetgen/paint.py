"""Drawing helpers: shapes in a design space, drawn four times larger and then reduced."""
from PIL import Image, ImageDraw

SS = 4  # supersampling factor


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def darker(c, t=0.4):
    return mix(c, (0, 0, 0), t)


def lighter(c, t=0.4):
    return mix(c, (250, 250, 250), t)


class Pen:
    """Draws into an RGBA image; design coordinates map to pixels by scale and offset."""

    def __init__(self, image, scale, ox=0.0, oy=0.0):
        self.im = image
        self.d = ImageDraw.Draw(image, "RGBA")
        self.s, self.ox, self.oy = scale, ox, oy

    def p(self, x, y):
        return (self.ox + x * self.s, self.oy + y * self.s)

    def pts(self, pts):
        return [self.p(x, y) for x, y in pts]

    def box(self, x0, y0, x1, y1):
        return [*self.p(x0, y0), *self.p(x1, y1)]

    def _shaded(self, paint, top, bottom, c, light, dark, alpha=255):
        """Fills a shape with a vertical light-to-dark ramp: lit from above."""
        mask = Image.new("L", self.im.size, 0)
        paint(ImageDraw.Draw(mask), alpha)
        y0 = max(0, int(top))
        y1 = min(self.im.size[1], int(bottom) + 1)
        if y1 <= y0:
            return
        ramp = Image.new("RGBA", (1, y1 - y0))
        hi, lo = lighter(c, light), darker(c, dark)
        n = max(1, y1 - y0 - 1)
        ramp.putdata([(*(mix(hi, c, 2 * i / n) if i < n / 2 else mix(c, lo, 2 * i / n - 1)), 255)
                      for i in range(y1 - y0)])
        ramp = ramp.resize((self.im.size[0], y1 - y0), Image.NEAREST)
        self.im.paste(ramp, (0, y0), mask.crop((0, y0, self.im.size[0], y1)))

    def poly(self, pts, c, light=0.35, dark=0.45):
        q = self.pts(pts)
        ys = [y for _, y in q]
        self._shaded(lambda d, f: d.polygon(q, fill=f), min(ys), max(ys), c, light, dark)

    def ellipse(self, box, c, light=0.35, dark=0.45, shine=True):
        b = self.box(*box)
        self._shaded(lambda d, f: d.ellipse(b, fill=f), b[1], b[3], c, light, dark)
        if shine:
            x0, y0, x1, y1 = box
            w, h = x1 - x0, y1 - y0
            self.flat_ellipse((x0 + 0.22 * w, y0 + 0.12 * h, x0 + 0.45 * w, y0 + 0.3 * h),
                              lighter(c, 0.6))

    def rect(self, box, c, light=0.35, dark=0.45):
        x0, y0, x1, y1 = box
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], c, light, dark)

    def flat_poly(self, pts, c):
        self.d.polygon(self.pts(pts), fill=c)

    def flat_ellipse(self, box, c):
        self.d.ellipse(self.box(*box), fill=c)

    def line(self, pts, c, width):
        self.d.line(self.pts(pts), fill=c, width=max(1, round(width * self.s)))


def sprite(size, draw, flip=False, design=100.0):
    """Renders draw(pen) in a design square of the given size at SS times the size, and
    reduces it to (rgb, opaque) lists of size*size, top-down. A pixel is opaque when at
    least half of it is covered; opaque pixels take the average colour of what covers them,
    and the silhouette gets a one-pixel dark outline of its own colours."""
    big = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    draw(Pen(big, size * SS / design))
    if flip:
        big = big.transpose(Image.FLIP_LEFT_RIGHT)
    px = big.load()
    rgb, opaque = [], []
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0
            for yy in range(y * SS, y * SS + SS):
                for xx in range(x * SS, x * SS + SS):
                    pr, pg, pb, pa = px[xx, yy]
                    r += pr * pa
                    g += pg * pa
                    b += pb * pa
                    a += pa
            opaque.append(a >= 128 * SS * SS)
            rgb.append((r // a, g // a, b // a) if a else (0, 0, 0))
    outlined = list(opaque)
    for y in range(size):
        for x in range(size):
            i = y * size + x
            if opaque[i]:
                continue
            near = [j for j in _neighbours(x, y, size) if opaque[j]]
            if near:
                c = tuple(sum(rgb[j][k] for j in near) // len(near) for k in range(3))
                rgb[i] = darker(c, 0.7)
                outlined[i] = True
    return rgb, outlined


def _neighbours(x, y, size):
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        if 0 <= x + dx < size and 0 <= y + dy < size:
            yield (y + dy) * size + x + dx


def sprite_image(size, draw, background, flip=False):
    """The sprite as an RGB image with its transparent pixels in the background colour."""
    rgb, opaque = sprite(size, draw, flip)
    im = Image.new("RGB", (size, size))
    im.putdata([c if o else background for c, o in zip(rgb, opaque)])
    mask = Image.new("L", (size, size))
    mask.putdata([255 if o else 0 for o in opaque])
    return im, mask


def reduce(big):
    """A supersampled picture brought down to its final size."""
    return big.resize((big.size[0] // SS, big.size[1] // SS), Image.BOX)


def moved(pen, dx, dy, zoom=1.0):
    """The same image, with the design origin moved by (dx, dy) design units and scaled."""
    return Pen(pen.im, pen.s * zoom, pen.ox + dx * pen.s, pen.oy + dy * pen.s)


def ramp(size, stops):
    """A vertical colour ramp through (position, colour) stops."""
    W, H = size
    column = []
    for y in range(H):
        t = y / (H - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                column.append(mix(c0, c1, (t - p0) / (p1 - p0)))
                break
    im = Image.new("RGB", (1, H))
    im.putdata(column)
    return im.resize((W, H), Image.NEAREST)
