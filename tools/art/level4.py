"""Level 4 picture: a faceted pink-and-green horse on a meadow before mountains.

The picture is drawn at 4x size straight in palette indices, flat colours
chosen by hand: a pale sky with small clouds, low-polygon grey mountains with
snow, a faceted meadow, and the horse built from large facets: each part (head
with ears, neck, body with shoulder and haunch, legs tapering into hooves,
mane, tail) is its outline and a few anatomical points triangulated, its
vertices raised like a rounded body, and every facet shaded from one light
direction by the plane it is, in a short ramp of its material (pink coat,
green mane). A pink flower sits in each lower corner. The shrink to 1x averages each 4 x 4 block and then picks only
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

# The horse, facing left, in parts drawn back to front. Each part is an
# outline and a few points inside it where the anatomy turns (the cheek, the
# shoulder, the point of the hip, the knee and hock), so its facets follow the
# body. Coordinates are 1x, before SHIFT.
HEAD = [(25, 65), (31, 54), (38, 43), (44, 31), (49, 35), (53, 38), (57, 47), (56, 55), (51, 64.5), (44, 69),
        (36, 71.5), (30, 72.5), (25.5, 70)]
NEAR_EAR = [(43, 34), (44, 21), (49, 32)]
FAR_EAR = [(48, 34), (53, 22), (55, 37)]
NECK = [(52, 38), (64, 45), (76, 56), (84, 63), (72, 92), (60, 92), (54, 76), (51, 66), (57, 58), (58, 48)]
BODY = [(76, 58), (92, 63), (108, 62), (122, 62), (131, 70), (134, 84), (131, 98), (121, 105),
        (100, 104), (80, 104), (66, 101), (58, 90), (62, 76)]
FRONT_LEG = [(60, 90), (75, 97), (73, 108), (71, 114), (70, 126), (70, 133), (71, 138), (61, 138), (63, 133),
             (63, 126), (63, 114), (61, 104)]
HIND_LEG = [(110, 92), (133, 86), (132, 100), (128, 108), (126, 114), (126, 126), (126, 133), (127, 138),
            (117, 138), (119, 133), (120, 126), (119, 116), (114, 104)]
FAR_FRONT_LEG = [(73, 96), (85, 100), (82, 112), (80, 124), (79, 132), (80, 137), (71, 137), (73, 132),
                 (74, 124), (75, 110)]
FAR_HIND_LEG = [(100, 96), (114, 98), (112, 110), (109, 122), (108, 131), (108, 137), (99, 137), (101, 131),
                (102, 122), (102, 110)]
MANE = [(45, 30), (51, 31), (56, 35), (61, 36), (66, 42), (72, 44), (78, 51), (84, 53), (91, 62),
        (82, 64), (72, 58), (62, 50), (55, 44), (49, 37)]
TAIL = [(124, 64), (132, 64), (138, 72), (141, 86), (143, 100), (140, 114), (134, 122), (134, 108),
        (133, 94), (131, 80), (126, 70)]
HOOVES = [[(61, 137), (71, 137), (72, 141), (60, 141)], [(117, 137), (127, 137), (128, 141), (116, 141)]]
FAR_HOOVES = [[(71, 136), (80, 136), (81, 140), (70, 140)], [(99, 136), (108, 136), (109, 140), (98, 140)]]

LANDMARKS = {
    "head": [(44, 42), (48, 52), (52, 57), (32, 64), (36, 53), (41, 62)],
    "neck": [(60, 57), (66, 72), (63, 84), (71, 62)],
    "body": [(70, 72), (68, 88), (84, 68), (96, 80), (98, 95), (84, 94), (118, 72), (124, 86), (112, 92)],
    "front": [(68, 101), (67, 113), (66, 126)],
    "hind": [(125, 95), (122, 108), (123, 124)],
    "far_front": [(79, 104), (77, 120)],
    "far_hind": [(107, 104), (105, 120)],
    "mane": [(60, 42), (74, 52)],
    "tail": [(136, 84), (138, 104)],
}

# The outline above is drawn with the head at the left edge; this moves the
# whole horse so the eye stays clear of the tile numbers.
SHIFT = (4, 6)


def _moved(poly):
    return [(x + SHIFT[0], y + SHIFT[1]) for x, y in poly]


HEAD, NEAR_EAR, FAR_EAR, NECK, BODY, FRONT_LEG, HIND_LEG, MANE, TAIL = map(
    _moved, (HEAD, NEAR_EAR, FAR_EAR, NECK, BODY, FRONT_LEG, HIND_LEG, MANE, TAIL))
FAR_FRONT_LEG, FAR_HIND_LEG = _moved(FAR_FRONT_LEG), _moved(FAR_HIND_LEG)
HOOVES, FAR_HOOVES = [_moved(h) for h in HOOVES], [_moved(h) for h in FAR_HOOVES]
LANDMARKS = {k: _moved(v) for k, v in LANDMARKS.items()}

# Light from the upper left and in front (x right, y down, z out of the picture).
LIGHT = np.array([-0.55, -0.7, 0.55]) / np.linalg.norm([-0.55, -0.7, 0.55])

# A short ramp per material, darkest first, and the lambert values between them.
RAMPS = {
    "coat": ([PINK_DARK, PINK_DEEP, PINK, PINK_PALE], [0.2, 0.45, 0.72]),
    "mane": ([GREEN_DARK, TEAL, MINT], [0.3, 0.7]),
    "grass": ([GRASS_D, GRASS_M, GRASS_L], [0.5, 0.8]),
}


def near_number(x, y):
    """True inside (or just round) the corner where a tile's number is printed."""
    lx, ly = x % 40, y % 40
    return 1 <= lx <= 23 and 1 <= ly <= 15


def tone(material, lam, x, y):
    """The ramp colour for a facet lit by `lam`; never the darkest one under a number."""
    colours, steps = RAMPS[material]
    k = sum(lam > t for t in steps)
    if near_number(x, y):
        k = max(k, 1)
    return colours[k]


def edge_distance(poly, x, y):
    best = 1e9
    m = len(poly)
    for i in range(m):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % m]
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy + 1e-9)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best


def facet_light(tri, heights):
    """Lambert term of a flat facet through three (x, y) points at the given heights."""
    p = [np.array([x, y, h]) for (x, y), h in zip(tri, heights)]
    n = np.cross(p[1] - p[0], p[2] - p[0])
    if n[2] < 0:
        n = -n
    n = n / (np.linalg.norm(n) + 1e-9)
    return float(n @ LIGHT)


def facets(poly, inner, step, radius, material, shade=0.0):
    """Faceted part at 4x in indices (255 outside): the outline and inner points
    triangulated, each vertex raised like a rounded body of the given radius,
    and each facet lit as the plane it is."""
    pts = thin(resample(poly, step), 2.5) + list(inner)
    heights = [radius * 0.9 * math.sqrt(min(edge_distance(poly, x, y) / radius, 1.0)) for x, y in pts]
    layer = Image.new("L", (N * S, N * S), 255)
    d = ImageDraw.Draw(layer)
    for t in delaunay(pts):
        tri = [pts[i] for i in t]
        cx = sum(p[0] for p in tri) / 3
        cy = sum(p[1] for p in tri) / 3
        if not inside(poly, cx, cy):
            continue
        lam = facet_light(tri, [heights[i] for i in t]) + shade
        d.polygon([(x * S, y * S) for x, y in tri], fill=tone(material, lam, cx, cy))
    arr = np.asarray(layer).copy()
    arr[~mask_of([poly], N * S)] = 255
    return arr


def inside(poly, x, y):
    c = False
    m = len(poly)
    for i in range(m):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % m]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            c = not c
    return c


def horse_layers():
    """The horse's parts, back to front, as 4x index layers."""
    return [
        facets(FAR_HIND_LEG, LANDMARKS["far_hind"], 9, 4, "coat", -0.22),
        facets(FAR_FRONT_LEG, LANDMARKS["far_front"], 9, 4, "coat", -0.22),
        facets(TAIL, LANDMARKS["tail"], 10, 4, "mane"),
        facets(BODY, LANDMARKS["body"], 12, 20, "coat"),
        facets(HIND_LEG, LANDMARKS["hind"], 9, 5, "coat"),
        facets(FRONT_LEG, LANDMARKS["front"], 9, 5, "coat"),
        facets(NECK, LANDMARKS["neck"], 10, 11, "coat"),
        facets(FAR_EAR, [], 6, 2, "coat", -0.15),
        facets(HEAD, LANDMARKS["head"], 8, 9, "coat"),
        facets(NEAR_EAR, [], 6, 2, "coat"),
        facets(MANE, LANDMARKS["mane"], 9, 4, "mane"),
    ]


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
    ground = [2.6 * math.sin(x / 11 + 1.4 * math.sin(y / 6)) + 1.8 * math.cos(y / 4.5 + x / 23) for x, y in pts]
    layer = Image.new("L", (N * S, N * S), 255)
    d = ImageDraw.Draw(layer)
    for t in delaunay(pts):
        tri = [pts[i] for i in t]
        cx = sum(p[0] for p in tri) / 3
        cy = sum(p[1] for p in tri) / 3
        # Rolling ground: each facet lit as the plane through its corners, the
        # far meadow a little lighter in the haze.
        lam = facet_light(tri, [ground[i] for i in t]) + 0.25 * (1 - (cy - top) / 64)
        if near_number(cx, cy):
            lam = max(lam, 0.55)
        d.polygon([(x * S, y * S) for x, y in tri], fill=tone("grass", lam, cx, cy))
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
    for layer in horse_layers():
        over(layer)

    img = Image.fromarray(labels, "L")
    d = ImageDraw.Draw(img)
    # A deeper pink edge parts the pale head and ears from the pale sky.
    for part in (FAR_EAR, NEAR_EAR, HEAD):
        pts = [(x * S, y * S) for x, y in part]
        d.line(pts + pts[:1], fill=PINK_DEEP, width=int(0.9 * S), joint="curve")
    for h in FAR_HOOVES:
        d.polygon([(x * S, y * S) for x, y in h], fill=INK)
    for h in HOOVES:
        d.polygon([(x * S, y * S) for x, y in h], fill=INK)
    # The eye back on the head under the forehead (below tile 6's number), a
    # long face down to the nostril and the mouth: a horse's head, not a dog's.
    ex, ey = 44.5 + SHIFT[0], 47.5 + SHIFT[1]
    d.ellipse((ex * S, ey * S, (ex + 3.2) * S, (ey + 3.2) * S), fill=INK)
    nx, ny = 27.5 + SHIFT[0], 62.5 + SHIFT[1]
    d.ellipse((nx * S, ny * S, (nx + 2.6) * S, (ny + 3.2) * S), fill=PINK_DARK)
    mx, my = 26.5 + SHIFT[0], 69 + SHIFT[1]
    d.line([(mx * S, my * S), ((mx + 6) * S, (my + 0.8) * S)], fill=PINK_DARK, width=int(0.9 * S))
    draw_flower(d, 13, 144, 0.8)
    draw_flower(d, 146, 143, -0.8)
    labels = np.asarray(img)
    return shrink(labels), PALETTE


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level4.png", indices, palette)
