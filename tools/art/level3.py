"""Level 3 picture: sunset over a reed marsh.

Rendered like a photograph at 4x (640 x 640): an orange sky graded to the
horizon with dark, sun-rimmed clouds made of stretched fractal noise, the sun
half set on the horizon, a pool at the lower left that mirrors the sky with
ripples and a glitter path, and tall reeds and bulrushes in dark silhouette.
It is averaged down to 160 x 160 and reduced to 16 colours with a light,
capped dither. The sky is kept open at the tiles' top-left corners so the dark
tile numbers read over it.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
from noise import fbm  # noqa: E402

S = 4
N = 160 * S
HORIZON = 96.0
SUN_X = 88.0
SUN_R = 12.0
FAR_SHORE = (84, 38, 20)




def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def blend(img, colour, alpha):
    a = alpha[..., None]
    img *= (1 - a)
    img += a * colour


def lerp_stops(t, stops):
    """Colour ramp: t (any shape) through [(t0, rgb), (t1, rgb), ...]."""
    ts = np.array([s[0] for s in stops], np.float32)
    cs = np.array([s[1] for s in stops], np.float32)
    out = np.empty(t.shape + (3,), np.float32)
    for c in range(3):
        out[..., c] = np.interp(t, ts, cs[:, c])
    return out


def corner_calm(y, x):
    """1 at the tiles' number corners, fading out: clouds are thinned there."""
    m = np.zeros_like(y)
    for ty in range(0, 160, 40):
        for tx in range(0, 160, 40):
            m = np.maximum(m, np.exp(-(((x - tx - 12) / 13) ** 2 + ((y - ty - 8) / 8) ** 2)))
    return m


def sky(rs, y, x):
    """The sky over the full height, clouds included, and the sky the pool
    mirrors: the same clouds, thinned where a number of the water's tiles
    falls on their reflection."""
    # Height above the horizon, 0 at the horizon and 1 at the top.
    h = np.clip((HORIZON - y) / HORIZON, -1, 1)
    img = lerp_stops(np.abs(h), [
        (0.0, (252, 196, 96)),
        (0.12, (250, 164, 62)),
        (0.35, (240, 130, 44)),
        (0.7, (222, 102, 44)),
        (1.0, (198, 80, 50)),
    ])
    # Glow around the sun, wider along the horizon.
    dx, dy = x - SUN_X, y - HORIZON
    glow = np.exp(-((dx / 50) ** 2 + (dy / 24) ** 2))
    blend(img, np.array([255, 200, 96], np.float32), glow * 0.6)
    core = np.exp(-((dx / 20) ** 2 + (dy / 14) ** 2))
    blend(img, np.array([255, 222, 140], np.float32), core * 0.6)

    # Clouds: long bands of stretched noise, dark violet-brown, with rims lit
    # from below by the low sun.
    n = fbm(rs, N, N, 8, 4, aspect=0.4)
    hy = HORIZON - np.abs(HORIZON - y)  # mirror: the pool reflects the same clouds
    # Bands of cloud that leave the rows of tile numbers mostly in clear sky.
    band = (0.26 * np.exp(-((hy - 26) / 10) ** 2) + 0.22 * np.exp(-((hy - 66) / 8) ** 2)
            + 0.1 * np.exp(-((hy - 80) / 3) ** 2) - 0.02)
    calm = corner_calm(hy, x)
    # The water row of tiles mirrors the sky at 2 * HORIZON - y.
    calm_water = corner_calm(2 * HORIZON - hy, x) * (y < HORIZON)
    imgs = []
    for dens in (n + band - 0.2 * calm, n + band - 0.2 * calm - 0.45 * calm_water):
        imgs.append(clouds(img.copy(), dens, hy, dx, dy))
    # Thin wisps catching the light near the horizon.
    wisp = fbm(rs, N, N, 12, 3, aspect=0.12)
    wmask = smoothstep(0.62, 0.72, wisp) * np.exp(-((hy - 86) / 5) ** 2)
    for im in imgs:
        blend(im, np.array([255, 200, 110], np.float32), wmask * 0.6)
    return imgs


def clouds(img, dens, hy, dx, dy):
    """Dark cloud bands where the density is high, their undersides lit by the low sun."""
    cover = smoothstep(0.6, 0.66, dens)
    thick = smoothstep(0.63, 0.8, dens)
    # Rim light: where the cloud thins towards the sun (below it), it glows.
    below = np.roll(dens, -3 * S, axis=0)
    rim = np.clip((dens - below) * 18, 0, 1) * smoothstep(0.57, 0.66, dens)
    near_sun = np.clip(np.exp(-((dx / 90) ** 2 + (dy / 80) ** 2)) + 0.35, 0, 1)
    dark = lerp_stops(np.clip(hy / HORIZON, 0, 1), [(0.0, (104, 42, 40)), (0.5, (76, 30, 36)),
                                                    (1.0, (60, 24, 34))])
    mid = np.array([132, 52, 44], np.float32)
    col = mid * (1 - thick[..., None]) + dark * thick[..., None]
    lit = np.array([255, 186, 92], np.float32)
    col = col * (1 - rim[..., None] * (0.4 + 0.6 * near_sun[..., None])) \
        + lit * rim[..., None] * (0.4 + 0.6 * near_sun[..., None])
    blend(img, col, cover * 0.95)
    return img


def sun(img, y, x):
    d = np.sqrt((x - SUN_X) ** 2 + (y - HORIZON) ** 2)
    disc = smoothstep(SUN_R, SUN_R - 0.6, d) * (y < HORIZON + 0.2)
    col = lerp_stops(np.clip(d / SUN_R, 0, 1), [(0.0, (255, 252, 230)), (0.7, (255, 240, 180)),
                                                (1.0, (255, 214, 120))])
    blend(img, col, disc)


def water(rs, img, sky_img, y, x):
    """The pool at the lower left: the mirrored sky, broken by ripples."""
    yy = np.arange(N)
    # Ripples shift each row of the reflection sideways and darken it in bands.
    ripple = fbm(rs, N, N, 40, 3, aspect=0.08)
    shift = ((ripple - 0.5) * 6 * S * (0.3 + (y - HORIZON) / 64)).astype(int)
    src_y = np.clip((2 * HORIZON * S - yy - 1).astype(int), 0, N - 1)
    cols = np.clip(np.arange(N)[None, :] + shift, 0, N - 1)
    refl = sky_img[src_y[:, None], cols]
    depth = np.clip((y - HORIZON) / (160 - HORIZON), 0, 1)
    refl = refl * (0.9 - 0.22 * depth)[..., None]
    # Darker ripple troughs, brighter crests.
    refl *= (0.86 + 0.3 * smoothstep(0.3, 0.7, ripple))[..., None]
    # Around the numbers of the bottom row the water lies smooth and bright.
    blend(refl, sky_img[src_y[:, None], np.arange(N)[None, :]], 0.8 * corner_calm(y, x))
    # Glitter path under the sun: a column of bright broken dashes on the
    # ripple crests, widening towards us.
    width = 5 + 16 * depth
    path = np.exp(-((x - SUN_X) / width) ** 4)
    dash = smoothstep(0.5, 0.62, fbm(rs, N, N, 30, 2, aspect=0.1))
    glit = np.clip(dash * 1.2 + 0.25, 0, 1) * path * smoothstep(HORIZON + 0.5, HORIZON + 3, y)
    blend(refl, np.array([255, 240, 176], np.float32), glit * 0.95)
    # Shore line: where the pool ends on the right, wobbling.
    edge = 158 - (y - HORIZON) * 0.55 + 10 * (fbm(rs, N, N, 3, 3)[:, :1] - 0.5)
    inside = smoothstep(edge + 1, edge - 1, x) * smoothstep(HORIZON - 0.3, HORIZON + 0.6, y)
    blend(img, refl, inside)
    return inside


def land(rs, img, y, x, pool):
    """The marsh bank: dark mud and matted grass wherever the pool is not."""
    below = smoothstep(HORIZON - 0.2, HORIZON + 0.6, y) * (1 - pool)
    n = fbm(rs, N, N, 10, 4, aspect=0.5)
    col = lerp_stops(n, [(0.0, (24, 12, 4)), (0.5, (54, 28, 8)), (1.0, (96, 52, 12))])
    # Warm light catching the bank nearest the sun.
    col *= (1 + 0.5 * np.exp(-((x - SUN_X) / 40) ** 2 - ((y - HORIZON) / 10) ** 2))[..., None]
    blend(img, col, below)


def far_shore(rs, img, y, x):
    """A low line of far reeds and bushes along the horizon, hazy brown."""
    n = fbm(rs, N, N, 2, 5, aspect=12)[0]
    top = HORIZON - 1.0 - 4.5 * n - 3 * np.exp(-((x[0] - 24) / 10) ** 2) \
        - 2 * np.exp(-((x[0] - 154) / 8) ** 2)
    mask = smoothstep(top - 0.3, top + 0.3, y) * (y < HORIZON + 1.2)
    blend(img, np.array(FAR_SHORE, np.float32), mask)


def reed_layer(stalks):
    """Draw reeds and bulrushes on an RGBA layer at 4x.

    stalks: list of (x base, y base, height, lean, width, colour, head).
    """
    layer = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    dr = ImageDraw.Draw(layer)
    for bx, by, height, lean, width, colour, head in stalks:
        steps = 14
        pts_l, pts_r = [], []
        for i in range(steps + 1):
            t = i / steps
            px = bx + lean * t * t
            py = by - height * t
            w = width * (1 - 0.8 * t) / 2
            pts_l.append(((px - w) * S, py * S))
            pts_r.append(((px + w) * S, py * S))
        dr.polygon(pts_l + pts_r[::-1], fill=colour)
        if head:
            # A bulrush head a little below the tip, the stem running on above it.
            t0, t1 = 0.72, 0.86
            hx0, hy0 = bx + lean * t0 * t0, by - height * t0
            hx1, hy1 = bx + lean * t1 * t1, by - height * t1
            hw = max(1.3, width * 1.1)
            dr.line([(hx0 * S, hy0 * S), (hx1 * S, hy1 * S)], fill=colour, width=int(hw * 2 * S))
            for hx, hy in ((hx0, hy0), (hx1, hy1)):
                dr.ellipse([(hx - hw) * S, (hy - hw) * S, (hx + hw) * S, (hy + hw) * S], fill=colour)
    return layer


def blade_specs(rs, count, x_range, y_range, h_range, lean_range, w_range, colour, jitter, heads=0.0):
    stalks = []
    for _ in range(count):
        c = tuple(int(np.clip(v * rs.uniform(1 - jitter, 1 + jitter), 0, 255)) for v in colour) + (255,)
        stalks.append((rs.uniform(*x_range), rs.uniform(*y_range), rs.uniform(*h_range),
                      rs.uniform(*lean_range), rs.uniform(*w_range), c, rs.rand() < heads))
    return stalks


def crosses(stalk, x0, x1, y0, y1):
    """Whether a stalk's centre line passes through the box, head and stem included."""
    bx, by, height, lean = stalk[:4]
    t = np.linspace(0, 1, 60)
    px, py = bx + lean * t * t, by - height * t
    return bool(((px > x0) & (px < x1) & (py > y0) & (py < y1)).any())


def clear_of_corners(stalk):
    """The stalk cut short where it would reach into a bottom-row number."""
    bx, by, height, lean = stalk[:4]
    tip = bx + lean
    if any(tx - 2 < tip < tx + 26 for tx in (0, 40, 80)):
        height = min(height, by - 135)
    return (bx, by, height) + tuple(stalk[3:])


def render():
    rs = np.random.RandomState(3)
    yy, xx = np.mgrid[0:N, 0:N].astype(np.float32)
    y, x = (yy + 0.5) / S, (xx + 0.5) / S
    sky_img, mirrored = sky(rs, y, x)
    sun(sky_img, y, x)
    sun(mirrored, y, x)
    img = sky_img.copy()
    pool = water(rs, img, mirrored, y, x)
    land(rs, img, y, x, pool)
    far_shore(rs, img, y, x)

    # Mid-distance reeds on the bank to the right, a little hazy.
    mid = blade_specs(rs, 70, (112, 170), (100, 112), (8, 18), (-4, 4), (0.7, 1.3),
                      (62, 30, 14), 0.15, heads=0.15)
    # The tall clump at the right, standing dark against the sky.
    tall = blade_specs(rs, 56, (137, 176), (150, 175), (70, 140), (-9, 6), (1.2, 2.4),
                       (30, 14, 6), 0.2, heads=0.25)
    # Shorter stems in front of the clump, topping out below the tile numbers.
    tall += blade_specs(rs, 14, (122, 140), (152, 168), (30, 56), (-6, 6), (1.0, 2.0),
                        (30, 14, 6), 0.2, heads=0.3)
    # Long leaves arching out of the clump.
    tall += blade_specs(rs, 16, (140, 174), (150, 170), (40, 90), (-26, -8), (1.4, 2.6),
                        (30, 14, 6), 0.2)
    # A stalk whose path crosses tile 12's number would hide it: the clump
    # opens there onto the bright sky near the horizon.
    tall = [st if not crosses(st, 120, 145, 80, 96) else (st[0] + 22,) + st[1:] for st in tall]
    mid = [st for st in mid if not crosses(st, 120, 145, 80, 96)]
    # Foreground grass along the bottom, kept under the numbers of the
    # bottom row.
    front = [clear_of_corners(st) for st in blade_specs(rs, 160, (-5, 165), (160, 168), (8, 28), (-10, 10),
                                                          (1.0, 2.2), (26, 12, 4), 0.2)]
    # Most reeds stand right of the sun, so their left edges catch a warm rim.
    rim_weight = np.exp(-((x - SUN_X) / 60) ** 2) * (y < HORIZON + 10)
    for group, blur in ((mid, 1.2), (tall, 0), (front, 0)):
        layer = reed_layer(group)
        if blur:
            layer = layer.filter(ImageFilter.GaussianBlur(blur))
        la = np.asarray(layer, np.float32)
        a = la[:, :, 3] / 255
        blend(img, la[:, :, :3], a)
        if not blur:
            rim = np.clip(a - np.roll(a, 2, axis=1), 0, 1) * rim_weight
            blend(img, np.array([150, 72, 24], np.float32), rim * 0.6)
    return np.clip(img, 0, 255)


# The two entries the level table fixes, the sun's near-white, which the
# median cut would otherwise average away (the disc is only a few pixels), and
# the far shore's brown, which would otherwise dither into a dotted band.
FIXED = {0: 0x5980, 7: 0x28A0, 14: artlib.to565(FAR_SHORE), 15: artlib.to565((255, 248, 222))}


def make():
    big = render()
    small = artlib.downsample(big, S)
    palette = artlib.pick_palette(small, FIXED)
    indices = artlib.quantize(small, palette, dither=0.6, cap=14)
    return indices, palette


if __name__ == "__main__":
    idx, pal = make()
    artlib.save_indexed("levels/art/level3.png", idx, pal)
