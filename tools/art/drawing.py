"""Drawing helpers for the pictures that are drawings (flat colours, smooth
edges): a canvas of palette indices at four times the final size, smooth
curves and a few shapes, and the shrink that turns the large index map into
the final one with antialiased edges inside the palette.
"""

import numpy as np
from PIL import Image, ImageDraw

import artlib

SIZE = 160
S = 4  # drawing scale

# --- drawing helpers (coordinates in final pixels, floats allowed) ----------


class Canvas:
    def __init__(self, bg):
        self.img = Image.new("L", (SIZE * S, SIZE * S), bg)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _pts(pts):
        return [(x * S, y * S) for x, y in pts]

    def poly(self, pts, fill, outline=None, width=1.25):
        pts = self._pts(pts)
        self.d.polygon(pts, fill=fill)
        if outline is not None:
            self.d.line(pts + [pts[0], pts[1]], fill=outline, width=int(round(width * S)), joint="curve")

    def line(self, pts, fill, width=1.25, closed=False):
        pts = self._pts(pts)
        if closed:
            pts = pts + [pts[0], pts[1]]
        self.d.line(pts, fill=fill, width=int(round(width * S)), joint="curve")
        # round caps, which PIL leaves square
        r = width * S / 2
        if not closed:
            for x, y in (pts[0], pts[-1]):
                self.d.ellipse((x - r, y - r, x + r, y + r), fill=fill)

    def ellipse(self, cx, cy, rx, ry, fill, outline=None, width=1.25):
        box = ((cx - rx) * S, (cy - ry) * S, (cx + rx) * S, (cy + ry) * S)
        self.d.ellipse(box, fill=fill)
        if outline is not None:
            self.d.ellipse(box, outline=outline, width=int(round(width * S)))

    def rrect(self, x0, y0, x1, y1, r, fill, outline=None, width=1.25):
        box = (x0 * S, y0 * S, x1 * S, y1 * S)
        self.d.rounded_rectangle(box, radius=r * S, fill=fill)
        if outline is not None:
            self.d.rounded_rectangle(box, radius=r * S, outline=outline, width=int(round(width * S)))


def smooth(pts, closed=True, n=10):
    """Catmull-Rom curve through the given points (closed outline by default)."""
    p = np.array(pts, float)
    if closed:
        p = np.vstack([p[-1], p, p[0], p[1]])
    else:
        p = np.vstack([p[0], p, p[-1]])
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        for t in np.linspace(0, 1, n, endpoint=False):
            t2, t3 = t * t, t * t * t
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t3))
    if not closed:
        out.append(p[-2])
    return [tuple(q) for q in out]


def heart(cx, cy, s):
    """Outline points of a heart of half-width s centred on (cx, cy)."""
    t = np.linspace(0, 2 * np.pi, 60, endpoint=False)
    x = 16 * np.sin(t) ** 3
    y = -(13 * np.cos(t) - 5 * np.cos(2 * t) - 2 * np.cos(3 * t) - np.cos(4 * t))
    return [(cx + s * a / 16, cy + s * b / 16) for a, b in zip(x, y)]


def star4(cx, cy, r, k=0.28):
    """A four-pointed sparkle."""
    pts = []
    for i in range(8):
        a = i * np.pi / 4 - np.pi / 2
        rr = r if i % 2 == 0 else r * k
        pts.append((cx + rr * np.cos(a), cy + rr * np.sin(a)))
    return pts


def shrink(lab, palette565, seg_tol=20.0, weight=None):
    """Index map at S x size -> index map at size, antialiased within the palette.

    weight: optional {index: factor} counting some colours (the outline) more,
    so a thin line that straddles two pixels stays unbroken.
    """
    pal = np.array([artlib.expand565(v) for v in palette565], np.float32)
    h, w = lab.shape[0] // S, lab.shape[1] // S
    blocks = lab.reshape(h, S, w, S).transpose(0, 2, 1, 3).reshape(h, w, S * S)
    counts = np.stack([(blocks == k).sum(-1) for k in range(16)], -1).astype(np.float32)
    for k, f in (weight or {}).items():
        counts[..., k] *= f
    avg = counts @ pal / counts.sum(-1, keepdims=True)
    order = np.argsort(-counts, axis=-1, kind="stable")
    ca, cb = pal[order[..., 0]], pal[order[..., 1]]
    ab = cb - ca
    ap = pal[None, None] - ca[:, :, None]
    t = np.clip((ap * ab[:, :, None]).sum(-1) / ((ab * ab).sum(-1)[..., None] + 1e-6), 0, 1)
    near = ca[:, :, None] + t[..., None] * ab[:, :, None]
    segd = np.sqrt(((pal[None, None] - near) ** 2).sum(-1))
    allow = (counts > 0) | (segd < seg_tol)
    d = ((avg[:, :, None] - pal[None, None]) ** 2).sum(-1)
    d[~allow] = 1e12
    return d.argmin(-1).astype(np.uint8)
