"""The player's aircraft: a blue propeller plane, nose to the right, in a design box
100 wide and 60 high. Shared by the sprite, the icon and the pictures."""

BLUE = (40, 90, 210)
NAVY = (25, 45, 120)
YELLOW = (250, 205, 40)
GLASS = (150, 220, 245)
RED = (210, 30, 40)


def plane(pen, detail=False, spinning=True):
    # far wing, seen above the fuselage
    pen.poly([(44, 24), (60, 24), (54, 6), (44, 6)], NAVY, 0.3, 0.3)
    # tail fin and stabiliser
    pen.poly([(3, 6), (12, 6), (26, 26), (8, 30)], BLUE)
    pen.poly([(2, 30), (24, 29), (26, 36), (5, 38)], NAVY)
    # cockpit canopy, half hidden by the fuselage
    pen.ellipse((48, 12, 70, 32), GLASS)
    if detail:
        pen.line([(56, 13), (56, 26)], NAVY, 1.0)
        pen.line([(63, 13), (63, 26)], NAVY, 1.0)
    # fuselage: a tapering tail and a long round body
    pen.poly([(3, 29), (34, 21), (34, 43), (6, 37)], BLUE)
    pen.ellipse((14, 20, 92, 45), BLUE, shine=False)
    pen.flat_ellipse((30, 23, 70, 28), (110, 160, 240))
    # engine cowling and exhausts
    pen.ellipse((78, 20, 96, 45), NAVY, shine=False)
    if detail:
        for x in (80, 84, 88):
            pen.rect((x, 38, x + 2.5, 41), (60, 60, 70))
        for x in (30, 46, 62):
            pen.line([(x, 24), (x, 42)], darker_blue(), 0.6)
    # near wing, swept towards the viewer, with a yellow stripe at its tip
    pen.poly([(40, 36), (64, 36), (56, 58), (36, 58)], BLUE, 0.45, 0.4)
    pen.poly([(37, 54), (57, 54), (56, 58), (36, 58)], YELLOW)
    if detail:
        pen.flat_ellipse((44, 41, 54, 50), (245, 245, 240))
        pen.flat_ellipse((46, 43, 52, 48), RED)
    # propeller: a blurred disc when it spins, and the blades
    if spinning and detail:
        pen.flat_ellipse((92, 1, 100, 59), (250, 215, 60, 80))
    pen.poly([(95, 2), (98.5, 2), (98.5, 58), (95, 58)], YELLOW, 0.4, 0.3)
    pen.ellipse((92, 27, 100, 38), YELLOW)


def darker_blue():
    return (30, 65, 160)
