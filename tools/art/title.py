"""Title picture: a scrambled sliding-tile board seen in perspective.

A 4 x 4 tray of yellow-orange numbered tiles lies on a table and is seen from
the front and above. Everything is built as a tiny 3D scene (tray rim, tile
blocks with chamfered edges) projected through a pinhole camera and painted
back to front at 4x size; each tile's top face is a flat texture (shading and
the numeral, drawn with thick strokes) warped onto the projected face. The
result is shrunk by box averaging and mapped onto a hand-chosen palette of
whites, greys, browns and yellow/orange shades without dithering; the small
numerals of the two back rows are set without antialiasing, so they stay
sharp, and no pixel is left unlike all of its neighbours.

Run from the repository root: /usr/bin/python3 tools/art/title.py
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

W, H = 220, 132
S = 4  # drawing scale
TEX = 320  # texture size of one tile face

# Board layout, back row first; 0 is the empty slot.
LAYOUT = [
    [2, 8, 13, 6],
    [12, 0, 3, 10],
    [9, 4, 7, 15],
    [1, 5, 14, 11],
]

PALETTE = [
    0xFFFF,  # 0 white: background and the empty slot
    artlib.to565((222, 220, 216)),  # 1 pale grey (shadow edge)
    artlib.to565((178, 172, 166)),  # 2 grey (shadow)
    artlib.to565((58, 44, 36)),  # 3 near-black brown (numerals, outline)
    artlib.to565((104, 70, 48)),  # 4 dark brown (numeral edge)
    artlib.to565((150, 92, 44)),  # 5 brown (tray)
    artlib.to565((112, 66, 32)),  # 6 deep brown (tray front)
    artlib.to565((255, 246, 200)),  # 7 cream (highlights)
    artlib.to565((255, 228, 128)),  # 8 pale yellow
    artlib.to565((255, 206, 72)),  # 9 yellow
    artlib.to565((246, 178, 44)),  # 10 yellow-orange
    artlib.to565((226, 140, 30)),  # 11 orange
    artlib.to565((186, 100, 26)),  # 12 dark orange
    artlib.to565((190, 130, 70)),  # 13 light brown (tray top)
    artlib.to565((134, 120, 110)),  # 14 grey-brown
    artlib.to565((214, 174, 130)),  # 15 tan (tray highlights)
]


# ---------------------------------------------------------------- camera

class Camera:
    def __init__(self, eye, target, focal):
        self.eye = np.array(eye, float)
        f = np.array(target, float) - self.eye
        self.fwd = f / np.linalg.norm(f)
        # x right, y up, z away from the viewer.
        r = np.cross([0.0, 1.0, 0.0], self.fwd)
        self.right = r / np.linalg.norm(r)
        self.up = np.cross(self.fwd, self.right)
        self.focal = focal
        self.scale, self.ox, self.oy = 1.0, 0.0, 0.0

    def raw(self, p):
        d = np.array(p, float) - self.eye
        z = d @ self.fwd
        return self.focal * (d @ self.right) / z, -self.focal * (d @ self.up) / z

    def __call__(self, p):
        x, y = self.raw(p)
        return (x * self.scale + self.ox, y * self.scale + self.oy)

    def fit(self, points, box):
        xs, ys = zip(*(self.raw(p) for p in points))
        x0, y0, x1, y1 = box
        self.scale = min((x1 - x0) / (max(xs) - min(xs)), (y1 - y0) / (max(ys) - min(ys)))
        self.ox = (x0 + x1) / 2 - (max(xs) + min(xs)) / 2 * self.scale
        self.oy = (y0 + y1) / 2 - (max(ys) + min(ys)) / 2 * self.scale

    def facing(self, point, normal):
        return np.dot(self.eye - np.array(point, float), normal) > 0


# ---------------------------------------------------------------- shading

LIGHT = np.array([-0.3, 0.9, 0.35])
LIGHT = LIGHT / np.linalg.norm(LIGHT)

TILE_RAMP = [
    (0.00, (120, 62, 22)),
    (0.30, (186, 100, 26)),
    (0.52, (228, 142, 30)),
    (0.72, (248, 182, 46)),
    (0.88, (255, 210, 76)),
    (1.00, (255, 232, 140)),
]


def ramp(t, stops=TILE_RAMP):
    t = min(1.0, max(0.0, t))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            a = (t - t0) / (t1 - t0)
            return tuple(int(round(c0[i] + (c1[i] - c0[i]) * a)) for i in range(3))
    return stops[-1][1]


def lambert(normal):
    n = np.array(normal, float)
    n = n / np.linalg.norm(n)
    return 0.25 + 0.75 * max(0.0, float(n @ LIGHT))


# ---------------------------------------------------------------- numerals

def arc(cx, cy, rx, ry, a0, a1, n=24):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def flip(strokes):
    return [[(10 - x, 16 - y) for x, y in s] for s in strokes]


# Each digit is a list of stroke centre lines in a 10 x 16 box (y down).
SIX = [arc(5.7, 10.2, 4.3, 8.4, 292, 180) + arc(5.0, 11.3, 3.6, 3.6, 180, 540, 40)[1:]]
DIGITS = {
    "0": [arc(5, 8, 3.7, 6.4, 0, 360, 48)],
    "1": [[(2.4, 4.6), (5.8, 1.4), (5.8, 14.8)]],
    "2": [arc(5, 5.0, 3.6, 3.5, 200, 395) + [(1.5, 14.8), (8.9, 14.8)]],
    "3": [arc(5, 4.6, 3.4, 3.2, 205, 450), arc(5, 11.2, 3.8, 3.6, 270, 515)],
    "4": [[(7.2, 14.8), (7.2, 1.3), (1.3, 10.8), (9.2, 10.8)]],
    "5": [[(8.6, 1.4), (2.8, 1.4), (2.2, 7.8)] + arc(5.0, 10.9, 3.8, 3.7, 226, 510)[1:]],
    "6": SIX,
    "7": [[(1.4, 1.4), (8.8, 1.4), (3.8, 14.8)]],
    "8": [arc(5, 4.6, 3.1, 3.1, 0, 360, 40), arc(5, 11.3, 3.7, 3.5, 0, 360, 40)],
    "9": flip(SIX),
}
ADVANCE = {"1": 7.0}
STROKE = 2.8


def draw_number(draw, text, box, colour):
    """Draw `text` with the stroke digits, centred in box (x0, y0, x1, y1)."""
    widths = [ADVANCE.get(c, 10.0) for c in text]
    total = sum(widths) + 0.8 * (len(text) - 1)
    bx0, by0, bx1, by1 = box
    k = min((bx1 - bx0) / (total + STROKE), (by1 - by0) / (16 + STROKE))
    x = (bx0 + bx1) / 2 - total * k / 2
    y = (by0 + by1) / 2 - 8 * k
    lw = STROKE * k
    for c, adv in zip(text, widths):
        shift = (adv - 10.0) / 2
        for s in DIGITS[c]:
            pts = [(x + (px + shift) * k, y + py * k) for px, py in s]
            draw.line(pts, fill=colour, width=int(round(lw)), joint="curve")
            r = lw / 2
            for px, py in (pts[0], pts[-1]):
                draw.ellipse((px - r, py - r, px + r, py + r), fill=colour)
        x += (adv + 0.8) * k


# The glint's path on a face, in face units (0..1 across, 0..1 from the back).
GLINT = [(0.09, 0.42), (0.09, 0.16), (0.13, 0.10), (0.40, 0.09)]


def face_texture(n, numeral=True):
    """RGB texture of one tile's top face: shaded plate with its numeral
    (without it if numeral is False)."""
    base = np.array(ramp(lambert((0, 1, 0))), float)
    yy, xx = np.mgrid[0:TEX, 0:TEX] / (TEX - 1)
    # Light falls from the back left, so the face brightens that way.
    shade = 1.0 + 0.10 * (1 - yy) * 0.7 + 0.06 * (1 - xx) - 0.05
    rgb = np.clip(base[None, None, :] * shade[:, :, None], 0, 255)
    img = Image.fromarray(rgb.astype(np.uint8), "RGB")
    d = ImageDraw.Draw(img)
    # A glossy glint in the back-left corner, where the light comes from.
    d.line([(TEX * u, TEX * v) for u, v in GLINT], fill=(255, 246, 200), width=int(TEX * 0.045), joint="curve")
    if numeral:
        draw_number(d, str(n), NUMERAL_BOX, (70, 44, 30))
    return img


NUMERAL_BOX = (TEX * 0.16, TEX * 0.14, TEX * 0.84, TEX * 0.86)

# Rows whose numerals are so small that antialiasing would blur them: there
# each pixel is numeral or face, whichever covers more of it (a little less
# than half is enough, so thin strokes stay whole).
CRISP_ROWS = (0, 1)
CRISP_COVER = 0.5


# ---------------------------------------------------------------- geometry

def perspective_coeffs(dst, src):
    """Coefficients for Image.transform: maps output points dst to input src."""
    a = []
    b = []
    for (x, y), (u, v) in zip(dst, src):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        b += [u, v]
    return np.linalg.solve(np.array(a, float), np.array(b, float)).tolist()


def rounded_outline(x0, z0, x1, z1, r, n=5):
    """Rounded rectangle in the board plane, counter-clockwise seen from above."""
    pts = []
    corners = [(x1 - r, z0 + r, -90), (x1 - r, z1 - r, 0), (x0 + r, z1 - r, 90), (x0 + r, z0 + r, 180)]
    for cx, cz, a in corners:
        for i in range(n + 1):
            t = math.radians(a + 90 * i / n)
            pts.append((cx + r * math.cos(t), cz + r * math.sin(t)))
    return pts


def convex_hull(points):
    pts = sorted(set(points))

    def half(seq):
        out = []
        for p in seq:
            while len(out) >= 2 and ((out[-1][0] - out[-2][0]) * (p[1] - out[-2][1])
                                     - (out[-1][1] - out[-2][1]) * (p[0] - out[-2][0])) <= 0:
                out.pop()
            out.append(p)
        return out

    lower, upper = half(pts), half(reversed(pts))
    return lower[:-1] + upper[:-1]


def make():
    big = Image.new("RGB", (W * S, H * S), (255, 255, 255))
    draw = ImageDraw.Draw(big)
    cam = Camera(eye=(0.0, 5.6, -5.0), target=(0, 0, 1.75), focal=1.0)

    rim, floor_y, table_y = 0.26, 0.0, -0.14
    rim_top = 0.11
    tile_top, chamfer, gap = 0.26, 0.08, 0.015
    ox0, oz0, ox1, oz1 = -2 - rim, -rim, 2 + rim, 4 + rim
    corners = [(ox0, table_y, oz0), (ox1, table_y, oz0), (ox1, rim_top, oz1), (ox0, rim_top, oz1),
               (ox0, rim_top, oz0), (ox1, rim_top, oz0)]
    cam.fit(corners, (12 * S, 3 * S, (W - 12) * S, (H - 8) * S))

    def poly(points3, fill):
        draw.polygon([cam(p) for p in points3], fill=fill)

    # Soft shadow of the tray on the table, thrown towards the front right.
    sh = Image.new("L", big.size, 0)
    ImageDraw.Draw(sh).polygon([cam((x + 0.22, table_y, z - 0.28)) for x, z in
                                [(ox0, oz0), (ox1, oz0), (ox1, oz1), (ox0, oz1)]], fill=255)
    sh = sh.filter(ImageFilter.GaussianBlur(5 * S))
    sha = np.asarray(sh, float)[:, :, None] / 255.0
    arr = np.asarray(big, float) * (1 - 0.38 * sha) + np.array([150, 140, 130]) * 0.38 * sha
    big = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(big)

    tray_top = (190, 130, 70)
    tray_front = (112, 66, 32)
    tray_inner = (150, 92, 44)
    # Rim top as a whole, the floor over it, then the inner walls seen from here.
    poly([(ox0, rim_top, oz0), (ox1, rim_top, oz0), (ox1, rim_top, oz1), (ox0, rim_top, oz1)], tray_top)
    poly([(-2, floor_y, 0), (2, floor_y, 0), (2, floor_y, 4), (-2, floor_y, 4)], (255, 255, 255))
    poly([(-2, floor_y, 4), (2, floor_y, 4), (2, rim_top, 4), (-2, rim_top, 4)], tray_inner)
    poly([(-2, floor_y, 0), (-2, floor_y, 4), (-2, rim_top, 4), (-2, rim_top, 0)], (132, 80, 38))
    poly([(2, floor_y, 0), (2, floor_y, 4), (2, rim_top, 4), (2, rim_top, 0)], (132, 80, 38))

    # For the crisp rows: the numerals' coverage and the faces without them.
    cover = Image.new("L", big.size, 0)
    plain = Image.new("RGB", big.size, (0, 0, 0))
    # Tiles, back row first, and inside a row from the edges towards the eye.
    order = []
    for row in range(4):
        for col in range(4):
            cx = -2 + col + 0.5
            order.append((row, abs(cx - cam.eye[0]), col))
    order.sort(key=lambda t: (t[0], -t[1]))
    for row, _, col in order:
        n = LAYOUT[row][col]
        if n == 0:
            continue
        x0, x1 = -2 + col + gap, -2 + col + 1 - gap
        z1, z0 = 4 - row - gap, 4 - row - 1 + gap  # z1 is the back edge
        outer = rounded_outline(x0, z0, x1, z1, 0.13)
        inner = rounded_outline(x0 + chamfer, z0 + chamfer, x1 - chamfer, z1 - chamfer, 0.08)
        faces = []
        m = len(outer)
        for i in range(m):
            (ax, az), (bx, bz) = outer[i], outer[(i + 1) % m]
            # Outward normal of this edge (outline runs counter-clockwise from above).
            nx, nz = (bz - az), -(bx - ax)
            ln = math.hypot(nx, nz)
            nx, nz = nx / ln, nz / ln
            mid = ((ax + bx) / 2, tile_top / 2, (az + bz) / 2)
            if not cam.facing(mid, (nx, 0, nz)):
                continue
            c = ramp(lambert((nx, 0, nz)) * 0.8)
            faces.append([(ax, floor_y, az), (bx, floor_y, bz),
                          (bx, tile_top - chamfer, bz), (ax, tile_top - chamfer, az)])
            faces[-1] = (faces[-1], c)
            (ix, iz), (jx, jz) = inner[i], inner[(i + 1) % m]
            cc = ramp(lambert((nx, 1.1, nz)) * 0.97)
            faces.append(([(ax, tile_top - chamfer, az), (bx, tile_top - chamfer, bz),
                           (jx, tile_top, jz), (ix, tile_top, iz)], cc))
        # Chamfers facing away are hidden by the face, but draw the back ones too
        # so the top outline stays closed.
        for i in range(m):
            (ax, az), (bx, bz) = outer[i], outer[(i + 1) % m]
            nx, nz = (bz - az), -(bx - ax)
            ln = math.hypot(nx, nz)
            nx, nz = nx / ln, nz / ln
            if cam.facing(((ax + bx) / 2, tile_top / 2, (az + bz) / 2), (nx, 0, nz)):
                continue
            (ix, iz), (jx, jz) = inner[i], inner[(i + 1) % m]
            cc = ramp(lambert((nx, 1.1, nz)) * 1.0)
            poly([(ax, tile_top - chamfer, az), (bx, tile_top - chamfer, bz),
                  (jx, tile_top, jz), (ix, tile_top, iz)], cc)
        for pts, c in faces:
            poly(pts, c)
        # Top face: texture warped onto the inner rectangle.
        tex = face_texture(n)
        q = [(x0 + chamfer, tile_top, z1 - chamfer), (x1 - chamfer, tile_top, z1 - chamfer),
             (x1 - chamfer, tile_top, z0 + chamfer), (x0 + chamfer, tile_top, z0 + chamfer)]
        dst = [cam(p) for p in q]
        src = [(0, 0), (TEX, 0), (TEX, TEX), (0, TEX)]
        coeffs = perspective_coeffs(dst, src)
        warped = tex.transform(big.size, Image.PERSPECTIVE, coeffs, Image.BICUBIC)
        mask = Image.new("L", big.size, 0)
        ImageDraw.Draw(mask).polygon([cam((x, tile_top, z)) for x, z in inner], fill=255)
        big.paste(warped, (0, 0), mask)
        draw = ImageDraw.Draw(big)
        if row in CRISP_ROWS:
            ink = Image.new("L", (TEX, TEX), 0)
            draw_number(ImageDraw.Draw(ink), str(n), NUMERAL_BOX, 255)
            cover.paste(ink.transform(big.size, Image.PERSPECTIVE, coeffs, Image.BILINEAR), (0, 0), mask)
            plain.paste(face_texture(n, numeral=False).transform(big.size, Image.PERSPECTIVE, coeffs,
                                                                  Image.BICUBIC), (0, 0), mask)
        # A dark outline round the block's silhouette keeps the tiles apart.
        hull = convex_hull([cam((x, y, z)) for x, z in outer for y in (floor_y, tile_top - chamfer)]
                           + [cam((x, tile_top, z)) for x, z in inner])
        draw.line(hull + [hull[0]], fill=(96, 52, 24), width=int(1.25 * S), joint="curve")

    # Front rim last: it hides the foot of the front row.
    poly([(ox0, rim_top, oz0), (ox1, rim_top, oz0), (2, rim_top, 0), (-2, rim_top, 0)], tray_top)
    poly([(ox0, table_y, oz0), (ox1, table_y, oz0), (ox1, rim_top, oz0), (ox0, rim_top, oz0)], tray_front)
    draw.line([cam((ox0, rim_top, oz0)), cam((ox1, rim_top, oz0))], fill=(214, 174, 130), width=2 * S)
    # Outline round the whole tray.
    outline = [cam(p) for p in [(ox0, table_y, oz0), (ox1, table_y, oz0), (ox1, rim_top, oz0),
                                (ox1, rim_top, oz1), (ox0, rim_top, oz1), (ox0, rim_top, oz0)]]
    draw.line(outline + [outline[0]], fill=(70, 46, 30), width=int(1.2 * S), joint="curve")

    rgb = artlib.downsample(np.asarray(big, np.float32), S)
    idx = artlib.quantize(rgb, PALETTE, dither=0)
    cov = artlib.downsample(np.asarray(cover, np.float32)[:, :, None], S)[:, :, 0] / 255
    face = artlib.quantize(artlib.downsample(np.asarray(plain, np.float32), S), PALETTE, dither=0)
    touched = cov > 0.02
    idx[touched] = np.where(cov[touched] >= CRISP_COVER, 3, face[touched])
    # A pixel unlike all around it (a step of a slanted edge in a tone between
    # two, a dot in the column between two tiles) is noise at this size.
    idx = artlib.despeckle(idx)

    # On the two tiles by the empty slot the glint along the face's back-left
    # edge falls between pixel rows and columns and breaks into dashes; there
    # it is set again at 1x as one solid run of cream.
    for n in (8, 4):
        row = next(r for r in range(4) if n in LAYOUT[r])
        col = LAYOUT[row].index(n)
        fx0, fx1 = -2 + col + gap + chamfer, -2 + col + 1 - gap - chamfer
        fz1, fz0 = 4 - row - gap - chamfer, 4 - row - 1 + gap + chamfer

        def on_face(u, v):
            return cam((fx0 + u * (fx1 - fx0), tile_top, fz1 - v * (fz1 - fz0)))

        for (u0, v0), (u1, v1) in zip(GLINT, GLINT[1:]):
            for px, py in pixel_run(on_face(u0, v0), on_face(u1, v1)):
                idx[py, px] = 7
        # The lit left chamfer meets the face in a column that alternates
        # between the chamfer's light and the tray's brown. Which column that
        # is depends on where the edge falls in its pixels, so it is the one
        # next to the projected edge that holds the brown dots: it becomes one
        # pale run.
        run = pixel_run(on_face(0, 0.12), on_face(0, 0.88))
        dots = [dx for dx in (-1, 0, 1, 2) for px, py in run if idx[py, px + dx] == 13]
        dx = max((-1, 0, 1, 2), key=lambda d: (dots.count(d), -abs(d - 1)))
        for px, py in run:
            idx[py, px + dx] = 8
    return idx, PALETTE


def pixel_run(a, b):
    """The 1x pixels of a straight run between two points given at the drawing scale."""
    (ax, ay), (bx, by) = ((math.floor(x / S), math.floor(y / S)) for x, y in (a, b))
    steps = max(abs(bx - ax), abs(by - ay), 1)
    return sorted({(int(round(ax + (bx - ax) * k / steps)), int(round(ay + (by - ay) * k / steps)))
                   for k in range(steps + 1)})


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/title.png", indices, palette)
