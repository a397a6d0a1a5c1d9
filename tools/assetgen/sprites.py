"""The sprite sheet: every sprite drawn facing right and mirrored where it must face left."""
from PIL import Image

from .aircraft import plane
from .paint import darker, moved, sprite

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def enemy_fighter(pen):
    """Kind 0: a green arrow-winged fighter with a red nose."""
    green, olive, red = (60, 160, 70), (40, 100, 50), (220, 50, 40)
    pen.poly([(8, 30), (20, 30), (34, 48), (12, 50)], olive)            # tail fin
    pen.poly([(40, 50), (62, 50), (48, 18), (38, 18)], olive, 0.3, 0.3)  # far wing
    pen.poly([(6, 46), (70, 40), (96, 50), (70, 60), (6, 56)], green)    # fuselage
    pen.ellipse((52, 38, 72, 52), (170, 230, 250))                       # canopy
    pen.poly([(80, 44), (96, 50), (80, 56)], red)                        # nose
    pen.poly([(36, 54), (62, 54), (44, 86), (32, 86)], green, 0.45)     # near wing
    pen.poly([(34, 78), (47, 78), (44, 86), (32, 86)], red)
    pen.ellipse((2, 47, 10, 55), (255, 170, 40))                         # jet flame


def enemy_saucer(pen):
    """Kind 32: an orange saucer with a glass dome and a red eye at its front."""
    orange, brown = (235, 130, 40), (150, 70, 30)
    pen.ellipse((30, 24, 70, 58), (160, 210, 120))                       # dome
    pen.ellipse((4, 42, 96, 72), orange, shine=False)                    # disc
    pen.poly([(10, 58), (90, 58), (80, 70), (20, 70)], brown)            # underside
    for x in (22, 40, 58, 76):
        pen.flat_ellipse((x - 3, 61, x + 3, 66), (255, 240, 120))         # lights
    pen.ellipse((76, 46, 94, 58), (220, 30, 50))                         # eye


def player(pen):
    plane(moved(pen, 0, 20))


def player_shot(pen):
    pen.flat_ellipse((4, 34, 96, 66), (255, 140, 20))
    pen.flat_ellipse((24, 40, 94, 60), (255, 220, 60))
    pen.flat_ellipse((56, 44, 92, 56), (255, 252, 210))


def enemy_shot(pen):
    pen.flat_ellipse((12, 12, 88, 88), (200, 20, 90))
    pen.flat_ellipse((22, 22, 78, 78), (255, 70, 120))
    pen.flat_ellipse((34, 34, 66, 66), (255, 190, 210))


def boss_bomber(pen):
    """Level 1: a heavy four-engined bomber."""
    hull, dark = (120, 140, 90), (80, 95, 60)
    pen.poly([(30, 44), (66, 44), (56, 8), (40, 8)], dark, 0.3, 0.3)     # far wing
    for x in (44, 54):
        pen.ellipse((x, 14, x + 10, 24), dark, shine=False)
        pen.rect((x + 9, 11, x + 11, 27), (230, 200, 60))
    pen.poly([(2, 22), (14, 22), (26, 44), (6, 48)], hull)               # tail fin
    pen.ellipse((4, 38, 96, 64), hull, shine=False)                      # fuselage
    pen.ellipse((80, 40, 97, 58), (160, 215, 240))                       # glass nose
    pen.ellipse((40, 32, 54, 44), (180, 60, 60))                         # gun turret
    pen.line([(50, 36), (62, 30)], (50, 50, 50), 2)
    pen.poly([(26, 56), (70, 56), (56, 96), (16, 96)], hull, 0.45)       # near wing
    for x in (30, 46):
        pen.ellipse((x, 66, x + 14, 80), dark, shine=False)              # engines
        pen.rect((x + 13, 61, x + 16, 85), (230, 200, 60))               # propellers
    pen.flat_ellipse((22, 86, 32, 94), (200, 40, 40))
    for x in (20, 30, 60, 70):
        pen.flat_ellipse((x, 47, x + 4, 51), (250, 230, 120))            # windows


def boss_airship(pen):
    """Level 2: a red armoured airship with a gondola of guns."""
    red, dark, gold = (180, 50, 45), (110, 30, 30), (230, 180, 60)
    pen.poly([(2, 6), (20, 26), (24, 34), (6, 34)], dark)                # top fin
    pen.poly([(2, 74), (20, 54), (24, 48), (6, 48)], dark)               # bottom fin
    pen.ellipse((4, 14, 98, 70), red)                                    # envelope
    for x in (26, 48, 70):
        pen.line([(x, 16), (x, 68)], darker(red, 0.35), 1.2)
    pen.line([(8, 42), (96, 42)], gold, 1.5)
    pen.rect((30, 68, 74, 84), (70, 70, 85))                             # gondola
    for x in (36, 46, 56, 66):
        pen.flat_ellipse((x, 72, x + 5, 77), (255, 230, 100))
    pen.line([(74, 80), (92, 84)], (40, 40, 40), 3)                      # guns
    pen.line([(70, 72), (90, 70)], (40, 40, 40), 3)
    pen.ellipse((22, 76, 32, 86), (90, 90, 100), shine=False)
    pen.rect((20, 72, 22, 90), gold)                                     # propeller


def boss_eye(pen):
    """Level 3: an armoured sphere with one great eye and spikes."""
    purple, plate = (120, 60, 170), (90, 80, 120)
    for pts in ([(50, 2), (58, 16), (42, 16)], [(50, 98), (58, 84), (42, 84)],
                [(2, 50), (16, 42), (16, 58)], [(16, 16), (30, 22), (22, 30)],
                [(16, 84), (22, 70), (30, 78)]):
        pen.poly(pts, (200, 190, 210))
    pen.ellipse((10, 10, 90, 90), purple)
    pen.poly([(20, 26), (50, 14), (80, 26), (72, 34), (50, 26), (28, 34)], plate)
    pen.poly([(20, 74), (50, 86), (80, 74), (72, 66), (50, 74), (28, 66)], plate)
    pen.ellipse((40, 30, 92, 70), (235, 230, 215), 0.2, 0.3, shine=False)  # eyeball
    pen.ellipse((56, 36, 84, 64), (220, 30, 40), shine=False)              # iris
    pen.flat_ellipse((64, 43, 78, 57), (10, 10, 10))                       # pupil
    pen.flat_ellipse((66, 44, 71, 49), (250, 250, 250))
    pen.rect((72, 20, 98, 26), (70, 70, 80))                               # cannons
    pen.rect((72, 74, 98, 80), (70, 70, 80))


def boss_gunship(pen):
    """Level 4: a hovering steel battleship with turrets."""
    steel, dark = (130, 145, 165), (80, 90, 110)
    pen.rect((30, 16, 58, 40), dark)                                      # bridge tower
    pen.line([(44, 16), (44, 2)], (60, 60, 70), 1.5)                      # mast
    for x in (34, 42, 50):
        pen.flat_ellipse((x, 22, x + 5, 27), (120, 220, 250))
    pen.poly([(2, 40), (84, 40), (98, 52), (84, 68), (10, 68)], steel)    # hull
    pen.line([(8, 54), (90, 54)], dark, 1)
    for x, y in ((62, 30), (14, 30)):                                      # turrets
        pen.ellipse((x, y, x + 16, y + 12), dark, shine=False)
        pen.line([(x + 10, y + 4), (x + 28, y)], (50, 50, 60), 2.5)
    for x in (22, 48, 72):                                                 # hover jets
        pen.rect((x - 6, 68, x + 6, 76), dark)
        pen.poly([(x - 5, 76), (x + 5, 76), (x, 96)], (90, 220, 250), 0.6, 0.1)
    pen.ellipse((86, 46, 96, 56), (240, 60, 40))                           # beacon


def boss_phoenix(pen):
    """Level 5: a crimson mechanical bird with golden armour."""
    crimson, gold, dark = (190, 30, 45), (235, 180, 40), (110, 15, 30)
    pen.poly([(36, 40), (64, 40), (40, 2), (12, 6)], dark, 0.3, 0.3)     # far wing
    pen.poly([(2, 40), (24, 44), (24, 56), (2, 66), (10, 52)], gold)     # tail
    pen.ellipse((14, 34, 80, 66), crimson)                                # body
    pen.poly([(66, 38), (80, 30), (94, 36), (99, 46), (84, 48), (70, 50)], crimson)  # head
    pen.poly([(86, 44), (99, 46), (86, 52)], gold)                        # beak
    pen.flat_ellipse((80, 34, 87, 41), (80, 255, 120))                    # eye
    pen.poly([(34, 50), (64, 50), (40, 98), (18, 92)], crimson, 0.45)     # near wing
    for i in range(3):
        pen.poly([(36 + 8 * i, 56), (42 + 8 * i, 56), (26 + 6 * i, 94), (22 + 6 * i, 92)], gold)
    pen.line([(24, 46), (70, 46)], gold, 2)


SMALL = [(0, 32, enemy_fighter, True), (32, 32, enemy_saucer, True), (64, 32, player, False),
         (96, 16, player_shot, False), (112, 16, enemy_shot, True)]
BOSSES = [boss_bomber, boss_airship, boss_eye, boss_gunship, boss_phoenix]
LAYOUT = SMALL + [(128 + 96 * i, 96, f, True) for i, f in enumerate(BOSSES)]


def sheet():
    """608 x 192: pictures on white in rows 0-95, masks (white = opaque) in rows 96-191."""
    im = Image.new("RGB", (608, 192), BLACK)
    im.paste(WHITE, (0, 0, 608, 96))
    for kind, size, draw, flip in LAYOUT:
        rgb, opaque = sprite(size, draw, flip)
        for i, (c, o) in enumerate(zip(rgb, opaque)):
            x, y = kind + i % size, i // size
            im.putpixel((x, y), c if o else WHITE)
            im.putpixel((x, 96 + y), WHITE if o else BLACK)
    return im
