"""Level 1 picture: a black puppy sitting on a sunny lawn, on a red collar and lead.

Rendered like a photograph: the scene is drawn at 4x (640 x 640) with noise
textures, shaded ellipsoid body parts and a blurred, sunlit background for
depth, then averaged down to 160 x 160 and reduced to the hand-picked 16
colours with a light, capped dither. The numbers are near-black, so the
puppy is drawn large in a frame of its own and then set, smaller, where its
black coat keeps off the tiles' top-left corners: the head between the first
and the second row of numbers, only the narrow neck and collar through the
second, the body above the third and the paws in the grass.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
from noise import fbm  # noqa: E402

S = 4            # drawing scale
N = 160 * S      # drawing size

# Where the puppy, drawn with its head top at (80, 35), lands in the picture.
PUP_SCALE = 0.7
PUP_X, PUP_TOP = 72.5, 46.0


def placed(x, y):
    """A point of the puppy's own frame in picture coordinates."""
    return PUP_X + (x - 80) * PUP_SCALE, PUP_TOP + (y - 35) * PUP_SCALE

# The free entries are chosen by hand, as RGB, and snapped to RGB565 words.
PALETTE = [
    0x4B26,                        # 0 olive green (grass, and the cleared screen)
    artlib.to565((41, 64, 24)),    # 1 dark grass
    artlib.to565((114, 146, 66)),  # 2 mid grass
    artlib.to565((158, 184, 86)),  # 3 light grass, far hedge
    artlib.to565((204, 208, 146)), # 4 sunlit yellow-green
    artlib.to565((240, 236, 182)), # 5 pale sunlit background
    artlib.to565((8, 8, 10)),      # 6 deepest fur black
    0x18E4,                        # 7 near-black grey (tile numbers)
    artlib.to565((40, 44, 56)),    # 8 fur blue-grey
    artlib.to565((76, 84, 104)),   # 9 fur highlight, nose shine
    artlib.to565((224, 224, 164)), # 10 light between sun and pale
    artlib.to565((246, 246, 242)), # 11 catchlight white
    artlib.to565((224, 44, 48)),   # 12 collar red
    artlib.to565((106, 10, 16)),   # 13 dark red
    artlib.to565((236, 118, 160)), # 14 tongue pink
    artlib.to565((84, 42, 30)),    # 15 eye brown
]




def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def blend(img, colour, alpha):
    """Paint `colour` (a (3,) or (H, W, 3) array) over img with per-pixel alpha."""
    a = alpha[:, :, None]
    img *= (1 - a)
    img += a * colour


class Scene:
    def __init__(self):
        self.rs = np.random.RandomState(1)
        yy, xx = np.mgrid[0:N, 0:N].astype(np.float32)
        # Work in final-picture units so the layout reads like the 160 x 160 picture.
        self.y = (yy + 0.5) / S
        self.x = (xx + 0.5) / S
        self.light = np.array([-0.45, -0.65, 0.62], np.float32)
        self.light /= np.linalg.norm(self.light)
        self.fur_streak = fbm(self.rs, N, N, 10, 3, aspect=4.0)  # fine across, long down
        self.fur_soft = fbm(self.rs, N, N, 6, 3)

    def ellipse(self, cx, cy, rx, ry, rot=0.0, ragged=0.0):
        """(distance 0..1 at the rim, normal x, y, z) of a rotated ellipsoid bump."""
        c, s = np.cos(rot), np.sin(rot)
        dx, dy = self.x - cx, self.y - cy
        u = (c * dx + s * dy) / rx
        v = (-s * dx + c * dy) / ry
        d = np.sqrt(u * u + v * v)
        if ragged:
            d = d + ragged * (self.fur_streak - 0.5)
        nz = np.sqrt(np.clip(1 - u * u - v * v, 0, 1))
        # Back into picture axes so the light direction stays fixed.
        nx = c * u - s * v
        ny = s * u + c * v
        return d, nx, ny, nz

    def fur(self, img, part, sheen=1.0, lift=0.0):
        """Paint a black-fur ellipsoid part: dark body, blue-grey sheen where lit."""
        d, nx, ny, nz = part
        alpha = smoothstep(1.0, 0.97, d)
        n = np.stack([nx, ny, nz + 0.35], -1)
        n /= np.linalg.norm(n, axis=-1, keepdims=True) + 1e-6
        lam = np.clip((n * self.light).sum(-1), 0, 1)
        streak = self.fur_streak * 0.7 + self.fur_soft * 0.3
        t = np.clip(lam ** 2.3 * sheen * 0.95 * (0.35 + 1.3 * streak) + lift, 0, 1)
        dark = np.array([8, 9, 12], np.float32)
        mid = np.array([46, 50, 64], np.float32)
        hi = np.array([100, 110, 130], np.float32)
        col = dark + (mid - dark) * np.clip(t * 1.6, 0, 1)[:, :, None]
        col = col + (hi - mid) * np.clip(t * 1.6 - 1.0, 0, 1)[:, :, None]
        # Rim darkening gives each part a crease where it overlaps the one behind.
        rim = smoothstep(0.75, 1.0, d)[:, :, None]
        col = col * (1 - 0.45 * rim)
        blend(img, col, alpha)
        return alpha


def background(sc):
    """Sunny garden, out of focus at the top, lawn coming towards the viewer below."""
    rs = sc.rs
    y = sc.y
    img = np.zeros((N, N, 3), np.float32)
    # Far garden: warm pale light with soft foliage blobs, all blurred.
    far_top = np.array([238, 234, 180], np.float32)
    far_low = np.array([196, 214, 120], np.float32)
    t = smoothstep(0, 60, y)[:, :, None]
    img[:] = far_top * (1 - t) + far_low * t
    foliage = fbm(rs, N, N, 3, 4)
    leaf = np.array([150, 182, 86], np.float32)
    a = smoothstep(0.52, 0.75, foliage) * 0.55 * (1 - smoothstep(40, 58, y))
    blend(img, leaf, a)
    # A far hedge and tree line, thrown out of focus: its ragged top gives each
    # of the upper tiles its own shape without darkening the number corners.
    ridge = fbm(rs, 1, N, 3, 4)[0] * 0.7 + fbm(rs, 1, N, 10, 2)[0] * 0.3
    top = 14 + 22 * (1 - ridge)
    hedge = smoothstep(top - 3, top + 5, y) * (1 - smoothstep(40, 56, y) * 0.3)
    hedge_col = np.array([158, 184, 86], np.float32) * (0.96 + 0.08 * foliage[:, :, None])
    blend(img, hedge_col, hedge * 0.9)
    # Bokeh: soft light discs in the blurred distance.
    bokeh = Image.new("L", (N, N), 0)
    bd = ImageDraw.Draw(bokeh)
    for _ in range(46):
        bx, by = rs.uniform(0, 160), rs.uniform(0, 50)
        r = rs.uniform(3, 9)
        bd.ellipse([(bx - r) * S, (by - r) * S, (bx + r) * S, (by + r) * S], fill=int(rs.uniform(60, 150)))
    bokeh = np.asarray(bokeh.filter(ImageFilter.GaussianBlur(6)), np.float32) / 255
    blend(img, np.array([244, 240, 190], np.float32), bokeh)

    # Lawn: a blurred band where it meets the garden, sharp blades nearer by.
    horizon = 50.0
    lawn_far = np.array([170, 196, 92], np.float32)
    lawn_near = np.array([96, 128, 52], np.float32)
    t = smoothstep(horizon, 160, y)[:, :, None]
    lawn = lawn_far * (1 - t) + lawn_near * t
    lawn *= (0.85 + 0.3 * fbm(rs, N, N, 8, 4))[:, :, None]
    a = smoothstep(horizon - 4, horizon + 6, y + 4 * (foliage - 0.5))
    blend(img, lawn, a)

    blades = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    dr = ImageDraw.Draw(blades)
    for _ in range(9000):
        by = horizon + (160 - horizon) * rs.rand() ** 0.8
        bx = rs.uniform(-5, 165)
        depth = (by - horizon) / (160 - horizon)
        length = (1.5 + 9 * depth) * rs.uniform(0.6, 1.4)
        lean = rs.uniform(-0.5, 0.5) * length
        w = max(1, int((0.4 + 1.6 * depth) * S * rs.uniform(0.7, 1.2)))
        shade = rs.uniform(0.55, 1.25)
        base = np.array([88, 124, 46]) * (1 - depth) + np.array([70, 104, 40]) * depth
        if rs.rand() < 0.25:
            base = np.array([150, 178, 76])  # sunlit tips
        c = tuple(int(min(255, v * shade)) for v in base) + (255,)
        x0, y0 = bx * S, by * S
        x1, y1 = (bx + lean) * S, (by - length) * S
        xm, ym = (bx + lean * 0.4) * S, (by - length * 0.55) * S
        dr.line([(x0, y0), (xm, ym), (x1, y1)], fill=c, width=w)
    bl = np.asarray(blades, np.float32)
    # Blades near the garden line are out of focus: fade them into the lawn.
    fade = smoothstep(horizon, horizon + 25, y)
    blend(img, bl[:, :, :3], bl[:, :, 3] / 255 * (0.35 + 0.65 * fade))
    return img


def dapple(sc, img):
    """Sunlight through leaves: bright patches on the lawn, shade between them.

    The patches are steered onto the tiles' top-left corners so the numbers read.
    """
    y, x = sc.y, sc.x
    n = fbm(sc.rs, N, N, 4, 3)
    sun = smoothstep(0.45, 0.65, n)
    for ty in (40, 80, 120):
        for tx in (0, 40, 80, 120):
            cx, cy = tx + 13, ty + 9
            blob = np.exp(-(((x - cx) / 14) ** 2 + ((y - cy) / 10) ** 2))
            sun = np.maximum(sun, blob)
    lawn = smoothstep(48, 62, y)
    gain = 1 + lawn * (0.55 * sun - 0.22)
    img *= gain[:, :, None]
    warm = np.array([255, 244, 170], np.float32)
    blend(img, warm, lawn * sun * 0.22)


def lead_path():
    """Points along the lead: from the collar ring, sagging over the lawn and
    out of the right edge, below the numbers of the third row."""
    p0 = np.array(placed(84.0, 100.0))
    p1 = np.array([96.0, 122.0])
    p2 = np.array([128.0, 116.0])
    p3 = np.array([166.0, 98.0])
    t = np.linspace(0, 1, 200)[:, None]
    return ((1 - t) ** 3 * p0 + 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3 * p3)


def draw_lead(img):
    pts = lead_path() * S
    layer = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    dr = ImageDraw.Draw(layer)
    seq = [tuple(p) for p in pts]
    dr.line(seq, fill=(96, 14, 18, 255), width=int(3.2 * S), joint="curve")
    dr.line(seq, fill=(222, 44, 48, 255), width=int(2.2 * S), joint="curve")
    hi = [(px - 0.2 * S, py - 0.6 * S) for px, py in seq]
    dr.line(hi, fill=(232, 88, 90, 255), width=int(0.8 * S), joint="curve")
    # A few stitches along the webbing.
    for i in range(8, len(seq) - 4, 12):
        px, py = seq[i]
        dr.ellipse([px - 2, py - 2, px + 2, py + 2], fill=(120, 20, 22, 255))
    lay = np.asarray(layer, np.float32)
    blend(img, lay[:, :, :3], lay[:, :, 3] / 255)


def shadow_under(sc, img):
    """Soft contact shadow of the puppy on the grass."""
    y, x = sc.y, sc.x
    cx, cy = placed(80, 156)
    s = np.exp(-(((x - cx) / 32) ** 2 + ((y - cy) / 6) ** 2))
    img *= (1 - 0.55 * s)[:, :, None]


def grass_over_paws(img):
    """Foreground blades in front of the paws put them in the grass."""
    fg = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    fd = ImageDraw.Draw(fg)
    rs = np.random.RandomState(11)
    x0, _ = placed(30, 0)
    x1, by0 = placed(130, 150)
    for _ in range(420):
        bx = rs.uniform(x0, x1)
        by = rs.uniform(by0 + 4, by0 + 14)
        length = rs.uniform(6, 13)
        lean = rs.uniform(-3, 3)
        c = tuple(int(v * rs.uniform(0.9, 1.45)) for v in (110, 146, 60)) + (255,)
        fd.line([(bx * S, by * S), ((bx + lean * 0.4) * S, (by - length * 0.5) * S),
                 ((bx + lean) * S, (by - length) * S)], fill=c, width=int(rs.uniform(3, 6)))
    fl = np.asarray(fg, np.float32)
    blend(img, fl[:, :, :3], fl[:, :, 3] / 255)


def place_puppy(sc, img):
    """Draw the puppy in its own frame, then set it into the picture.

    It is drawn twice, over black and over white, which gives its colour and
    its coverage; both are then scaled and moved together.
    """
    layers = []
    for ground in (0.0, 255.0):
        own = np.full((N, N, 3), ground, np.float32)
        puppy(sc, own)
        layers.append(own)
    alpha = np.clip(1 - (layers[1] - layers[0]).mean(-1) / 255, 0, 1)
    k = 1 / PUP_SCALE
    x0, y0 = placed(80, 35)
    coeffs = (k, 0, (80 - x0 * k) * S, 0, k, (35 - y0 * k) * S)
    moved = []
    for plane in [layers[0][:, :, c] for c in range(3)] + [alpha * 255]:
        im = Image.fromarray(plane.astype(np.float32), "F")
        moved.append(np.asarray(im.transform((N, N), Image.AFFINE, coeffs, Image.BILINEAR), np.float32))
    a = np.clip(moved[3] / 255, 0, 1)
    img *= (1 - a)[:, :, None]
    img += np.stack(moved[:3], -1)
    return a


def puppy(sc, img):
    # Body, back to front: haunches, chest, front legs, paws.
    for cx in (49, 111):
        sc.fur(img, sc.ellipse(cx, 147, 17, 15, ragged=0.14), sheen=0.8)
    sc.fur(img, sc.ellipse(80, 130, 28, 32, ragged=0.12), sheen=0.9)
    # Shoulders sloping out from under the collar, so that head, neck and
    # body run into each other instead of stacking.
    sc.fur(img, sc.ellipse(80, 110, 22, 15, ragged=0.08), sheen=0.85)
    # Dark gaps between the legs and the haunches.
    for cx, w in ((80, 3.0), (56, 2.4), (104, 2.4)):
        gap = np.exp(-(((sc.x - cx) / w) ** 2)) * smoothstep(126, 136, sc.y)
        img *= (1 - 0.75 * gap)[:, :, None]
    for cx, rot in ((67, 0.06), (93, -0.06)):
        sc.fur(img, sc.ellipse(cx, 136, 9, 20, rot=rot, ragged=0.05), sheen=1.15)
        sc.fur(img, sc.ellipse(cx + (cx - 80) * 0.1, 152, 11.5, 7, ragged=0.05), sheen=1.3)
    # Toe lines on the paws.
    toes = Image.new("L", (N, N), 0)
    td = ImageDraw.Draw(toes)
    for cx in (65.4, 95.4):
        for k in (-3.5, 0, 3.5):
            td.line([((cx + k) * S, 148 * S), ((cx + k * 1.1) * S, 157 * S)], fill=200, width=3)
    blend(img, np.array([4, 4, 6], np.float32), np.asarray(toes, np.float32) / 255)
    # The neck the collar sits on.
    sc.fur(img, sc.ellipse(80, 91, 16, 14, ragged=0.05), sheen=0.7)
    collar(sc, img)

    # Head: skull, cheeks, muzzle, brows; then the ears hang over its sides.
    sc.fur(img, sc.ellipse(80, 60, 27, 25, ragged=0.11), sheen=1.0)
    for cx in (64, 96):
        sc.fur(img, sc.ellipse(cx, 71, 15, 13, ragged=0.05), sheen=0.8)
    for cx in (69, 91):
        sc.fur(img, sc.ellipse(cx, 54, 9, 5.5), sheen=0.8)
    sc.fur(img, sc.ellipse(80, 76, 15.5, 11.5), sheen=1.15, lift=0.04)
    # Stop between the eyes: a soft dark groove down the forehead.
    groove = np.exp(-(((sc.x - 80) / 2.2) ** 2)) * smoothstep(44, 56, sc.y) * (1 - smoothstep(62, 68, sc.y))
    img *= (1 - 0.5 * groove)[:, :, None]
    for side in (-1, 1):
        cx = 80 + side * 25
        sc.fur(img, sc.ellipse(cx, 69, 10, 23, rot=-side * 0.22, ragged=0.14), sheen=0.85)

    eyes(sc, img)
    nose_mouth(sc, img)


def collar(sc, img):
    y, x = sc.y, sc.x
    u = (x - 80) / 17
    centre = 92 + 5 * (1 - u * u)
    inside = smoothstep(1.0, 0.95, np.abs(u))
    band = smoothstep(3.0, 2.6, np.abs(y - centre)) * inside
    t = ((y - centre) / 3.0)
    red = np.array([226, 46, 50], np.float32)
    dark = np.array([92, 12, 16], np.float32)
    shade = np.clip(0.75 - 0.6 * t + 0.25 * (1 - np.abs(u)), 0, 1.2)[:, :, None]
    col = dark + (red - dark) * shade
    blend(img, col, band)
    # Fur spilling over the top edge of the collar.
    over = smoothstep(0.55, 0.7, sc.fur_streak) * smoothstep(3.2, 2.0, np.abs(y - (centre - 2.6))) * inside
    blend(img, np.array([14, 15, 20], np.float32), over * 0.8)
    # The ring the lead clips to.
    d = np.sqrt((x - 84) ** 2 + (y - 99.5) ** 2)
    ring = smoothstep(0.9, 0.5, np.abs(d - 2.4))
    blend(img, np.array([200, 200, 190], np.float32), ring)


def eyes(sc, img):
    y, x = sc.y, sc.x
    for cx in (69, 91):
        cy = 61
        d = np.sqrt(((x - cx) / 4.6) ** 2 + ((y - cy) / 4.2) ** 2)
        # Dark socket, brown iris, black pupil.
        blend(img, np.array([4, 4, 6], np.float32), smoothstep(1.35, 1.15, d))
        iris = np.array([84, 44, 22], np.float32) * (0.6 + 0.5 * (y - cy + 4) / 8)[:, :, None]
        blend(img, iris, smoothstep(1.0, 0.9, d))
        blend(img, np.array([10, 6, 6], np.float32), smoothstep(0.62, 0.52, d))
        # Catchlights: a bright one up-left, a faint one low-right.
        c1 = np.sqrt(((x - (cx - 1.6)) / 1.25) ** 2 + ((y - (cy - 1.6)) / 1.25) ** 2)
        blend(img, np.array([250, 250, 246], np.float32), smoothstep(1.0, 0.7, c1))
        c2 = np.sqrt(((x - (cx + 1.8)) / 0.8) ** 2 + ((y - (cy + 1.8)) / 0.6) ** 2)
        blend(img, np.array([150, 160, 180], np.float32), smoothstep(1.0, 0.6, c2) * 0.8)


def nose_mouth(sc, img):
    y, x = sc.y, sc.x
    # Nose: a rounded wedge, glossy on top.
    u, v = (x - 80) / 6.5, (y - 71) / 4.6
    d = np.sqrt(u * u + (v + 0.25 * u * u) ** 2)
    blend(img, np.array([6, 6, 8], np.float32), smoothstep(1.0, 0.85, d))
    g = np.sqrt(((x - 79) / 2.6) ** 2 + ((y - 69.4) / 1.3) ** 2)
    blend(img, np.array([150, 160, 180], np.float32), smoothstep(1.0, 0.4, g) * 0.85)
    for side in (-1, 1):
        nn = np.sqrt(((x - (80 + side * 2.6)) / 1.3) ** 2 + ((y - 72.2) / 0.9) ** 2)
        blend(img, np.array([0, 0, 0], np.float32), smoothstep(1.0, 0.6, nn))
    # Mouth line and a pink tongue below it.
    mouth = Image.new("L", (N, N), 0)
    md = ImageDraw.Draw(mouth)
    md.line([(80 * S, 75 * S), (80 * S, 79 * S)], fill=255, width=3)
    md.arc([(72 * S), (76 * S), (80 * S), (82 * S)], 20, 160, fill=255, width=3)
    md.arc([(80 * S), (76 * S), (88 * S), (82 * S)], 20, 160, fill=255, width=3)
    blend(img, np.array([2, 2, 3], np.float32), np.asarray(mouth, np.float32) / 255)
    tu, tv = (x - 80) / 4.2, (y - 84.2) / 3.6
    td = np.sqrt(tu * tu + tv * tv)
    tongue = smoothstep(1.0, 0.85, td) * smoothstep(81.4, 82.2, y)
    pink = np.array([236, 118, 140], np.float32) * (1.05 - 0.35 * np.clip((y - 82) / 6, 0, 1))[:, :, None]
    blend(img, pink, tongue)
    crease = np.exp(-(((x - 80) / 0.6) ** 2)) * tongue
    blend(img, np.array([170, 60, 80], np.float32), crease * 0.8)


def render():
    sc = Scene()
    img = background(sc)
    dapple(sc, img)
    shadow_under(sc, img)
    pup = place_puppy(sc, img)
    grass_over_paws(img)
    draw_lead(img)
    return np.clip(img, 0, 255), pup


def box_blur(img, r):
    """Mean over a (2r + 1) square, edges repeated, on an (H, W, C) image."""
    out = img
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        c = np.cumsum(p, axis=axis, dtype=np.float64)
        c = np.concatenate([np.zeros_like(np.take(c, [0], axis=axis)), c], axis=axis)
        n = out.shape[axis]
        out = (np.take(c, np.arange(2 * r + 1, n + 2 * r + 1), axis=axis)
               - np.take(c, np.arange(0, n), axis=axis)) / (2 * r + 1)
    return out.astype(np.float32)


# The far garden above this row is out of focus: quantised without dither
# from a softened copy, so it lies in clean patches of light.
CLEAN_TOP = 54


def make():
    big, pup = render()
    small = artlib.downsample(big, S)
    pup = artlib.downsample(pup[:, :, None], S)[:, :, 0]
    indices = artlib.quantize(small, PALETTE, dither=0.6, cap=14)
    soft = artlib.quantize(box_blur(small, 2), PALETTE)
    rows = np.arange(160)[:, None] * np.ones((1, 160))
    top = (rows < CLEAN_TOP) & (pup < 0.02)
    indices[top] = soft[top]
    indices = artlib.despeckle(indices, top)
    return indices, list(PALETTE)


if __name__ == "__main__":
    idx, pal = make()
    artlib.save_indexed("levels/art/level1.png", idx, pal)
