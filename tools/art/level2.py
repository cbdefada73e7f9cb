"""Level 2 picture: a purple-haired woman with a scythe before rainbow stripes.

She stands facing the player in a red swimsuit and red boots, her weight on
her right leg: that hip is up and out, her hand rests on it, and the shoulder
above it is down; the free leg's knee is bent and turned in, its foot on its
toes. Her other hand is raised to grip a tall scythe that stands beside her,
its steel blade sweeping out to the upper right with a bright cutting edge.
The wind blows her purple hair out to the left in four tapering locks. Behind
her run diagonal stripes in pale rainbow colours, pale enough that the blue
tile numbers read on each; no colour of the figure is a stripe's colour where
it meets the stripes, so nothing of her turns see-through.

The figure is composed around the tiles' number corners: head, body, legs and
the scythe's handle pass between them, and the hair streams out between the
first and the second row's numbers. It is drawn at its final size: every part
is a shape set without antialiasing, lit from the upper left in two or three
tones and ringed by a one-pixel line, dark against the stripes and in the
part's own shade against what lies behind it. The face and the hands are set
pixel by pixel.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
import pixels as px  # noqa: E402
from drawing import smooth  # noqa: E402

PALETTE = [
    0xFE6C,  # 0 light orange stripe
    artlib.to565((252, 206, 198)),  # 1 pale pink stripe, the skin's light, glints on red
    artlib.to565((250, 240, 140)),  # 2 pale yellow stripe
    artlib.to565((170, 234, 164)),  # 3 pale green stripe
    artlib.to565((180, 230, 250)),  # 4 pale sky stripe
    artlib.to565((206, 146, 242)),  # 5 light on the hair
    artlib.to565((242, 178, 146)),  # 6 skin
    0x0B5A,  # 7 medium blue: eyes
    artlib.to565((186, 108, 80)),  # 8 skin shade, the wooden handle
    artlib.to565((146, 78, 204)),  # 9 hair
    artlib.to565((88, 38, 140)),  # 10 hair shade
    artlib.to565((222, 34, 52)),  # 11 red
    artlib.to565((132, 14, 40)),  # 12 deep red
    artlib.to565((140, 150, 170)),  # 13 steel
    0xFFFF,  # 14 the blade's edge, glints in the eyes
    artlib.to565((44, 20, 52)),  # 15 outline
]
ORANGE, PINK, YELLOW, GREEN, SKY, HAIRL, SKIN, BLUE, SHADE, HAIR, HAIRD, RED, DRED, STEEL, EDGE, INK = range(16)
SKINL = PINK
STRIPES = [PINK, ORANGE, YELLOW, GREEN, SKY]


def stripes():
    """Diagonal rainbow bands running from lower left to upper right.

    The bands vary in width so that no two background tiles look alike.
    """
    rs = np.random.RandomState(2)
    edges = np.cumsum(rs.randint(13, 23, size=40)) - 10
    y, x = np.mgrid[0:px.SIZE, 0:px.SIZE]
    band = np.searchsorted(edges, x + y + 1) % len(STRIPES)
    return np.array(STRIPES, np.uint8)[band]


def taper(spine, width, n=10):
    """Outline of a lock of hair: a band along the smooth spine whose width
    falls from `width` at the root to a point at the tip."""
    path = np.array(smooth(spine, closed=False, n=n))
    d = np.gradient(path, axis=0)
    normal = np.stack([-d[:, 1], d[:, 0]], 1) / np.linalg.norm(d, axis=1, keepdims=True)
    t = np.linspace(0, 1, len(path))[:, None]
    half = width / 2 * (1 - t) ** 0.5
    return [tuple(p) for p in path + normal * half] + [tuple(p) for p in (path - normal * half)[::-1]]


def toned(mask, base, light=None, shade=None, shade_dir=((1, 0, 1), (0, 1, 1)), light_dir=((-1, 0, 1),)):
    """Index array for a shape lit from the upper left: `shade` just inside its
    lower right edge, `light` just inside its upper left one (the edge itself
    will be the outline)."""
    out = np.full(mask.shape, base, np.uint8)
    rim = px.edge(mask)
    inner = mask & ~rim
    if shade is not None:
        s = np.zeros_like(mask)
        for dx, dy, depth in shade_dir:
            s |= px.side(inner, dx, dy, depth)
        out[s] = shade
    if light is not None:
        lt = np.zeros_like(mask)
        for dx, dy, depth in light_dir:
            lt |= px.side(inner, dx, dy, depth)
        out[lt & (out == base)] = light
    return out


def draw():
    lay = px.Layers(stripes(), INK)

    # the scythe, behind her: the handle, the collar, the blade
    handle = px.stroke([(104.5, 157), (110, 13)], 4.2)
    lay.add(handle, toned(handle, SHADE, light=SKIN, shade=None))
    blade = px.poly(smooth([(109, 13.5), (120, 13.2), (131, 14.2), (141, 16.5), (149, 21), (154.5, 27.5),
                            (157.5, 35), (158.5, 42.5), (154.5, 35), (149.5, 29.5), (142.5, 25), (133, 21.8),
                            (122, 20.6), (111, 21)], n=8))
    bfill = np.full(blade.shape, STEEL, np.uint8)
    cut = px.side(blade & ~px.edge(blade), 0, 1, 1)
    bfill[cut] = EDGE
    lay.add(blade, bfill)
    collar = px.poly([(106.5, 12.5), (113, 12.5), (113, 19.5), (106.5, 19.5)])
    lay.add(collar, toned(collar, STEEL, light=EDGE))

    # hair behind her: four locks blown out to the left, the lowest behind,
    # each a band that tapers from the back of her head to a point
    for spine, width in (
            ([(64, 31), (57, 35.5), (49, 38.5), (41, 39.5), (35, 38)], 8.5),
            ([(64, 27), (54, 30), (43, 33.5), (32, 36), (22, 35.5), (14, 31.5)], 11),
            ([(65, 21), (53, 22.5), (40, 26), (28, 28.5), (17, 27.5), (8, 23)], 12),
            ([(67, 17), (56, 16), (44, 17), (31, 19.5), (19, 19), (9, 15)], 10)):
        lock = px.poly(taper(spine, width))
        inner = lock & ~px.edge(lock)
        fill = np.full(lock.shape, HAIR, np.uint8)
        fill[px.side(inner, 0, 1, 1)] = HAIRD
        # the light: a streak two pixels under the top edge, along the root's half
        streak = px.side(inner, 0, -1, 2) & ~px.side(inner, 0, -1, 1)
        xs = np.arange(px.SIZE)[None, :]
        reach = spine[0][0] - 0.55 * (spine[0][0] - spine[-1][0])
        fill[streak & (xs >= reach)] = HAIRL
        lay.add(lock, fill, line=HAIRD)

    # legs: the weight on her right one (at the left here), straight from the
    # raised hip down to a foot under her neck; the free knee bends and
    # turns in, the foot steps out on its toes
    wleg = px.poly([(59, 78), (60.5, 92), (62, 103), (63, 111), (62.5, 120), (64.5, 134), (66, 148),
                    (71.5, 148), (71.5, 134), (72, 122), (70.5, 112), (72, 101), (72.5, 86)])
    fleg = px.poly([(72.5, 83), (83, 75), (83, 85), (82, 96), (79.5, 107), (77, 116), (79.5, 126), (81.5, 137),
                    (82.5, 146), (77, 146), (74.5, 136), (71.5, 126), (68.5, 118), (69.5, 108), (71.5, 98)])
    # torso and the weight leg in one piece, the shoulder above that leg down,
    # the hip below it up; the free leg in front, its top under the swimsuit
    torso = px.poly([(60.5, 46), (63, 43), (67.5, 40), (67.5, 32), (74.5, 32), (74.5, 40), (79, 41.5),
                     (81.5, 44), (80.5, 50), (79, 57), (78, 64), (79.5, 72), (82, 80), (83, 85), (78, 89),
                     (72.5, 91), (67, 87), (61.5, 82), (59, 77), (60.5, 71), (64, 65), (64.5, 59), (62, 52)])
    body = torso | wleg
    lay.add(body, toned(body, SKIN, SKINL, SHADE))
    lay.add(fleg, toned(fleg, SKIN, SKINL, SHADE))
    rows = np.arange(px.SIZE)[:, None] * np.ones((1, px.SIZE))
    wboot = (wleg & (rows >= 113)) | px.poly([(62.5, 146), (71.5, 146), (73.5, 151), (73.5, 156),
                                             (60.5, 156), (61, 151)])
    # the free foot on its toes, the heel lifted off the ground
    fboot = (fleg & (rows >= 121)) | px.poly([(76.5, 142), (82.5, 142), (84.5, 147), (88.5, 151.5),
                                             (90, 156), (84, 156), (79.5, 152.5), (76.5, 149)])
    for boot, top in ((wboot, 113), (fboot, 121)):
        fill = toned(boot, RED, PINK, DRED)
        fill[(rows >= top) & (rows < top + 3)] = DRED
        fill[(rows >= 155) & boot] = DRED
        lay.add(boot, fill, line=INK)

    # swimsuit: a deep v neck, thin straps, the legs cut high
    suit = (torso | fleg) & px.poly([(63, 43.5), (65.5, 43.5), (71, 56), (77, 42), (79.5, 42), (84, 44), (84, 84),
                            (78, 89), (72.5, 92), (67, 89), (59, 80), (59, 46)])
    cut = px.poly([(82, 78), (84, 85), (72.5, 93), (58, 78), (60, 70), (72.5, 86)])
    suit &= ~cut
    lay.add(suit, toned(suit, RED, PINK, DRED), line=DRED)

    # her right arm bent, the hand on her hip; the left raised to the handle
    rarm = px.stroke([(62, 46), (55.5, 56), (55, 61)], 5.6) | px.stroke([(55, 61), (56, 66), (59.5, 70.5)], 4.8)
    lay.add(rarm, toned(rarm, SKIN, SKINL, SHADE))
    larm = px.stroke([(78, 44), (86, 38.5), (92, 34.5)], 5.6) | px.stroke([(92, 34.5), (98, 31), (105, 28.5)], 4.6)
    lay.add(larm, toned(larm, SKIN, SKINL, SHADE, shade_dir=((0, 1, 1),), light_dir=((0, -1, 1),)))

    return lay.idx


# Hand-set pixels: (x, y) of the first character, rows of characters.
KEY = {"k": INK, "b": BLUE, "e": EDGE, "w": SKINL, "s": SKIN, "d": SHADE, "m": DRED, "r": RED,
       "h": HAIR, "H": HAIRD, "l": HAIRL}

STAMPS = [
    # the head, a little large as in a cartoon: the bangs swept to the left
    # by the wind, lashes and blue eyes with a glint, the nose, a small mouth
    (63, 13, ["....kkkkkkk......",
              "..kkhhhhhhhkk....",
              ".khhlllllhhhhk...",
              ".khllhhhhhhhhhk..",
              "khllhhhhhhhhhhhk.",
              "khlhhhhhhhhhhhhhk",
              "khhhhhhhhhhhhhhhk",
              "khhhhhhhhhhhhhhHk",
              "khhhhhhhhhhhhHHhk",
              "khhhhhhhhhhHHsHhk",
              "khhhhhhhHHHsssHhk",
              "khhhhHHHssssssHhk",
              "khhHHssssssssshhk",
              "khHskkkssskkkshHk",
              "khHsebbsssebbshHk",
              "khHsbbbsssbbbshHk",
              "khHssssssssssdhHk",
              "khhkssssdssssdkhk",
              ".khksssssssssdkhk",
              "...ksssmmmssdk...",
              "....kssssssdk....",
              ".....kksssdkk....",
              ".......kkk......."]),
    # the hand on her hip, the knuckles forward
    (56, 68, [".kkkk.",
              "kwsssk",
              "ksdsdk",
              "kdsdsk",
              ".kkkk."]),
    # the fist round the handle
    (105, 26, [".kkkkk.",
               "kwssssk",
               "ksdsdsk",
               "kdsdsdk",
               ".kkkkk."]),
]


def stamp(idx):
    for x0, y0, rows in STAMPS:
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch != ".":
                    idx[y0 + dy, x0 + dx] = KEY[ch]


def make():
    idx = draw()
    stamp(idx)
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level2.png", indices, palette)
