"""Level 7 picture: a pink cartoon handheld console with a smiling face.

The console smiles from its screen with heart-shaped eyes, waves one arm and
stands on a white background scattered with small hearts and sparkles, so the
background tiles still differ from one another. The picture is drawn at four
times its size as a map of palette indices (flat colours chosen by hand), then
shrunk: each screen pixel takes the colour nearest to the average of its 4 x 4
block, chosen only among the colours drawn in that block and the palette
shades that lie between its two main colours, so edges come out smooth and no
stray hue appears on an outline.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
from drawing import Canvas, heart, shrink, smooth, star4  # noqa: E402


# --- the picture ------------------------------------------------------------

PALETTE = [
    0xFFFF,  # 0 white background
    artlib.to565((246, 112, 168)),  # 1 pink body
    artlib.to565((252, 184, 212)),  # 2 light pink highlight
    artlib.to565((206, 62, 124)),  # 3 deep pink shade
    artlib.to565((136, 120, 166)),  # 4 screen bezel
    artlib.to565((206, 244, 226)),  # 5 screen glass
    artlib.to565((236, 36, 72)),  # 6 heart red
    0x0861,  # 7 near black outline
    artlib.to565((150, 22, 52)),  # 8 mouth
    artlib.to565((70, 70, 86)),  # 9 d-pad grey
    artlib.to565((146, 146, 162)),  # 10 mid grey
    artlib.to565((138, 78, 206)),  # 11 purple button
    artlib.to565((222, 222, 232)),  # 12 pale grey shadow
    artlib.to565((255, 214, 84)),  # 13 sparkle yellow
    artlib.to565((196, 168, 244)),  # 14 lavender
    artlib.to565((255, 142, 150)),  # 15 coral blush
]
WHITE, PINK, LPINK, DPINK, BEZEL, GLASS, RED, INK, MOUTH, GREY, MGREY, PURPLE, PALE, YELLOW, LAV, CORAL = range(16)


def draw(c):
    # background confetti: hearts and sparkles, kept off the number corners
    for cx, cy, s, col in [(20, 30, 5, LPINK), (146, 24, 4, CORAL), (14, 118, 4, LAV), (150, 96, 5, LPINK),
                           (28, 80, 3, CORAL), (140, 140, 4, LAV), (10, 150, 3, LPINK), (132, 62, 3, CORAL)]:
        c.poly(heart(cx, cy, s), col)
    for cx, cy, r, col in [(30, 46, 4, YELLOW), (150, 52, 5, YELLOW), (22, 98, 3, LAV), (144, 118, 3, YELLOW),
                           (30, 140, 4, YELLOW), (12, 18, 2.5, LAV), (154, 8, 2.5, LAV), (146, 78, 2.5, LPINK)]:
        c.poly(star4(cx, cy, r), col)
    for cx, cy, r, col in [(36, 22, 1.5, LAV), (6, 84, 1.5, YELLOW), (152, 70, 1.5, LAV), (120, 154, 1.5, CORAL),
                           (44, 156, 1.5, LAV), (112, 6, 1.5, YELLOW), (60, 6, 1.5, CORAL)]:
        c.ellipse(cx, cy, r, r, col)

    # ground shadow
    c.ellipse(80, 154, 40, 4.5, PALE)

    # legs and shoes
    c.line([(64, 142), (62, 151)], INK, 2.6)
    c.line([(96, 142), (98, 151)], INK, 2.6)
    c.poly(smooth([(52, 154), (56, 148.5), (64, 148), (69, 151), (68, 156), (56, 157)]), DPINK, INK, 1.25)
    c.poly(smooth([(108, 154), (104, 148.5), (96, 148), (91, 151), (92, 156), (104, 157)]), DPINK, INK, 1.25)
    c.ellipse(57, 151, 2.4, 1.2, LPINK)
    c.ellipse(103, 151, 2.4, 1.2, LPINK)

    # the left arm waves
    c.line(smooth([(38, 96), (28, 90), (22, 80), (20, 68)], closed=False), INK, 2.6)
    c.poly(smooth([(19, 70), (14.5, 67), (13.5, 61), (15.5, 56), (19.5, 54.5), (23, 56), (24.5, 59),
                   (27, 56.5), (29.5, 57.5), (28.5, 61), (25.5, 64), (24, 68)]), PINK, INK, 1.25)
    c.ellipse(17, 59, 1.6, 2.2, LPINK)
    # motion lines beside the waving hand
    c.line(smooth([(9, 58), (7.5, 62), (8, 67)], closed=False), INK, 1.1)
    c.line(smooth([(13, 52), (15.5, 50), (19, 49.5)], closed=False), INK, 1.1)

    # body: shade, then the body set up-left, then a light rim
    c.rrect(36, 15, 122, 146, 14, DPINK, INK, 1.5)
    c.rrect(37.5, 16.5, 118, 141.5, 12.5, PINK)
    c.line(smooth([(40.5, 128), (40.5, 36), (43, 24), (52, 19.5), (100, 19.5)], closed=False), LPINK, 1.6)
    c.rrect(36, 15, 122, 146, 14, None, INK, 1.5)

    # the right arm rests its fist on the hip
    c.line(smooth([(121, 98), (132, 102), (136, 111), (128, 118)], closed=False), INK, 2.6)
    c.ellipse(126.5, 118, 4.8, 4.3, PINK, INK, 1.25)
    c.ellipse(125.5, 116.5, 1.6, 1.2, LPINK)

    # screen bezel and glass; the bezel is wide enough at the left that
    # tile 6's number lies on its grey, clear of its outline and of the glass
    c.rrect(41, 23, 117, 82, 8, BEZEL, INK, 1.25)
    c.rrect(54, 29, 104, 76, 4, GLASS)
    # glare stripes across the glass
    c.poly([(54, 43), (54, 37), (62, 29), (68, 29)], WHITE)
    c.poly([(54, 50), (54, 47), (72, 29), (75, 29)], WHITE)
    # heart eyes, set high so the numbers of the middle row stay clear
    c.poly(heart(67, 37, 7.5), RED, INK, 1.1)
    c.poly(heart(93, 37, 7.5), RED, INK, 1.1)
    c.ellipse(64.5, 34.5, 1.7, 1.4, LPINK)
    c.ellipse(90.5, 34.5, 1.7, 1.4, LPINK)
    # blush
    c.ellipse(60, 56, 4, 2.5, CORAL)
    c.ellipse(98, 56, 4, 2.5, CORAL)
    # open smile with tongue
    c.poly(smooth([(67, 55), (80, 56), (93, 55), (91, 64), (80, 71), (69, 64)]), MOUTH, INK, 1.2)
    c.poly(smooth([(72, 65), (77.5, 62.5), (82.5, 62.5), (88, 65), (80, 69.5)]), CORAL)
    c.line(smooth([(67, 55), (80, 56), (93, 55)], closed=False), INK, 1.2)
    # power light
    c.ellipse(70, 90, 1.8, 1.8, RED)
    c.line([(74, 90), (80, 90)], DPINK, 1.2)

    # d-pad
    cx, cy = 60, 110
    arm, half = 12, 4.5
    cross = [(cx - half, cy - arm), (cx + half, cy - arm), (cx + half, cy - half), (cx + arm, cy - half),
             (cx + arm, cy + half), (cx + half, cy + half), (cx + half, cy + arm), (cx - half, cy + arm),
             (cx - half, cy + half), (cx - arm, cy + half), (cx - arm, cy - half), (cx - half, cy - half)]
    c.poly([(x + 1, y + 1.5) for x, y in cross], DPINK)
    c.poly(cross, GREY, INK, 1.25)
    c.ellipse(cx, cy, 2.5, 2.5, MGREY)
    for dx, dy in [(0, -8), (0, 8), (-8, 0), (8, 0)]:
        c.ellipse(cx + dx, cy + dy, 1.1, 1.1, MGREY)

    # A and B buttons
    for bx, by, col in [(95, 113, PURPLE), (109, 103, RED)]:
        c.ellipse(bx + 0.8, by + 1.5, 6, 6, DPINK)
        c.ellipse(bx, by, 6, 6, col, INK, 1.25)
        c.ellipse(bx - 2, by - 2, 2, 1.5, LAV if col == PURPLE else CORAL)

    # start and select, below the numbers of the bottom row
    for sx in (66, 81):
        c.poly(smooth([(sx, 138), (sx + 7, 134), (sx + 9, 136), (sx + 2, 140)]), GREY, INK, 1.0)

    # speaker grooves
    for k in range(3):
        x = 104 + k * 5
        c.line([(x, 140), (x + 6, 129)], DPINK, 1.6)


def make():
    c = Canvas(WHITE)
    draw(c)
    idx = shrink(np.array(c.img), PALETTE)
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level7.png", indices, palette)
