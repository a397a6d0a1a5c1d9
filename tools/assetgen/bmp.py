"""Uncompressed BMP files: 24-bit pictures and the 8-bit icon."""
import struct

_DPI72 = 2835  # pixels per metre


def _file(width, height, bits, palette, pixel_rows):
    """pixel_rows: bottom-up rows, each already padded to four bytes."""
    data = b"".join(pixel_rows)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data),
                       _DPI72, _DPI72, colours, 0)
    return header + info + palette + data


def _pad(row):
    return row + b"\0" * (-len(row) % 4)


def bmp24(image):
    """A PIL RGB image as a 24-bit bottom-up BMP."""
    width, height = image.size
    raw = image.convert("RGB").tobytes()
    rows = []
    for y in range(height - 1, -1, -1):
        rgb = raw[y * width * 3:(y + 1) * width * 3]
        bgr = bytearray(rgb)
        bgr[0::3], bgr[2::3] = rgb[2::3], rgb[0::3]
        rows.append(_pad(bytes(bgr)))
    return _file(width, height, 24, b"", rows)


def bmp8(width, height, palette, indices):
    """palette: up to 256 RGB triples; indices: top-down, one per pixel."""
    table = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        table += bytes((b, g, r, 0))
    rows = [_pad(bytes(indices[y * width:(y + 1) * width])) for y in range(height - 1, -1, -1)]
    return _file(width, height, 8, bytes(table), rows)
