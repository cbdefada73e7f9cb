"""Level 5 picture: an eighties sunset with a white sports car and two consoles.

A striped sun sets behind lavender hills under a violet, pink and peach sky;
palm trees stand dark against it, a white wedge-shaped sports car waits on a
neon-grid floor, and in front two cartoon handheld consoles look out of the
picture with faces on their screens: a pink one smiling and a blue one in
sunglasses. The sky's top and the floor are a light violet rather than dark,
the floor's grid is drawn in bright cyan and the consoles stand upright
where their outlines keep off the tiles' corners, so the grey tile numbers
read everywhere. The picture is drawn at four times its size as a
map of palette indices (flat colours chosen by hand), then shrunk: each screen
pixel takes the colour nearest to the average of its 4 x 4 block, chosen only
among the colours drawn in that block and the palette shades lying between its
two main colours, so edges come out smooth and no stray hue appears on them.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
from drawing import S, SIZE, Canvas, shrink, smooth  # noqa: E402


# --- the picture ------------------------------------------------------------

PALETTE = [
    0x555F,  # 0 light blue: the blue console
    artlib.to565((198, 142, 240)),  # 1 light violet: upper sky and the floor
    artlib.to565((248, 122, 196)),  # 2 pink: sky and the pink console
    artlib.to565((255, 178, 140)),  # 3 peach horizon
    artlib.to565((255, 228, 96)),  # 4 sun yellow
    artlib.to565((226, 50, 176)),  # 5 magenta: grid lines, pink shade
    artlib.to565((54, 26, 98)),  # 6 indigo: palm silhouettes
    0x4A69,  # 7 dark grey: outlines
    0xFFFF,  # 8 white: the car
    artlib.to565((198, 190, 224)),  # 9 lavender grey: hills, car shade
    artlib.to565((150, 240, 255)),  # 10 cyan glints
    artlib.to565((34, 84, 196)),  # 11 deep blue: blue shade
    artlib.to565((214, 246, 232)),  # 12 screen glass
    artlib.to565((24, 16, 36)),  # 13 near black
    artlib.to565((255, 136, 78)),  # 14 orange sun
    artlib.to565((112, 54, 164)),  # 15 deep violet: windows, far grid
]
LBLUE, VIOLET, PINK, PEACH, YELLOW, MAGENTA, INDIGO, GREY, WHITE, LAV, CYAN, DBLUE, GLASS, BLACK, ORANGE, DVIOLET = \
    range(16)
HORIZON = 94
OW = 1.15


def leaf(base, ctrl, tip, width):
    """A palm frond: a blade along a curve from the crown over ctrl to its tip,
    its lower edge cut into leaflets."""
    b, m, t = (np.array(p, float) for p in (base, ctrl, tip))
    s = np.linspace(0, 1, 41)
    curve = ((1 - s) ** 2)[:, None] * b + (2 * (1 - s) * s)[:, None] * m + (s ** 2)[:, None] * t
    tang = np.gradient(curve, axis=0)
    tang /= np.hypot(tang[:, 0], tang[:, 1])[:, None] + 1e-9
    side = np.stack([-tang[:, 1], tang[:, 0]], 1)
    w = width * np.sin(np.pi * s ** 0.8)
    teeth = np.where(np.arange(len(s)) % 4 < 2, 1.0, 0.35)
    upper = curve + side * (w * 0.45)[:, None]
    lower = curve - side * (w * teeth)[:, None]
    return [tuple(p) for p in upper] + [tuple(p) for p in lower[::-1]]


def palm(c, base, top, bow, fronds):
    """Trunk from base to top, bowed sideways, and fronds from the crown."""
    b, t = np.array(base, float), np.array(top, float)
    s = np.linspace(0, 1, 20)
    mid = (b + t) / 2 + np.array([bow, 0.0])
    spine = ((1 - s) ** 2)[:, None] * b + (2 * (1 - s) * s)[:, None] * mid + (s ** 2)[:, None] * t
    w = 2.6 - 1.2 * s
    left = [(x - wi, y) for (x, y), wi in zip(spine, w)]
    right = [(x + wi, y) for (x, y), wi in zip(spine, w)]
    c.poly(left + right[::-1], INDIGO)
    for k in range(2, 19, 3):  # rings on the trunk
        x, y = spine[k]
        c.line([(x - w[k], y), (x + w[k] * 0.3, y - 1.2)], DVIOLET, 0.7)
    for ctrl, tip, width in fronds:
        c.poly(leaf(top, (top[0] + ctrl[0], top[1] + ctrl[1]), (top[0] + tip[0], top[1] + tip[1]), width), INDIGO)
    c.ellipse(top[0], top[1] + 1, 3, 2.5, INDIGO)


def sky(c):
    c.d.rectangle((0, 0, SIZE * S, 30 * S), fill=VIOLET)
    c.d.rectangle((0, 30 * S, SIZE * S, 60 * S), fill=PINK)
    c.d.rectangle((0, 60 * S, SIZE * S, HORIZON * S), fill=PEACH)
    # stars only in open sky, none among the palm crowns
    for x, y in [(66, 16), (98, 4), (106, 20), (58, 3), (84, 12), (74, 6)]:
        c.ellipse(x, y, 0.8, 0.8, WHITE)
    for x, y in [(56, 12), (96, 14)]:
        c.poly([(x - 2.4, y), (x, y - 0.6), (x + 2.4, y), (x, y + 0.6)], WHITE)
        c.poly([(x, y - 2.4), (x + 0.6, y), (x, y + 2.4), (x - 0.6, y)], WHITE)


def sun(c):
    cx, cy, r = 80, 72, 30
    c.ellipse(cx, cy, r, r, YELLOW)
    # the lower half glows orange, cut by bands of sky
    c.d.pieslice(((cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S), 0, 180, fill=ORANGE)
    c.d.rectangle(((cx - r) * S, (cy - 6) * S, (cx + r) * S, cy * S), fill=ORANGE)
    for y, h in [(70, 1.0), (76, 1.4), (81, 1.8), (85.5, 2.2), (89.5, 2.6)]:
        c.d.rectangle(((cx - r - 1) * S, y * S, (cx + r + 1) * S, (y + h) * S), fill=PEACH)
    # the yellow top must stay round: redraw the part above the orange
    top = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(top).ellipse(((cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S), fill=255)
    lab = np.array(c.img)
    m = np.array(top) > 0
    yy = np.arange(lab.shape[0])[:, None] * np.ones((1, lab.shape[1]))
    lab[m & (yy < (cy - 6) * S)] = YELLOW
    c.img.paste(Image.fromarray(lab, "L"))
    c.d = ImageDraw.Draw(c.img)
    # thin clouds drifting across
    for x0, x1, y, col in [(52, 74, 50, PINK), (96, 124, 56, PINK), (40, 66, 66, PINK), (100, 132, 78, PINK),
                           (10, 40, 40, VIOLET), (128, 156, 44, VIOLET), (70, 104, 27, PINK), (0, 22, 24, PINK),
                           (112, 140, 31, VIOLET), (20, 46, 57, PEACH), (132, 160, 62, PEACH), (60, 84, 36, VIOLET)]:
        c.rrect(x0, y, x1, y + 2.2, 1.1, col)


def hills(c):
    c.poly(smooth([(-4, HORIZON + 1), (-2, 84), (8, 80), (18, 84), (28, 81), (40, 87), (52, HORIZON + 1)],
                  closed=False) + [(-4, HORIZON + 1)], LAV)
    c.poly(smooth([(108, HORIZON + 1), (120, 86), (132, 80), (142, 84), (152, 79), (164, 84), (164, HORIZON + 1)],
                  closed=False) + [(108, HORIZON + 1)], LAV)
    c.line(smooth([(8, 80), (18, 84), (28, 81)], closed=False), WHITE, 0.8)
    c.line(smooth([(132, 80), (142, 84), (152, 79)], closed=False), WHITE, 0.8)


def floor(c):
    c.d.rectangle((0, HORIZON * S, SIZE * S, SIZE * S), fill=VIOLET)
    c.d.rectangle((0, HORIZON * S, SIZE * S, (HORIZON + 3) * S), fill=DVIOLET)
    # a neon grid, its lines one pixel wide far off and two near by
    vx = 80
    for k in range(-9, 10):
        c.line([(vx + k * 2.2, HORIZON), (vx + k * 26, SIZE + 4)], CYAN, 1.0 + 0.1 * abs(k))
    for dy in [4, 8, 13, 20, 29, 41, 56]:
        c.line([(-2, HORIZON + dy), (SIZE + 2, HORIZON + dy)], CYAN, 0.9 + dy / 50)
    c.line([(-2, HORIZON), (SIZE + 2, HORIZON)], CYAN, 0.9)


class Shifted:
    """The canvas seen moved by (dx, dy): a shape drawn at its own place lands elsewhere."""

    def __init__(self, c, dx, dy):
        self.c, self.dx, self.dy = c, dx, dy

    def _p(self, pts):
        return [(x + self.dx, y + self.dy) for x, y in pts]

    def poly(self, pts, *a, **k):
        self.c.poly(self._p(pts), *a, **k)

    def line(self, pts, *a, **k):
        self.c.line(self._p(pts), *a, **k)

    def ellipse(self, cx, cy, *a, **k):
        self.c.ellipse(cx + self.dx, cy + self.dy, *a, **k)


def car(c):
    """White wedge sports car seen from the side, nose to the left: long and
    low, the cabin set back under a raked windscreen, a fastback ending in a
    spoiler, dark wheel arches. It stands on the grid a little below the
    horizon, so its roof line has the floor behind it, and keeps under the
    numbers of the third row."""
    c.ellipse(80, 114.5, 34, 2.0, DVIOLET)
    body = [(46.5, 109), (47, 106), (50, 104.6), (64, 102.6), (76, 101.6), (84.5, 97.6), (94, 97),
            (100.5, 98.2), (107.5, 101), (111, 101.6), (111.6, 107), (110.2, 110.2), (48, 110.2)]
    c.poly(body, WHITE, GREY, OW)
    # lower body in shade, and a magenta stripe along the side
    c.poly([(47.6, 107.8), (111, 107.8), (110, 109.6), (48.4, 109.6)], LAV)
    c.line([(50, 105.3), (110.6, 104.3)], MAGENTA, 0.9)
    # the glasshouse, a pillar between its two windows
    c.poly([(78.6, 101.4), (85, 98.6), (93.8, 98.2), (99.6, 99.2), (103.6, 101.4)], DVIOLET)
    c.line([(93.2, 98.4), (94.6, 101.4)], WHITE, 0.9)
    c.line([(82.6, 100.6), (85.4, 99.2)], CYAN, 0.7)
    # the spoiler on the tail
    c.line([(104.5, 99.4), (111.8, 98.6)], GREY, 1.3)
    c.line([(108.5, 99), (109.5, 101.4)], GREY, 1.0)
    # tail light and headlight
    c.poly([(109.6, 102.6), (111.4, 102.6), (111.4, 104.2), (109.6, 104.2)], MAGENTA)
    c.poly([(47.4, 106), (51.6, 105.1), (51.6, 106.2), (47.4, 107.2)], YELLOW)
    for wx in (59, 100):
        c.ellipse(wx, 109.6, 5.6, 5.0, GREY)
        c.ellipse(wx, 110.2, 4.4, 4.4, BLACK)
        c.ellipse(wx, 110.2, 2.1, 2.1, LAV)
        c.ellipse(wx, 110.2, 0.9, 0.9, GREY)


def console(c, cx, cy, body, shade, face):
    """A cartoon handheld with its face on the screen, standing upright."""
    def P(pts):
        return [(cx + x, cy + y) for x, y in pts]

    def R(x0, y0, x1, y1, r, fill, outline=None, width=OW):
        c.rrect(cx + x0, cy + y0, cx + x1, cy + y1, r, fill, outline, width)

    # shadow on the floor, legs and feet
    c.ellipse(cx, cy + 30, 20, 2.6, DVIOLET)
    for lx in (-8, 8):
        c.line(P([(lx, 25), (lx * 1.1, 30)]), GREY, 2.0)
        fx, fy = P([(lx * 1.25, 30.5)])[0]
        c.ellipse(fx, fy, 4.2, 2.4, shade, GREY, 1.0)
    R(-20, -26, 20, 27, 6, shade, GREY)
    R(-19, -25, 17.5, 25, 5, body)
    c.line(P([(-16.5, 20), (-16.5, -18), (-12, -22.5), (10, -22.5)]), WHITE, 0.9)
    # screen with the face
    R(-15, -23, 13, -5, 3, shade, GREY, 1.0)
    R(-12.5, -20.5, 10.5, -7.5, 2, GLASS)
    if face == "happy":
        for ex in (-6, 4):
            c.ellipse(*P([(ex, -15.5)])[0], 1.5, 2.1, BLACK)
            c.ellipse(*P([(ex - 0.5, -16.3)])[0], 0.5, 0.6, WHITE)
        c.poly(P(smooth([(-6, -12), (-1, -11.5), (4, -12), (2, -9.2), (-1, -8.6), (-4, -9.2)])), BLACK)
        c.ellipse(*P([(-9, -12)])[0], 1.8, 1, PINK)
        c.ellipse(*P([(7, -12)])[0], 1.8, 1, PINK)
    else:
        # sunglasses and a sly grin
        c.poly(P([(-11.5, -18), (9.5, -18), (9, -16.5), (6.5, -13), (2.5, -13), (0.5, -16), (-2.5, -16),
                  (-4.5, -13), (-8.5, -13), (-11, -16.5)]), BLACK)
        c.line(P([(-9, -16.8), (-7.5, -14.5)]), CYAN, 0.7)
        c.line(P([(3, -16.8), (4.5, -14.5)]), CYAN, 0.7)
        c.line(P(smooth([(-5, -10.5), (-1, -9.4), (3.5, -10.5), (5.5, -12)], closed=False)), BLACK, 0.9)
    # d-pad, buttons, start and select
    dx, dy = -9, 13
    arm, half = 6.5, 2.3
    cross = [(dx - half, dy - arm), (dx + half, dy - arm), (dx + half, dy - half), (dx + arm, dy - half),
             (dx + arm, dy + half), (dx + half, dy + half), (dx + half, dy + arm), (dx - half, dy + arm),
             (dx - half, dy + half), (dx - arm, dy + half), (dx - arm, dy - half), (dx - half, dy - half)]
    c.poly(P(cross), BLACK)
    for bx, by in [(6, 15.5), (12, 10.5)]:
        x, y = P([(bx, by)])[0]
        c.ellipse(x, y, 3.1, 3.1, shade, GREY, 0.9)
    for sx in (-4, 2):
        c.line(P([(sx, 23), (sx + 3, 21.5)]), GREY, 1.3)


def draw(c):
    sky(c)
    sun(c)
    hills(c)
    floor(c)
    palm(c, (26, 104), (26, 30), 7, [((-12, -6), (-24, 8), 4.2), ((-10, -12), (-20, -10), 3.6),
                                      ((-2, -12), (2, -16), 3.2), ((10, -10), (20, -6), 3.6),
                                      ((14, -4), (25, 10), 4.2), ((10, 4), (14, 20), 3.4), ((-6, 4), (-12, 20), 3.4)])
    palm(c, (148, 106), (138, 32), 8, [((-12, -6), (-24, 6), 4.2), ((-8, -12), (-17, -13), 3.6),
                                       ((2, -12), (4, -17), 3.2), ((10, -10), (20, -8), 3.6),
                                       ((12, -4), (22, 10), 4.0), ((-3, 5), (-2, 21), 3.4), ((6, 4), (10, 21), 3.2)])
    palm(c, (156, 96), (154, 58), 4, [((-6, -4), (-12, 5), 2.6), ((-3, -7), (-6, -9), 2.3), ((5, -6), (8, -6), 2.3),
                                      ((6, 0), (10, 8), 2.6)])
    car(c)
    # The pink one stands so that tile 13's number falls on its body, between
    # screen and d-pad; the blue one stands right of the numbers.
    console(c, 21, 127, PINK, MAGENTA, "happy")
    console(c, 133, 127, LBLUE, DBLUE, "cool")


def make():
    c = Canvas(VIOLET)
    draw(c)
    idx = shrink(np.array(c.img), PALETTE, weight={GREY: 1.6})
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level5.png", indices, palette)
