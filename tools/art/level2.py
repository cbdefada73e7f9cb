"""Level 2 picture: a purple-haired woman with a scythe before rainbow stripes.

She stands facing the player in a red swimsuit and red boots, holding a large
scythe diagonally across her body, its blade sweeping out to the upper right,
her long purple hair blowing to the side. Behind her run diagonal stripes in
light rainbow colours, light enough that the blue tile numbers stay readable.
The picture is drawn at four times its size as a map of palette indices (flat
colours chosen by hand), then shrunk: each screen pixel takes the colour
nearest to the average of its 4 x 4 block, chosen only among the colours drawn
in that block and the palette shades lying between its two main colours, so
edges come out smooth and no stray hue appears on an outline.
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
    0xFE6C,  # 0 light orange: a stripe and the skin's light
    artlib.to565((250, 150, 160)),  # 1 pink stripe, light on red
    artlib.to565((250, 238, 120)),  # 2 yellow stripe
    artlib.to565((156, 228, 150)),  # 3 green stripe
    artlib.to565((138, 214, 244)),  # 4 sky stripe, steel light
    artlib.to565((196, 166, 242)),  # 5 violet stripe
    artlib.to565((252, 214, 182)),  # 6 skin
    0x0B5A,  # 7 medium blue: eyes
    artlib.to565((222, 150, 126)),  # 8 skin shade
    artlib.to565((156, 84, 206)),  # 9 hair
    artlib.to565((92, 40, 142)),  # 10 hair shade
    artlib.to565((220, 30, 50)),  # 11 red
    artlib.to565((136, 16, 40)),  # 12 deep red
    artlib.to565((206, 214, 228)),  # 13 steel
    artlib.to565((120, 72, 42)),  # 14 wood
    artlib.to565((44, 20, 52)),  # 15 outline
]
ORANGE, PINKS, YELLOW, GREEN, SKY, VIOLET, SKIN, BLUE, SHADE, HAIR, HAIRD, RED, DRED, STEEL, WOOD, INK = range(16)
STRIPES = [PINKS, ORANGE, YELLOW, GREEN, SKY, VIOLET]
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


def draw(c):
    stripes(c)

    # hair behind the body, blowing to the right in pointed locks
    back = locks([(80, 13), (90, 15), (96.5, 22), (98.5, 33), (100.5, 44), (105, 53), (114, 59), (127, 63)],
                 [(127, 63), (117, 66), (121, 72), (126, 80)],
                 [(126, 80), (114, 74), (113, 80), (115, 89)],
                 [(115, 89), (106, 79), (100, 74), (80, 74), (66, 72), (60, 76), (57, 80)],
                 [(57, 80), (57.5, 72), (55, 66), (51, 63)],
                 [(51, 63), (57, 58), (60.5, 46), (61.5, 32), (64, 21.5), (70.5, 15), (80, 13)])
    c.poly(back, HAIR, INK, OW)
    c.line(smooth([(96, 30), (99.5, 44), (104, 54), (113, 61), (121, 63)], closed=False), HAIRD, 1.4)
    c.line(smooth([(101, 62), (108, 70), (114, 80)], closed=False), HAIRD, 1.2)
    c.line(smooth([(103, 70), (106, 76)], closed=False), HAIRD, 1.1)
    c.line(smooth([(63.5, 30), (62.5, 46), (59, 60), (56, 66)], closed=False), HAIRD, 1.2)

    # scythe blade at the top of the handle
    blade = smooth([(110, 18), (122, 12.5), (137, 13), (147.5, 20), (152.5, 32), (152.5, 46), (150, 60),
                    (146.5, 44), (140, 34), (130, 28), (118, 27)])
    c.poly(blade, STEEL, INK, OW)
    c.line(smooth([(124, 16.5), (137, 17), (146, 24), (150, 36), (150.3, 48)], closed=False), SKY, 1.4)
    c.poly([(110, 18), (118, 16), (120, 27.5), (112, 27.5)], WOOD, INK, OW)

    # legs, then boots
    c.poly(smooth([(69.5, 75), (66, 89), (66, 100), (67, 112), (75.5, 112), (76, 100), (78.5, 89), (80, 85)]),
           SKIN, INK, OW)
    c.poly(smooth([(90.5, 75), (97, 88), (103, 100), (105, 112), (93, 112), (88.5, 100), (83, 89), (80, 85)]),
           SKIN, INK, OW)
    c.line(smooth([(74, 92), (73.5, 100), (74, 106)], closed=False), SHADE, 1.0)
    lboot = [(65.4, 105), (76.6, 105), (75.8, 122), (74.6, 138), (75, 150), (74, 155.5), (59, 155.5), (58.5, 152),
             (64.5, 147.5), (66.2, 138), (65.8, 122)]
    # the right leg steps out, so its boot leans
    rboot = [(x + 8 + 0.3 * (y - 105), y) for x, y in
             [(85.2, 105), (96.4, 105), (95.6, 122), (95.6, 138), (97.5, 147.5), (104.5, 151.5), (104.5, 155.5),
              (87.5, 155.5), (86.6, 150), (86.4, 138), (85.6, 122)]]
    for boot in (lboot, rboot):
        c.poly(boot, RED, INK, OW)
    c.line([(68.2, 111), (68.5, 144)], PINKS, 1.3)
    c.line([(97.2, 111), (106.5, 144)], PINKS, 1.3)
    c.line([(73.5, 124), (72.8, 146)], DRED, 1.2)
    c.line([(107.2, 124), (113.8, 146)], DRED, 1.2)
    c.poly([(65.4, 105), (76.6, 105), (76.4, 109.5), (65.6, 109.5)], DRED, INK, OW)
    c.poly([(93.2, 105), (104.4, 105), (105.5, 109.5), (94.7, 109.5)], DRED, INK, OW)
    c.line([(60, 155.5), (74, 155.5)], DRED, 1.4)
    c.line([(106, 155.5), (122, 155.5)], DRED, 1.4)

    # torso
    torso = smooth([(77, 36), (83, 36), (83.5, 41.1), (90, 43.6), (92.5, 46.2), (90.5, 52.1), (89, 58.1),
                    (87.5, 66.6), (90.5, 76.8), (80, 86.2), (69.5, 76.8), (72.5, 66.6), (71, 58.1), (69.5, 52.1),
                    (67.5, 46.2), (70, 43.6), (76.5, 41.1)])
    c.poly(torso, SKIN, INK, OW)
    c.line(smooth([(78, 39.4), (80, 42.4), (82, 39.4)], closed=False), SHADE, 1.2)

    # her right arm hangs down to the lower grip
    c.poly(smooth([(70, 44.5), (64, 47.9), (61, 56.4), (60.5, 66.6), (63, 76.8), (67, 84.4), (73, 83.6),
                   (70, 75.1), (67, 66.6), (68, 58.1), (71, 52.1)]), SKIN, INK, OW)
    # her left arm bends up to the upper grip
    c.poly(smooth([(89, 44.1), (96, 47), (101.5, 53), (106.5, 60.6), (104.5, 65.8), (99, 60.6), (94, 53.8),
                   (90, 51.3)]), SKIN, INK, OW)

    # swimsuit with a deep v neck, thin straps and high-cut legs
    suit = [(73, 44.9), (75, 44.9), (80, 57), (85, 44.9), (87, 44.9), (89.6, 52.1), (88.5, 58.1),
            (87.3, 66.6), (88.6, 72.5), (90.8, 77.2), (82.5, 85.3), (77.5, 85.3), (69.2, 77.2), (71.4, 72.5),
            (72.7, 66.6), (71.5, 58.1), (70.4, 52.1)]
    c.poly(smooth(suit, n=6), RED, INK, OW)
    c.line(smooth([(86, 61.5), (85.4, 68.3), (86.5, 75.1)], closed=False), DRED, 1.3)
    c.line(smooth([(73.6, 50), (73, 56)], closed=False), PINKS, 1.0)

    # head, a little large as in a cartoon
    c.ellipse(80, 27, 8.6, 10.2, SKIN, INK, OW)
    c.ellipse(74, 32.5, 2, 1.2, SHADE)
    c.ellipse(86, 32.5, 2, 1.2, SHADE)
    # eyes
    for ex in (75.9, 84.1):
        c.ellipse(ex, 28.6, 1.7, 2.5, BLUE)
        c.line([(ex - 2.5, 26.3), (ex + 2.5, 26.3)], INK, 1.0)
        c.ellipse(ex - 0.5, 27.9, 0.55, 0.7, SKIN)
    c.line(smooth([(78.6, 34.4), (80, 35), (81.4, 34.4)], closed=False), DRED, 0.75)
    # bangs swept to one side
    t = np.linspace(np.pi * 1.02, np.pi * 1.98, 24)
    arc = [(80 + 10.6 * np.cos(a), 27.5 + 12.6 * np.sin(a)) for a in t]
    bangs = arc + [(90.5, 30), (88.5, 24), (86, 26.5), (84, 21), (80.5, 25.5), (78, 20.5), (74.5, 25.5),
                   (72, 23.5), (69.5, 31)]
    c.poly(bangs, HAIR, INK, OW)
    c.line(smooth([(73, 18), (79, 16), (85, 17)], closed=False), VIOLET, 1.0)

    # handle in front of the body, then the hands around it
    c.line([(21, 158), (117, 23)], INK, 3.8)
    c.line([(21, 158), (117, 23)], WOOD, 1.8)
    c.ellipse(72.5, 86, 3.5, 3.3, SKIN, INK, OW)
    c.ellipse(94.5, 54.5, 3.5, 3.3, SKIN, INK, OW)
    c.line([(104.4, 63), (96, 55.5)], SKIN, 3.0)


def make():
    c = Canvas(ORANGE)
    draw(c)
    idx = shrink(np.array(c.img), PALETTE, weight={INK: 2.0})
    return idx, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level2.png", indices, palette)
