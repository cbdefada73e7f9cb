"""Level 2 picture: a purple-haired woman with a scythe before rainbow stripes.

She stands facing the player in a red swimsuit and red boots, her weight on
one leg and a hand on her hip, the other hand raised to grip a tall scythe
that stands beside her, its blade sweeping out to the upper right; the wind
blows her long purple hair out to the left. Behind her run diagonal stripes
in pale rainbow colours, pale enough that the blue tile numbers read on each.

The figure is composed around the tiles' number corners: head, body, legs and
the scythe's handle pass between them, and the hair streams out above and
below the second row's numbers. The shapes are drawn at four times the size
as a map of palette indices, in three tones each for hair, skin and swimsuit
(light from the upper left), then shrunk: each screen pixel takes the colour
nearest to the average of its 4 x 4 block, among the colours drawn in that
block and the shades between its two main colours. The face, the hands and
the highlights of the hair and blade are then set pixel by pixel at 1x.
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
    0xFE6C,  # 0 light orange stripe
    artlib.to565((252, 206, 198)),  # 1 pale pink stripe, the skin's light
    artlib.to565((250, 240, 140)),  # 2 pale yellow stripe, glints
    artlib.to565((170, 234, 164)),  # 3 pale green stripe
    artlib.to565((180, 230, 250)),  # 4 pale sky stripe, the blade
    artlib.to565((220, 204, 252)),  # 5 pale lilac stripe, the hair's light
    artlib.to565((242, 178, 146)),  # 6 skin
    0x0B5A,  # 7 medium blue: eyes
    artlib.to565((200, 118, 104)),  # 8 skin shade
    artlib.to565((150, 82, 204)),  # 9 hair
    artlib.to565((86, 38, 136)),  # 10 hair shade
    artlib.to565((222, 34, 52)),  # 11 red
    artlib.to565((132, 14, 40)),  # 12 deep red
    artlib.to565((255, 120, 120)),  # 13 light on red
    artlib.to565((128, 78, 44)),  # 14 wood, blade's back
    artlib.to565((44, 20, 52)),  # 15 outline
]
ORANGE, PINKS, YELLOW, GREEN, SKY, LILAC, SKIN, BLUE, SHADE, HAIR, HAIRD, RED, DRED, RLIGHT, WOOD, INK = range(16)
SKINL = PINKS
STRIPES = [PINKS, ORANGE, YELLOW, GREEN, SKY, LILAC]
OW = 1.2  # outline width


def stripes(c):
    """Diagonal rainbow bands running from lower left to upper right.

    The bands vary in width so that no two background tiles look alike.
    """
    rs = np.random.RandomState(2)
    edges = np.cumsum(rs.randint(13, 23, size=40)) - 10
    n = SIZE * S
    y, x = np.mgrid[0:n, 0:n]
    band = np.searchsorted(edges, (x + y) / S) % len(STRIPES)
    lab = np.array(STRIPES, np.uint8)[band]
    c.img.paste(Image.fromarray(lab, "L"))
    c.d = ImageDraw.Draw(c.img)


def locks(*parts):
    """Outline made of smooth runs that meet in sharp points, for locks of hair."""
    out = []
    for part in parts:
        out += smooth(part, closed=False, n=8)[:-1]
    return out


def shaded(c, poly, tones, shift=(1.8, 0.8), outline=True):
    """A shape in up to three tones lit from the upper left: the darkest fills
    it, the middle one is the shape moved up-left (so the shade is left on the
    lower right), the lightest a smaller move still, all kept inside it."""
    pts = [(x * S, y * S) for x, y in poly]
    mask = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(mask).polygon(pts, fill=255)
    layer = c.img.copy()
    d = ImageDraw.Draw(layer)
    d.polygon(pts, fill=tones[0])
    for k, tone in enumerate(tones[1:], 1):
        dx, dy = shift[0] * k, shift[1] * k
        shrunk = [((x - dx * (1 + 0.6 * (k - 1))) * S, (y - dy * (1 + 0.6 * (k - 1))) * S) for x, y in poly]
        if k == 2:  # the light: the shape pulled in towards its upper-left part
            cx = sum(x for x, _ in poly) / len(poly)
            cy = sum(y for _, y in poly) / len(poly)
            shrunk = [((cx + (x - cx) * 0.55 - 2 * dx) * S, (cy + (y - cy) * 0.7 - 2 * dy) * S) for x, y in poly]
        d.polygon(shrunk, fill=tone)
    c.img.paste(layer, mask=mask)
    c.d = ImageDraw.Draw(c.img)
    if outline:
        c.line(poly, INK, OW, closed=True)


def limb(c, pts, width, tones):
    """A rounded limb along a smooth path, outlined, its lower side shaded."""
    path = smooth(pts, closed=False, n=8)
    c.line(path, INK, width + 2 * OW)
    c.line(path, tones[0], width)
    c.line([(x - width * 0.15, y - width * 0.2) for x, y in path], tones[1], width * 0.6)


SKIN3 = (SHADE, SKIN, SKINL)
HAIR3 = (HAIRD, HAIR, LILAC)
RED3 = (DRED, RED, RLIGHT)


def draw(c):
    stripes(c)

    # hair behind her, blown out to the left in waving strands that end
    # above the second row of numbers
    back = locks([(70, 11), (60, 9.5), (48, 12), (36, 12.5), (24, 16), (13, 15.5), (4, 19)],
                 [(4, 19), (14, 20.5), (24, 22)],
                 [(24, 22), (15, 25), (6, 28)],
                 [(6, 28), (17, 29), (27, 29.5)],
                 [(27, 29.5), (19, 33.5), (11, 38)],
                 [(11, 38), (22, 37.5), (32, 35.5)],
                 [(32, 35.5), (27, 39), (22, 42)],
                 [(22, 42), (34, 41.5), (46, 39.5), (55, 42), (58, 47)],
                 [(58, 47), (60, 38), (62, 26), (70, 11)])
    shaded(c, back, HAIR3, shift=(0.0, 1.8))
    for run in ([(60, 14), (46, 16.5), (32, 18), (20, 19.5), (10, 19)], [(58, 22), (44, 23), (30, 25), (16, 27)],
                [(58, 30), (46, 31), (34, 32), (22, 35)], [(58, 38), (46, 37.5), (34, 38.5), (26, 40.5)]):
        c.line(smooth(run, closed=False), HAIRD, 1.1)

    # the scythe: a tall handle standing beside her, the blade at its top
    c.line([(104, 157), (110, 14)], INK, 3.8)
    c.line([(104, 157), (110, 14)], WOOD, 1.8)
    blade = smooth([(109, 15), (124, 14.6), (139, 16.5), (150, 22.5), (156, 32), (157.5, 41),
                    (152, 33), (144, 26.5), (132, 22.5), (118, 22), (110, 22.5)])
    c.poly(blade, SKY, INK, OW)
    c.line(smooth([(118, 19.5), (132, 19), (144, 22.5), (151, 28.5)], closed=False), WOOD, 1.0)
    c.poly([(106.5, 13.5), (113, 13.5), (113, 23.5), (106.5, 23.5)], WOOD, INK, OW)

    # legs: the weight rests on her right leg (the left one here), its hip
    # pushed out; the other knee turns in and its foot steps out
    wleg = smooth([(60.5, 80), (61.4, 90), (62.4, 100), (63.8, 110), (64.5, 118), (71.5, 118), (72, 110),
                   (72.6, 100), (73.5, 92), (74, 87)])
    fleg = smooth([(73, 87), (82, 84), (83, 92), (82, 100), (79.5, 110), (79.5, 118), (72.5, 118), (72, 110),
                   (73.5, 100), (74, 93)])
    shaded(c, wleg, SKIN3)
    shaded(c, fleg, SKIN3)
    # boots: the free one leans out at the ankle
    wboot = [(64, 113), (72.4, 113), (72.8, 121), (72.2, 131), (71, 141), (71, 148), (72.5, 152.5), (72.5, 155.5),
             (60, 155.5), (60.5, 152.5), (65, 148.5), (65.6, 141), (64.8, 131), (63.8, 121)]
    fboot = [(72, 113), (80.2, 113), (81, 121), (81.3, 130), (81.6, 139), (82.6, 146.5), (89, 150.5), (90, 155.5),
             (77, 155.5), (76.4, 149.5), (75.6, 141), (74.4, 131), (72.8, 121)]
    for boot in (wboot, fboot):
        shaded(c, boot, RED3, shift=(1.4, 0.4))
    c.poly([(64.2, 113), (72.2, 113), (72.1, 116.5), (64.3, 116.5)], DRED, INK, OW)
    c.poly([(71.2, 113), (79.8, 113), (79.9, 116.5), (71.5, 116.5)], DRED, INK, OW)
    c.line([(60.5, 155.5), (72, 155.5)], DRED, 1.4)
    c.line([(77.5, 155.5), (89.5, 155.5)], DRED, 1.4)

    # her left arm (at the right here) raised to the handle
    limb(c, [(80, 45), (88, 40), (95, 35), (104, 30)], 4.6, (SKIN, SKINL))
    # torso: shoulders tilted against the hips
    torso = smooth([(69, 36), (74, 36), (74.5, 41), (81, 42.5), (83.5, 46), (81, 52), (79, 59), (77.5, 66),
                    (80.5, 76), (82, 85), (73, 88.5), (62, 82), (60.5, 78), (63, 72), (66.5, 66), (64.5, 58),
                    (62, 52), (60, 47.5), (62.5, 44), (68.5, 41)])
    shaded(c, torso, SKIN3)
    # her right arm bent, the hand on her hip
    limb(c, [(61, 47), (55.5, 55), (54, 62), (57.5, 69), (62.5, 74)], 4.4, (SKIN, SKINL))

    # swimsuit: deep v neck, thin straps, high-cut legs
    suit = smooth([(64, 45), (66.2, 45), (71.5, 57), (77.5, 44.5), (79.5, 44.5), (81.5, 50), (79.8, 56),
                   (78.6, 63), (78.3, 70), (80.5, 77), (81.6, 83.5), (74.5, 88), (72, 88), (62.6, 81.5),
                   (61.5, 78), (64.5, 72.5), (67, 66), (66.5, 62), (64.2, 56), (62.6, 50.5)], n=6)
    shaded(c, suit, RED3)
    c.line(smooth([(70, 39.5), (72, 42), (74, 39.5)], closed=False), SHADE, 1.2)

    # head, a little large as in a cartoon
    head = [(71 + 8.2 * np.cos(a), 26 + 10 * np.sin(a)) for a in np.linspace(0, 2 * np.pi, 40, endpoint=False)]
    shaded(c, head, SKIN3, shift=(1.6, 0.6))
    # bangs swept to one side
    t = np.linspace(np.pi * 1.02, np.pi * 1.98, 24)
    arc = [(71 + 10.2 * np.cos(a), 26.5 + 12.4 * np.sin(a)) for a in t]
    bangs = arc + [(81.2, 29), (79.5, 23), (77, 25.5), (75, 20), (71.5, 24.5), (69, 19.5), (65.5, 24.5),
                   (63, 22.5), (60.8, 30)]
    shaded(c, bangs, HAIR3, shift=(0.8, 1.4))


# Hand-set pixels at 1x: (x, y) of the first character, rows of characters.
KEY = {"k": INK, "b": BLUE, "w": SKINL, "s": SKIN, "d": SHADE, "m": DRED, "r": RED,
       "h": HAIR, "H": HAIRD, "l": LILAC, "y": YELLOW, "W": WOOD, "v": SKY}

STAMPS = [
    # the face: lashes, blue eyes with a glint, nose, a small smile, blush
    (64, 24, ["kkk....kkk.",
              "kbb....bbk.",
              "bwb....bwb.",
              ".k......k..",
              "...........",
              ".....d.....",
              "d.........d",
              "....mmm....",
              "..........."]),
    # brows peeking under the bangs
    (64, 22, ["kk.....kk"]),
    # the hand on her hip: fingers over the suit's edge
    (61, 73, [".kkk.",
              "kwssk",
              "ksdsk",
              "kdsdk",
              ".kkk."]),
    # the hand round the handle: knuckles in front of the wood
    (104, 27, [".kkkk.",
               "kwsssk",
               "kssdsk",
               "kdsddk",
               ".kkkk."]),
    # the blade's shine along its edge
    (121, 15, ["yyyy"]),
    (128, 15, ["yyyyy"]),
    (138, 17, ["yy.", "..y"]),
    (148, 22, ["y", ".y", ".y"]),
]
# light running along the locks of hair
HAIR_LIGHTS = [[(64, 13), (63, 13), (62, 14)], [(54, 12), (53, 12), (52, 13), (51, 13), (50, 13)],
               [(42, 14), (41, 14), (40, 14), (39, 15)], [(30, 16), (29, 16), (28, 17)], [(18, 17), (17, 17)],
               [(50, 20), (49, 20), (48, 20), (47, 21)], [(38, 22), (37, 22), (36, 22)], [(24, 24), (23, 25)],
               [(50, 28), (49, 28), (48, 28), (47, 29)], [(36, 30), (35, 30), (34, 30)], [(20, 31), (19, 32)],
               [(48, 35), (47, 35), (46, 35)], [(36, 36), (35, 37)],
               [(66, 14), (67, 14), (68, 14), (69, 14)], [(64, 17), (65, 16)]]


def stamp(idx):
    for x0, y0, rows in STAMPS:
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch != ".":
                    idx[y0 + dy, x0 + dx] = KEY[ch]
    for run in HAIR_LIGHTS:
        for x, y in run:
            if idx[y, x] in (HAIR, HAIRD):
                idx[y, x] = LILAC


def make():
    c = Canvas(ORANGE)
    draw(c)
    idx = shrink(np.array(c.img), PALETTE, weight={INK: 2.0})
    stamp(idx)
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level2.png", indices, palette)
