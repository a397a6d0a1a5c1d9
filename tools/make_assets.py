#!/usr/bin/python3
"""Makes every picture, sound and the tune under assets/, byte for byte the same each run.
Needs Debian's python3-pil, fonts-dejavu-core and fonts-ipafont-gothic."""
import os
import sys

sys.dont_write_bytecode = True

from assetgen import lettering, music, pictures, sounds, sprites  # noqa: E402
from assetgen.bmp import bmp8, bmp24  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def write(name, data):
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    write("Picture.Bmp", bmp24(sprites.sheet()))

    embedded = {
        "form1_image3.bmp": lettering.banner("Kestrova", 370, 60),
        "form1_image1.bmp": pictures.title_strip(),
        "form1_image4.bmp": pictures.title_plane(),
        "form1_image2.bmp": lettering.label("PUSH ANY KEY TO TAKEOFF", 455, 45,
                                            glow=(30, 60, 160)),
        "form2_image1.bmp": lettering.banner("GameOver", 326, 60),
        "form2_image2.bmp": pictures.game_over_plane(),
        "form2_image3.bmp": lettering.label("Retry", 71, 31),
        "form2_image5.bmp": lettering.label("S key", 67, 33),
        "form2_image4.bmp": lettering.label("Exit", 47, 24),
        "form2_image6.bmp": lettering.label("Q key", 73, 33),
        "form3_image2.bmp": lettering.banner("Mission Completed !", 467, 56),
        "form3_image1.bmp": pictures.closing_scene(),
    }
    for name, image in embedded.items():
        write(os.path.join("embedded", name), bmp24(image))

    palette, indices, png = pictures.icon()
    write("embedded/icon.bmp", bmp8(32, 32, palette, indices))
    png.save(os.path.join(ROOT, "icon.png"), optimize=False)

    write("ite.wav", sounds.wav(sounds.hit()))
    write("vornel.wav", sounds.wav(sounds.fire()))
    write("moudameda!.wav", sounds.wav(sounds.jingle()))
    write("Music.mid", music.tune())


if __name__ == "__main__":
    main()
