"""Level 3 picture: sunset over a reed marsh.

Painted at its final size in flat tones, as a pixel artist paints a photo:
an orange sky in bands that grow lighter towards the horizon, each band
meeting the next in one row of alternating pixels (the only dither, where the
ramp would otherwise step), a glow in two rings round the sun's disc as it
sits on the far shore, dark clouds lit from below, and a pool at the lower
left that mirrors the sky and breaks the sun into a path of bright dashes.
Reeds and bulrushes stand in dark silhouette on the bank at the right, each
stalk a line of its own with the sky between them, and grass blades rise
along the bottom. The clouds, the far shore and the reeds keep away from the
tiles' number corners, so the dark numbers always stand on bright sky or water.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
import pixels as px  # noqa: E402

SIZE = 160
HORIZON = 96  # the first row of water and bank
SUN_X, SUN_R = 72.5, 10  # between the numbers of tiles 10 and 11

PALETTE = [
    0x5980,  # 0 brown: the far shore and the bank
    artlib.to565((190, 74, 52)),  # 1 sky, top
    artlib.to565((212, 94, 46)),  # 2
    artlib.to565((232, 120, 44)),  # 3
    artlib.to565((244, 148, 56)),  # 4
    artlib.to565((250, 174, 74)),  # 5
    artlib.to565((252, 200, 106)),  # 6 sky at the horizon
    0x28A0,  # 7 very dark brown: the numbers, the reeds
    artlib.to565((255, 224, 150)),  # 8 glow round the sun, lit cloud rims
    artlib.to565((255, 248, 222)),  # 9 the sun
    artlib.to565((86, 32, 38)),  # 10 cloud
    artlib.to565((140, 56, 46)),  # 11 cloud, lower part
    artlib.to565((176, 80, 46)),  # 12 ripple troughs
    artlib.to565((152, 74, 26)),  # 13 light on the reeds and the shore's lip
    artlib.to565((62, 30, 10)),  # 14 shadow on the bank, far grass
    artlib.to565((204, 102, 58)),  # 15 cloud undersides in the glow
]
BANK, SKY1, SKY2, SKY3, SKY4, SKY5, SKY6, DARK, GLOW, SUN, CLOUD, CLOUDL, TROUGH, RIM, MUD, UNDER = range(16)

# Sky bands: (first row, colour), top to bottom.
BANDS = [(0, SKY1), (18, SKY2), (38, SKY3), (57, SKY4), (73, SKY5), (85, SKY6)]


def ramp(rows, bands, flip=False):
    """Index array of horizontal bands, each meeting the next in one row of
    alternating pixels."""
    out = np.zeros((len(rows), SIZE), np.uint8)
    starts = [b[0] for b in bands]
    for i, y in enumerate(rows):
        k = max(j for j, s in enumerate(starts) if s <= y)
        out[i] = bands[k][1]
        if k + 1 < len(bands) and y == starts[k + 1] - 1:
            out[i, (np.arange(SIZE) + y) % 2 == 0] = bands[k + 1][1]
    return out


def cloud(idx, blobs, lit_from=None):
    """A dark cloud made of ellipses (cx, cy, rx, ry): dark body, a lighter
    lower part, and its lower edge lit where it faces the sun."""
    m = np.zeros((SIZE, SIZE), bool)
    for cx, cy, rx, ry in blobs:
        m |= px.ellipse(cx, cy, rx, ry)
    idx[m] = CLOUD
    idx[px.side(m, 0, 1, 2)] = CLOUDL
    rim = px.side(m, 0, 1, 1)
    if lit_from is not None:
        x0, x1 = lit_from
        xs = np.arange(SIZE)[None, :]
        idx[rim & (xs >= x0) & (xs < x1)] = GLOW
        idx[rim & ((xs < x0) | (xs >= x1))] = UNDER


def sky(idx):
    idx[:HORIZON] = ramp(range(HORIZON), BANDS)
    y, x = np.mgrid[0:HORIZON, 0:SIZE]
    # the glow in two flat rings, wide along the horizon
    outer = ((x - SUN_X) / 46.0) ** 2 + ((y - HORIZON) / 20.0) ** 2 <= 1
    inner = ((x - SUN_X) / 24.0) ** 2 + ((y - HORIZON) / 14.5) ** 2 <= 1
    region = idx[:HORIZON]
    region[outer & (region != SKY6)] = np.where((region[outer & (region != SKY6)] == SKY4), SKY5, SKY6)
    region[inner] = GLOW
    # clouds in long bands, clear of the rows of numbers
    cloud(idx, [(18, 22, 22, 3.5), (30, 18.5, 10, 3.5), (14, 19.5, 7, 3), (44, 21.5, 9, 2.5), (4, 25, 10, 2.5)],
          lit_from=(0, 0))
    cloud(idx, [(112, 30, 20, 2.4), (126, 27.5, 9, 2.5), (108, 28, 6, 2.2), (98, 32, 8, 1.6)],
          lit_from=(90, 118))
    cloud(idx, [(64, 62, 30, 3.0), (84, 58.5, 12, 3.5), (70, 59, 8, 2.5), (40, 64, 14, 2.0), (110, 64, 12, 1.8)],
          lit_from=(42, 104))
    cloud(idx, [(20, 76, 16, 1.8), (148, 75, 14, 1.8)], lit_from=(0, 0))
    # the sun's disc, sitting on the far shore
    d = (x - SUN_X + 0.5) ** 2 + (y - HORIZON + 0.5) ** 2
    region[d <= SUN_R ** 2] = SUN


def far_shore(idx):
    """A low line of far reeds and bushes along the horizon, its top kept
    under the third row's numbers."""
    xs = np.arange(SIZE)
    top = HORIZON - 2 - np.round(1.2 * np.sin(xs * 0.45) + 1.0 * np.sin(xs * 0.13 + 1)).astype(int)
    # a few rises of bushes between the number corners
    for cx, h, w in ((24, 5, 9), (114, 4, 7), (152, 6, 7)):
        top -= np.maximum(0, np.round(h * (1 - ((xs - cx) / w) ** 2))).astype(int)
    for x in xs:
        idx[min(top[x], HORIZON - 1):HORIZON, x] = BANK


def water_and_bank(idx):
    rows = np.arange(HORIZON, SIZE)
    # the pool mirrors the sky: bright at the far edge, deeper towards us
    idx[HORIZON:] = ramp(rows, [(HORIZON, SKY6), (104, SKY5), (116, SKY4), (140, SKY3)])
    rs = np.random.RandomState(3)
    # ripple troughs: short dark dashes, closer and longer near us
    for y in range(HORIZON + 2, SIZE, 3):
        depth = (y - HORIZON) / (SIZE - HORIZON)
        x = rs.randint(0, 12)
        while x < SIZE:
            n = int(4 + 10 * depth + rs.randint(0, 6))
            if rs.rand() < 0.55:
                idx[y, x:x + n] = TROUGH
            x += n + rs.randint(3, 12)
    # the sun's path: bright dashes under the disc, widening towards us
    for y in range(HORIZON + 1, SIZE, 2):
        half = 3 + (y - HORIZON) * 0.22
        x = int(SUN_X - half + rs.randint(0, 3))
        while x < SUN_X + half:
            n = rs.randint(3, 7)
            if rs.rand() < 0.75:
                mid = abs(x + n / 2 - SUN_X) < half * 0.45
                idx[y, x:min(x + n, int(SUN_X + half))] = SUN if mid else GLOW
            x += n + rs.randint(1, 4)
    # the bank on the right, its edge running down and out of the picture
    for y in rows:
        edge = int(round(153 - (y - HORIZON) * 0.25 + 1.5 * np.sin(y * 0.3)))
        idx[y, edge:] = BANK
        idx[y, edge] = RIM
        # streaks of shadow in the mud
        if y % 4 == 1:
            idx[y, edge + 4 + (y * 7) % 9:edge + 12 + (y * 5) % 11] = MUD
    idx[HORIZON, :] = np.where(idx[HORIZON - 1] == BANK, BANK, idx[HORIZON])


def line(d, pts, colour, width=1):
    d.line([tuple(p) for p in pts], fill=colour, width=width)


def stalk(bx, by, height, lean, n=24):
    """Points of a stalk rising from (bx, by), bending by `lean` at the top."""
    t = np.linspace(0, 1, n)
    return np.stack([bx + lean * t * t, by - height * t], 1)


def bulrush(idx, x, y, lit):
    """A bulrush head 3 wide and 7 tall, its top at (x, y), its left side lit."""
    head = [".k.", "kkk", "kkk", "kkk", "kkk", "kkk", ".k."]
    for dy, row in enumerate(head):
        for dx, ch in enumerate(row):
            if ch == "k" and 0 <= x - 1 + dx < SIZE:
                idx[y + dy, x - 1 + dx] = DARK
    if lit:
        idx[y + 2:y + 5, x - 1] = UNDER


def reeds(idx):
    img = Image.fromarray(idx)
    d = ImageDraw.Draw(img)
    # far grass on the bank near the horizon: short dark ticks
    for x in range(146, 160, 2):
        line(d, [(x, HORIZON + 6), (x + (x % 3) - 1, HORIZON + 1)], MUD)
    # the tall clump: (base x, height, lean, head at, lit); two pixels wide
    # up to a third of their height, one above, with the sky between them
    clump = [(150, 128, -5, 0.8, True), (145, 112, -8, 0.84, True), (154, 138, 2, 0.86, False),
             (158, 118, 4, 0.8, False), (141, 66, -8, 0.0, False), (152, 100, -2, 0.78, True),
             (156, 84, 6, 0.0, False), (148, 76, -4, 0.0, False), (160, 108, -3, 0.0, False),
             (147, 120, -3, 0.0, False), (156, 124, -1, 0.0, False), (144, 98, 4, 0.8, True),
             (161, 130, -6, 0.84, False)]
    heads = []
    for bx, h, lean, at, lit in clump:
        pts = stalk(bx, 162, h, lean)
        line(d, pts, DARK)
        line(d, pts[:9] + [1, 0], DARK)
        if at:
            k = int(at * (len(pts) - 1))
            heads.append((int(round(pts[k][0])), int(round(pts[k][1])), lit))
    # long leaves arching out of the clump to the left
    for bx, h, lean in ((150, 62, -24), (154, 52, -26), (146, 44, -16), (158, 60, -14)):
        pts = stalk(bx, 162, h, lean)
        line(d, pts, DARK)
        line(d, pts[:10] + [1, 0], DARK)
    # shorter stems in front, topping out under the third row's numbers
    for bx, h, lean, at in ((128, 54, -3, 0.8), (134, 62, 2, 0.0), (139, 58, -2, 0.82), (123, 40, -4, 0.0)):
        pts = stalk(bx, 162, h, lean)
        line(d, pts, DARK)
        if at:
            k = int(at * (len(pts) - 1))
            heads.append((int(round(pts[k][0])), int(round(pts[k][1])), True))
    # grass along the bottom in tufts of three to five blades fanning out
    # from one root, kept under the bottom row's numbers; the tufts behind
    # in the bank's shadow colour, those in front dark
    rs = np.random.RandomState(7)
    for colour, base, step, tall in ((MUD, 157, (5, 9), (8, 16)), (DARK, 161, (4, 8), (8, 22))):
        x = rs.randint(-3, 2)
        while x < SIZE + 2:
            tallest = tall[1]
            if any(tx - 4 < x < tx + 26 for tx in (0, 40, 80)):
                tallest = min(tallest, base - 134)
            for k in range(rs.randint(3, 6)):
                h = rs.randint(tall[0], max(tall[0] + 1, tallest))
                lean = (k - 2) * 2.5 + rs.uniform(-1.5, 1.5)
                line(d, stalk(x + rs.randint(-1, 2), base, h, lean, n=10), colour)
            x += rs.randint(*step)
    out = np.array(img)
    for hx, hy, lit in heads:
        bulrush(out, hx, hy, lit)
    return out


def make():
    idx = np.zeros((SIZE, SIZE), np.uint8)
    sky(idx)
    far_shore(idx)
    water_and_bank(idx)
    idx = reeds(idx)
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level3.png", indices, palette)
