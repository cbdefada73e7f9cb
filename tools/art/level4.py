"""Level 4 picture: a faceted pink-and-green horse on a meadow before mountains.

The picture is drawn at 4x size straight in palette indices, flat colours
chosen by hand: a pale sky with small clouds, low-polygon grey mountains with
snow, a faceted meadow, and the horse as a triangle mesh (a small Delaunay
triangulation of points on and inside its outline) whose facets take pinks and
greens by region and by a fixed-seed light jitter. A pink flower sits in each
lower corner. The shrink to 1x averages each 4 x 4 block and then picks only
among the colours present in the block or lying between them, so edges are
smoothed without stray colours.

Run from the repository root: /usr/bin/python3 tools/art/level4.py
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

N = 160
S = 4

SKY, CLOUD, MT_LIGHT, MT_DARK, YELLOW, GRASS_L, GRASS_M, INK = 0, 1, 2, 3, 4, 5, 6, 7
GRASS_D, PINK_PALE, PINK, PINK_DEEP, PINK_DARK, MINT, TEAL, GREEN_DARK = 8, 9, 10, 11, 12, 13, 14, 15

PALETTE = [
    0xB71D,  # 0 pale sky blue
    artlib.to565((248, 250, 252)),  # 1 cloud / snow white
    artlib.to565((170, 176, 188)),  # 2 mountain, lit side
    artlib.to565((124, 128, 144)),  # 3 mountain, shade side
    artlib.to565((250, 214, 84)),  # 4 flower centre yellow
    artlib.to565((160, 206, 96)),  # 5 grass light
    artlib.to565((116, 176, 72)),  # 6 grass mid
    0x3144,  # 7 dark brown-grey
    artlib.to565((76, 138, 58)),  # 8 grass dark
    artlib.to565((252, 204, 220)),  # 9 pale pink
    artlib.to565((244, 152, 186)),  # 10 pink
    artlib.to565((222, 98, 146)),  # 11 deep pink
    artlib.to565((168, 58, 108)),  # 12 dark pink
    artlib.to565((160, 226, 190)),  # 13 mint
    artlib.to565((62, 172, 136)),  # 14 teal green
    artlib.to565((30, 112, 96)),  # 15 dark green
]


# ---------------------------------------------------------------- mesh

def delaunay(points):
    """Bowyer-Watson triangulation; returns index triples into `points`."""
    pts = [tuple(p) for p in points]
    big = 1e4
    pts += [(-big, -big), (big * 2, -big), (-big, big * 2)]
    n = len(pts) - 3
    tris = [(n, n + 1, n + 2)]

    def circum(t):
        (ax, ay), (bx, by), (cx, cy) = (pts[i] for i in t)
        d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
        ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d
        uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d
        return ux, uy, (ax - ux) ** 2 + (ay - uy) ** 2

    cache = {tris[0]: circum(tris[0])}
    for i in range(n):
        px, py = pts[i]
        bad = [t for t in tris if (px - cache[t][0]) ** 2 + (py - cache[t][1]) ** 2 < cache[t][2]]
        edges = {}
        for t in bad:
            for e in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                k = tuple(sorted(e))
                edges[k] = edges.get(k, 0) + 1
        tris = [t for t in tris if t not in set(bad)]
        for (a, b), c in edges.items():
            if c == 1:
                t = (a, b, i)
                cache[t] = circum(t)
                tris.append(t)
    return [t for t in tris if max(t) < n]


def resample(poly, step, closed=True):
    """Points along a polyline, about `step` apart, keeping its corners."""
    out = []
    m = len(poly)
    for i in range(m if closed else m - 1):
        a, b = poly[i], poly[(i + 1) % m]
        k = max(1, int(math.hypot(b[0] - a[0], b[1] - a[1]) / step + 0.5))
        for j in range(k):
            out.append((a[0] + (b[0] - a[0]) * j / k, a[1] + (b[1] - a[1]) * j / k))
    if not closed:
        out.append(poly[-1])
    return out


def thin(points, spacing):
    """Drop points closer than `spacing` to one kept before (shared corners)."""
    out = []
    for p in points:
        if all((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 >= spacing ** 2 for q in out):
            out.append(p)
    return out


def scatter(rs, mask, count, spacing, existing):
    """Fixed-seed interior points of a 1x mask, kept `spacing` apart."""
    ys, xs = np.nonzero(mask)
    pts = list(existing)
    out = []
    for _ in range(count * 30):
        if len(out) >= count:
            break
        j = rs.randint(len(xs))
        p = (xs[j] + rs.rand(), ys[j] + rs.rand())
        if all((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 > spacing ** 2 for q in pts):
            pts.append(p)
            out.append(p)
    return out


def mask_of(polys, size=N):
    img = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(img)
    for p in polys:
        d.polygon([(x * size / N, y * size / N) for x, y in p], fill=1)
    return np.asarray(img).astype(bool)


# ---------------------------------------------------------------- horse shape

HEAD = [(28, 63), (33, 52), (40, 42), (45, 30), (49, 36), (53, 38), (58, 48), (56, 60),
        (50, 66), (44, 70), (33, 71), (28, 68)]
NECK = [(53, 38), (64, 45), (76, 56), (84, 63), (70, 90), (58, 90), (52, 74), (50, 66), (56, 60), (58, 48)]
BODY = [(76, 58), (92, 64), (108, 63), (122, 63), (130, 70), (133, 84), (130, 98), (120, 104),
        (100, 103), (80, 103), (66, 100), (58, 90), (62, 76)]
FRONT_LEG = [(60, 92), (74, 98), (72, 110), (70, 120), (69, 134), (70, 141), (60, 141), (62, 134),
             (62, 120), (61, 108)]
HIND_LEG = [(112, 94), (132, 88), (131, 104), (128, 114), (128, 122), (126, 134), (127, 141), (117, 141),
            (119, 134), (120, 122), (118, 110), (112, 104)]
FAR_FRONT_LEG = [(72, 96), (84, 100), (82, 112), (80, 122), (79, 134), (80, 140), (71, 140), (73, 134),
                 (74, 122), (74, 110)]
FAR_HIND_LEG = [(100, 96), (114, 98), (112, 110), (109, 122), (107, 134), (108, 140), (99, 140), (101, 134),
                (102, 122), (102, 110)]
MANE = [(45, 30), (51, 31), (56, 35), (61, 36), (66, 42), (72, 44), (78, 51), (84, 53), (91, 62),
        (82, 64), (72, 58), (62, 50), (55, 44), (49, 37)]
TAIL = [(124, 64), (132, 64), (138, 72), (141, 86), (143, 100), (140, 114), (134, 122), (134, 108),
        (133, 94), (131, 80), (126, 70)]
HOOVES = [[(60, 138), (70, 138), (70, 141), (60, 141)], [(117, 138), (127, 138), (127, 141), (117, 141)]]
FAR_HOOVES = [[(71, 137), (80, 137), (80, 140), (71, 140)], [(99, 137), (108, 137), (108, 140), (99, 140)]]

# The outline above is drawn with the head at the left edge; this moves the
# whole horse so the eye stays clear of the tile numbers.
SHIFT = (4, 6)


def _moved(poly):
    return [(x + SHIFT[0], y + SHIFT[1]) for x, y in poly]


HEAD, NECK, BODY, FRONT_LEG, HIND_LEG, MANE, TAIL = map(_moved, (HEAD, NECK, BODY, FRONT_LEG, HIND_LEG, MANE, TAIL))
FAR_FRONT_LEG, FAR_HIND_LEG = _moved(FAR_FRONT_LEG), _moved(FAR_HIND_LEG)
HOOVES, FAR_HOOVES = [_moved(h) for h in HOOVES], [_moved(h) for h in FAR_HOOVES]


def near_number(x, y):
    """True inside (or just round) the corner where a tile's number is printed."""
    lx, ly = x % 40, y % 40
    return 1 <= lx <= 23 and 1 <= ly <= 15


def pink_for(b):
    if b > 0.74:
        return PINK_PALE
    if b > 0.5:
        return PINK
    if b > 0.28:
        return PINK_DEEP
    return PINK_DARK


def green_for(b):
    if b > 0.68:
        return MINT
    if b > 0.36:
        return TEAL
    return GREEN_DARK


def mesh_layer(rs, parts, step, inner, spacing, colour_of):
    """Draw a triangle mesh clipped to the union of `parts`, at 4x, in indices."""
    mask1 = mask_of(parts)
    edge = []
    for p in parts:
        edge += resample(p, step)
    edge = thin(edge, 2.5)
    pts = edge + scatter(rs, mask1, inner, spacing, edge)
    layer = Image.new("L", (N * S, N * S), 255)
    d = ImageDraw.Draw(layer)
    for t in delaunay(pts):
        tri = [pts[i] for i in t]
        cx = sum(p[0] for p in tri) / 3
        cy = sum(p[1] for p in tri) / 3
        d.polygon([(x * S, y * S) for x, y in tri], fill=colour_of(cx, cy, rs.rand()))
    clip = mask_of(parts, N * S)
    arr = np.asarray(layer).copy()
    arr[~clip] = 255
    return arr


def inside(poly, x, y):
    c = False
    m = len(poly)
    for i in range(m):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % m]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            c = not c
    return c


def horse_colour(x, y, r):
    # Light from the upper left: facets brighten up and towards the head.
    b = 1.05 - (y - 30 - SHIFT[1]) / 115 - (x - 30) / 600 + (r - 0.5) * 0.42
    if near_number(x, y):
        b = max(b, 0.55) + 0.2
    if inside(MANE, x, y) or inside(TAIL, x, y):
        return green_for(b - 0.05 + 0.25 * (r - 0.5))
    # The shaded underside and the lower legs take green facets too.
    if (y > 96 + SHIFT[1] and r < 0.4) or (y > 122 + SHIFT[1] and r < 0.75):
        return green_for(b + 0.35)
    return pink_for(b)


def far_colour(x, y, r):
    b = 0.55 - (y - 96 - SHIFT[1]) / 90 + (r - 0.5) * 0.35
    if y > 118 and r < 0.6:
        return GREEN_DARK if b < 0.3 else TEAL
    return PINK_DARK if b < 0.36 else PINK_DEEP


# ---------------------------------------------------------------- scenery

def draw_clouds(d):
    for cx, cy, s in [(22, 14, 1.0), (104, 10, 0.8), (142, 30, 0.9), (70, 28, 0.6)]:
        for dx, dy, r in [(-7, 2, 4.5), (-2, -1, 6), (5, 0, 5), (10, 2, 3.5)]:
            rr = r * s
            x, y = cx + dx * s, cy + dy * s
            d.ellipse(((x - rr) * S, (y - rr) * S, (x + rr) * S, (y + rr) * S), fill=CLOUD)
        d.rectangle(((cx - 11 * s) * S, (cy + 1 * s) * S, (cx + 13 * s) * S, (cy + 5 * s) * S), fill=CLOUD)


def draw_mountains(d):
    # (left foot, peak x, peak y, right foot, snow) in 1x units; feet at y=104.
    ranges = [
        (-20, 18, 52, 58, True),
        (30, 62, 60, 96, False),
        (70, 108, 44, 150, True),
        (120, 152, 56, 190, True),
        (-10, 40, 76, 90, False),
        (84, 128, 72, 170, False),
    ]
    base = 104
    for x0, px, py, x1, snow in ranges:
        # The lit face is split once more so the slope looks cut, not smooth.
        mid = (px + (x0 - px) * 0.45, py + (base - py) * 0.45)
        d.polygon([(x0 * S, base * S), (px * S, py * S), (mid[0] * S, mid[1] * S)], fill=MT_LIGHT)
        d.polygon([(x0 * S, base * S), (mid[0] * S, mid[1] * S), (px * S, py * S),
                   ((px - 2) * S, base * S)], fill=MT_LIGHT)
        d.polygon([(px * S, py * S), (x1 * S, base * S), ((px - 2) * S, base * S)], fill=MT_DARK)
        if snow:
            h = (base - py) * 0.3
            lx, rx = px - (px - x0) * 0.3, px + (x1 - px) * 0.3
            d.polygon([(px * S, py * S), (rx * S, (py + h) * S), ((px + 2) * S, (py + h * 0.7) * S),
                       (px * S, (py + h) * S), ((px - 3) * S, (py + h * 0.75) * S), (lx * S, (py + h) * S)],
                      fill=CLOUD)


def draw_meadow(rs):
    top = 100
    edge = resample([(-4, top), (40, top + 1.5), (90, top - 1), (164, top + 1)], 10, closed=False)
    edge += resample([(164, 164), (-4, 164)], 14, closed=False)
    grass = [(-4, top), (164, top - 1), (164, 164), (-4, 164)]
    m = mask_of([grass])
    edge = thin(edge, 2.5)
    pts = edge + scatter(rs, m, 70, 9.5, edge)
    layer = Image.new("L", (N * S, N * S), 255)
    d = ImageDraw.Draw(layer)
    for t in delaunay(pts):
        tri = [pts[i] for i in t]
        cy = sum(p[1] for p in tri) / 3
        b = 1.0 - (cy - top) / 70 + (rs.rand() - 0.5) * 0.5
        if near_number(sum(p[0] for p in tri) / 3, cy):
            b = max(b, 0.5) + 0.25
        col = GRASS_L if b > 0.66 else GRASS_M if b > 0.22 else GRASS_D
        d.polygon([(x * S, y * S) for x, y in tri], fill=col)
    # The meadow's far edge is a gentle line, not the mesh's zigzag.
    line = Image.new("L", (N * S, N * S), 0)
    ImageDraw.Draw(line).polygon([(-4 * S, top * S), (40 * S, (top + 1.5) * S), (90 * S, (top - 1) * S),
                                  (164 * S, (top + 1) * S), (164 * S, 164 * S), (-4 * S, 164 * S)], fill=1)
    arr = np.asarray(layer).copy()
    arr[np.asarray(line) == 0] = 255
    return arr


def draw_flower(d, cx, cy, tilt):
    # Stem and two leaves first, then five petals and the centre.
    d.line([(cx * S, cy * S), ((cx + tilt) * S, (cy + 16) * S)], fill=GREEN_DARK, width=int(1.8 * S))
    for side in (-1, 1):
        lx, ly = cx + tilt * 0.6 + side * 3.2, cy + 10 - side * 1.5
        d.polygon([((cx + tilt * 0.7) * S, (cy + 12) * S), ((lx + side * 2.5) * S, (ly - 1.5) * S),
                   (lx * S, (ly + 1.5) * S)], fill=GREEN_DARK)
    for k in range(5):
        a = math.radians(-90 + 72 * k + tilt * 8)
        px, py = cx + 5.0 * math.cos(a), cy + 5.0 * math.sin(a)
        r = 4.0
        d.ellipse(((px - r) * S, (py - r) * S, (px + r) * S, (py + r) * S), fill=PINK if k % 2 else PINK_DEEP)
    for k in range(5):
        a = math.radians(-90 + 72 * k + tilt * 8)
        px, py = cx + 3.0 * math.cos(a), cy + 3.0 * math.sin(a)
        r = 1.9
        d.ellipse(((px - r) * S, (py - r) * S, (px + r) * S, (py + r) * S), fill=PINK_PALE)
    r = 2.5
    d.ellipse(((cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S), fill=YELLOW)


# ---------------------------------------------------------------- reduction

def shrink(labels):
    """Average 4x4 blocks, choosing only colours in the block or between them."""
    pal = np.array([artlib.expand565(v) for v in PALETTE], np.float32)
    rgb = artlib.downsample(pal[labels], S)
    blocks = labels.reshape(N, S, N, S).transpose(0, 2, 1, 3).reshape(N, N, S * S)
    present = np.zeros((N, N, 16), bool)
    for k in range(16):
        present[:, :, k] = (blocks == k).any(-1)
    # between[a, b, c]: colour c lies close to the segment from a to b.
    between = np.zeros((16, 16, 16), bool)
    for a in range(16):
        for b in range(16):
            ab = pal[b] - pal[a]
            ln = float(ab @ ab)
            for c in range(16):
                if ln == 0:
                    between[a, b, c] = c == a
                    continue
                t = float((pal[c] - pal[a]) @ ab) / ln
                dist = np.linalg.norm(pal[a] + np.clip(t, 0, 1) * ab - pal[c])
                between[a, b, c] = 0 < t < 1 and dist < 0.16 * math.sqrt(ln) + 6
    allow = present.copy()
    for y in range(N):
        for x in range(N):
            ks = np.nonzero(present[y, x])[0]
            if len(ks) > 1:
                for i in ks:
                    for j in ks:
                        allow[y, x] |= between[i, j]
    return artlib.quantize(rgb, PALETTE, dither=0, allow_mask=allow)


def make():
    rs = np.random.RandomState(4)
    img = Image.new("L", (N * S, N * S), SKY)
    d = ImageDraw.Draw(img)
    draw_clouds(d)
    draw_mountains(d)
    labels = np.asarray(img).copy()

    def over(layer):
        labels[layer != 255] = layer[layer != 255]

    over(draw_meadow(rs))
    shadow = Image.new("L", (N * S, N * S), 255)
    gy = 141 + SHIFT[1]
    ImageDraw.Draw(shadow).ellipse(((56 + SHIFT[0]) * S, (gy - 3.5) * S, (134 + SHIFT[0]) * S, (gy + 3.5) * S),
                                   fill=GRASS_D)
    over(np.asarray(shadow))
    over(mesh_layer(rs, [FAR_FRONT_LEG, FAR_HIND_LEG], 6, 10, 6, far_colour))
    body = [HEAD, NECK, BODY, FRONT_LEG, HIND_LEG, MANE, TAIL]
    over(mesh_layer(rs, body, 7, 70, 7.5, horse_colour))

    img = Image.fromarray(labels, "L")
    d = ImageDraw.Draw(img)
    for h in FAR_HOOVES:
        d.polygon([(x * S, y * S) for x, y in h], fill=INK)
    for h in HOOVES:
        d.polygon([(x * S, y * S) for x, y in h], fill=INK)
    # Eye and nostril.
    ex, ey = 41 + SHIFT[0], 47 + SHIFT[1]
    d.ellipse((ex * S, ey * S, (ex + 3.5) * S, (ey + 3.5) * S), fill=INK)
    nx, ny = 30 + SHIFT[0], 64.5 + SHIFT[1]
    d.ellipse((nx * S, ny * S, (nx + 2.4) * S, (ny + 2.4) * S), fill=PINK_DARK)
    draw_flower(d, 13, 144, 0.8)
    draw_flower(d, 146, 143, -0.8)
    labels = np.asarray(img)
    return shrink(labels), PALETTE


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level4.png", indices, palette)
