"""Helpers for pictures drawn at their final size, pixel by pixel: shapes
rasterised without antialiasing into masks, masks moved and grown, the one-
pixel outline of a mask, and layers of parts that outline themselves against
what lies behind them.

A mask is a (160, 160) bool array. A shape is rasterised at four times the
size and a pixel belongs to it when at least half of its 4 x 4 block does, so
edges are the clean staircase a pixel artist would set, with no lone pixels.
"""

import numpy as np
from PIL import Image, ImageDraw

SIZE = 160
_SUB = 4


def _raster(draw_fn, size=SIZE):
    img = Image.new("L", (size * _SUB, size * _SUB), 0)
    draw_fn(ImageDraw.Draw(img), _SUB)
    a = np.array(img, np.float32).reshape(size, _SUB, size, _SUB).mean(axis=(1, 3))
    return a >= 127.5


def poly(pts, size=SIZE):
    """Mask of a polygon given in pixel coordinates (pixel centres at +0.5)."""
    return _raster(lambda d, s: d.polygon([(x * s, y * s) for x, y in pts], fill=255), size)


def ellipse(cx, cy, rx, ry, size=SIZE):
    return _raster(lambda d, s: d.ellipse(((cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s), fill=255),
                   size)


def stroke(pts, width, size=SIZE):
    """Mask of a polyline of the given width with round ends."""
    def draw(d, s):
        q = [(x * s, y * s) for x, y in pts]
        d.line(q, fill=255, width=max(1, int(round(width * s))), joint="curve")
        r = width * s / 2
        for x, y in (q[0], q[-1]):
            d.ellipse((x - r, y - r, x + r, y + r), fill=255)
    return _raster(draw, size)


def shift(mask, dx, dy):
    """The mask moved by (dx, dy) pixels; what comes in from the edge is empty."""
    out = np.zeros_like(mask)
    h, w = mask.shape
    ys, yd = (slice(0, h - dy), slice(dy, h)) if dy >= 0 else (slice(-dy, h), slice(0, h + dy))
    xs, xd = (slice(0, w - dx), slice(dx, w)) if dx >= 0 else (slice(-dx, w), slice(0, w + dx))
    out[yd, xd] = mask[ys, xs]
    return out


def edge(mask):
    """The mask's pixels with a 4-neighbour outside it: a clean 1-pixel line."""
    inner = mask & shift(mask, 1, 0) & shift(mask, -1, 0) & shift(mask, 0, 1) & shift(mask, 0, -1)
    return mask & ~inner


def side(mask, dx, dy, depth=1):
    """The mask's pixels within `depth` steps of its edge in direction (dx, dy)."""
    keep = mask.copy()
    for k in range(1, depth + 1):
        keep &= shift(mask, -dx * k, -dy * k)
    return mask & ~keep


class Layers:
    """Parts painted back to front. Each part paints its pixels; its edge
    pixels that touch the background take the
    outline colour, and those that touch a part behind it take the part's own
    line colour, so every shape is ringed by one pixel of its own."""

    def __init__(self, background, ink):
        self.idx = np.array(background, np.uint8)
        self.part = np.zeros(self.idx.shape, np.int32)  # 0: background, n: the n-th part
        self.ink = ink
        self.count = 0

    def add(self, mask, fill, line=None, outline=True):
        """Paints `fill` (an index, or an index array) over mask and rings it.

        line: colour of the edge against parts behind (default the outline
        colour); outline False leaves the edge unringed.
        Returns the part's number, for masks of what it covers later.
        """
        self.count += 1
        n = self.count
        behind = self.part.copy()
        self.part[mask] = n
        self.idx[mask] = fill[mask] if isinstance(fill, np.ndarray) else fill
        if outline:
            e = edge(mask)
            inside_picture = np.ones_like(mask)
            touches_bg = np.zeros_like(mask)
            touches_part = np.zeros_like(mask)
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                # the neighbour of each pixel one step against (dx, dy); the
                # picture's border rings nothing, so shapes cut by it stay open
                there = shift(inside_picture, dx, dy)
                outside = e & there & ~shift(mask, dx, dy)
                what = shift(behind, dx, dy)
                touches_bg |= outside & (what == 0)
                touches_part |= outside & (what > 0)
            self.idx[touches_part] = self.ink if line is None else line
            self.idx[touches_bg] = self.ink
        return n

    def mask_of(self, n):
        return self.part == n
