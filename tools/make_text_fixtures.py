#!/usr/bin/python3
"""Makes the text fixtures under tests/fixtures/: the score line and the level banner as the
game places them, drawn by FreeType through Pillow, not by the game's own text drawing, in
IPA Gothic at 16 pixels an em, a pixel inked where the glyphs cover at least half of it.
Needs Debian's python3-pil and fonts-ipafont-gothic."""
import os

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")

# (file, text, where the game draws it): the line at the start of a game with 42 points,
# and the first level's banner.
FIXTURES = [
    ("score-line.txt", " 得点 0042  装甲 20", (0, 5)),
    ("level-banner.txt", "Level 1", (228, 160)),
]


def main():
    font = ImageFont.truetype(FONT, 16)
    os.makedirs(ROOT, exist_ok=True)
    for name, text, place in FIXTURES:
        frame = Image.new("L", (500, 330), 0)
        # The top of the text's box is the font's ascent above its baseline.
        ImageDraw.Draw(frame).text(place, text, fill=255, font=font, anchor="la")
        ink = frame.point(lambda v: 255 if v >= 128 else 0)
        left, top, right, bottom = ink.getbbox()
        pixels = ink.load()
        with open(os.path.join(ROOT, name), "w", encoding="ascii") as f:
            f.write("font %s %d\n" % (os.path.basename(FONT), os.path.getsize(FONT)))
            f.write("ink %d %d %d %d\n" % (left, top, right - left, bottom - top))
            for y in range(top, bottom):
                f.write("".join("#" if pixels[x, y] else "." for x in range(left, right)) + "\n")


if __name__ == "__main__":
    main()
