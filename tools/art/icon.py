"""The icon: the title's tray of numbered tiles, seen from above.

The icon is the board the title screen shows (its layout, its yellow tiles,
its brown tray, its colours) drawn flat and square for the desktop's icon
sizes 16 to 256. Each size is laid out on its own pixel grid, not shrunk from
a larger one: the tray's rim, the tiles and the gaps between them are whole
pixels chosen for that size, the small sizes have bevels of one pixel and no
numerals (they could not be read), 48 and 64 carry numerals of a 3 x 5 pixel
font made for them, and 128 and 256 the game's own font, once and twice its
size; the web app's 180 (the apple touch icon), 192 and 512 carry it once,
once and four times. The web app's maskable icon is the 512 one's
background, the page's, filled to the edges, with a board of 288 (twice the
game's font) in the middle: inside the circle that every launcher's mask
keeps. Only the rounded corners are smoothed, by measuring how much of each
edge pixel the shape covers.

Run from the repository root: /usr/bin/python3 tools/art/icon.py [--check]
It writes data/icons/NxN.png for every size and data/icons/maskable-512x512.png,
byte for byte the same each time; with --check it writes nothing and fails if
a committed icon differs.
"""

import argparse
import io
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import artlib  # noqa: E402
import title  # noqa: E402

SIZES = [16, 22, 24, 32, 48, 64, 128, 180, 192, 256, 512]
MASKABLE = 512
MASKABLE_BOARD = 288
# The page's background, which the maskable icon fills to its edges.
MASKABLE_BACKGROUND = (0x11, 0x13, 0x18)
OUT = os.path.join("data", "icons")
FONT = os.path.join("platform", "fontC64.png")

# The title's colours, by the part they play there.
COLOUR = {name: artlib.expand565(title.PALETTE[i]) for name, i in {
    "ink": 3, "tray": 5, "lip": 6, "cream": 7, "light": 8, "tile": 9,
    "warm": 10, "edge": 11, "deep": 12, "rim": 13, "shine": 15, "shadow": 2,
}.items()}

# Per size: transparent margin, tray rim, gap between tiles, corner radius of
# the tray and of a tile, and the numerals (None, "small", or the game's font
# at a whole scale).
LAYOUT = {
    16: dict(margin=0, rim=2, gap=0, tray_r=1.5, tile_r=0, digits=None),
    22: dict(margin=1, rim=2, gap=0, tray_r=1.5, tile_r=0, digits=None),
    24: dict(margin=0, rim=2, gap=1, tray_r=2, tile_r=0, digits=None),
    32: dict(margin=0, rim=2, gap=1, tray_r=3, tile_r=1, digits=None),
    48: dict(margin=1, rim=3, gap=1, tray_r=4, tile_r=1.5, digits="small"),
    64: dict(margin=2, rim=4, gap=2, tray_r=6, tile_r=2, digits="small"),
    128: dict(margin=4, rim=8, gap=3, tray_r=12, tile_r=4, digits=1),
    180: dict(margin=6, rim=11, gap=4, tray_r=17, tile_r=6, digits=1),
    192: dict(margin=6, rim=12, gap=4, tray_r=18, tile_r=6, digits=1),
    256: dict(margin=8, rim=16, gap=6, tray_r=24, tile_r=8, digits=2),
    288: dict(margin=0, rim=18, gap=7, tray_r=27, tile_r=9, digits=2),
    512: dict(margin=16, rim=32, gap=12, tray_r=48, tile_r=16, digits=4),
}

# Digits of three by five pixels for the middle sizes, where the game's 8 x 8
# font would not fit two to a tile.
SMALL_DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "##.", "..#", "##."],
    "6": [".##", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "##."],
}


def rounded_cover(size, x0, y0, x1, y1, r, ss=8):
    """How much of each pixel the rectangle [x0, x1) x [y0, y1) with corners
    of radius r covers, 0 to 1, measured on an ss x ss grid in each pixel."""
    out = np.zeros((size, size))
    # Only the pixels the rectangle touches are measured.
    px0, py0 = max(0, int(np.floor(x0))), max(0, int(np.floor(y0)))
    px1, py1 = min(size, int(np.ceil(x1))), min(size, int(np.ceil(y1)))
    if px1 <= px0 or py1 <= py0:
        return out
    xs, ys = np.meshgrid(px0 + (np.arange((px1 - px0) * ss) + 0.5) / ss,
                         py0 + (np.arange((py1 - py0) * ss) + 0.5) / ss)
    inside = (xs >= x0) & (xs < x1) & (ys >= y0) & (ys < y1)
    if r > 0:
        dx = np.maximum(np.maximum(x0 + r - xs, xs - (x1 - r)), 0)
        dy = np.maximum(np.maximum(y0 + r - ys, ys - (y1 - r)), 0)
        inside &= dx * dx + dy * dy <= r * r
    out[py0:py1, px0:px1] = inside.reshape(py1 - py0, ss, px1 - px0, ss).mean(axis=(1, 3))
    return out


class Canvas:
    def __init__(self, size):
        self.size = size
        self.rgb = np.zeros((size, size, 3))
        self.alpha = np.zeros((size, size))

    def paint(self, cover, colour, opacity=1.0):
        a = cover * opacity
        out = a + self.alpha * (1 - a)
        mix = np.where(out[..., None] > 0,
                       (np.array(colour, float) * a[..., None] + self.rgb * (self.alpha * (1 - a))[..., None])
                       / np.maximum(out, 1e-9)[..., None], 0)
        self.rgb, self.alpha = mix, out

    def box(self, x0, y0, x1, y1, colour, r=0, opacity=1.0):
        self.paint(rounded_cover(self.size, x0, y0, x1, y1, r), colour, opacity)

    def image(self):
        rgba = np.dstack([np.round(self.rgb), np.round(self.alpha * 255)]).astype(np.uint8)
        return Image.fromarray(rgba, "RGBA")


def font_glyphs():
    sheet = np.array(Image.open(os.path.join(ROOT, FONT)))

    def glyph(ch):
        i = ord(ch) - 32
        cx, cy = (i % 16) * 8, (i // 16) * 8
        return [["#" if sheet[cy + y, cx + x] else "." for x in range(8)] for y in range(8)]
    return {d: glyph(d) for d in "0123456789"}


def numeral(canvas, text, cx, cy, glyphs, scale, advance):
    """Prints `text` with its inked pixels centred on (cx, cy), in whole pixels."""
    cols = [(k, i) for k, d in enumerate(text) for row in glyphs[d] for i, px in enumerate(row) if px == "#"]
    rows = [j for d in text for j, row in enumerate(glyphs[d]) if "#" in row]
    left = min(k * advance + i for k, i in cols)
    right = max(k * advance + i for k, i in cols) + 1
    x = int(round(cx - (right + left) * scale / 2))
    y = int(round(cy - (max(rows) + 1 + min(rows)) * scale / 2))
    for k, d in enumerate(text):
        for j, row in enumerate(glyphs[d]):
            for i, px in enumerate(row):
                if px == "#":
                    gx, gy = x + (k * advance + i) * scale, y + j * scale
                    canvas.box(gx, gy, gx + scale, gy + scale, COLOUR["ink"])


def make(size, glyphs):
    p = LAYOUT[size]
    m, rim, gap, r = p["margin"], p["rim"], p["gap"], p["tile_r"]
    x0, y0, x1, y1 = m, m, size - m, size - m
    c = Canvas(size)
    if size >= 64:
        # A soft shadow under the tray, offset downward; the tray gives up
        # that much of its height.
        off = size / 32
        c.box(x0 + off, y0 + 2 * off, x1, y1, COLOUR["shadow"], p["tray_r"], 0.45)
        y1 -= round(2 * off)
    line = max(1, size // 64)
    t = (min(x1 - x0, y1 - y0) - 2 * rim - 3 * gap) // 4
    # What the tiles leave over thickens the tray's lower rim, its front edge
    # as seen from slightly above.
    board = 4 * t + 3 * gap
    wx0 = x0 + (x1 - x0 - board) // 2
    wy0 = y0 + rim
    lip = max(line, y1 - wy0 - board - rim)
    c.box(x0, y0, x1, y1, COLOUR["ink"], p["tray_r"])
    c.box(x0 + line, y0 + line, x1 - line, y1 - line, COLOUR["lip"], max(0, p["tray_r"] - line))
    c.box(x0 + line, y0 + line, x1 - line, y1 - line - lip, COLOUR["rim"], max(0, p["tray_r"] - line))
    c.box(x0 + line, y0 + 2 * line, x1 - line, y1 - line - lip, COLOUR["tray"], max(0, p["tray_r"] - line))
    # The well the tiles lie in; it shows in the empty slot and the gaps.
    c.box(wx0 - line, wy0 - line, wx0 + board + line, wy0 + board + line, COLOUR["lip"], min(r, 1))
    bevel = max(1, t // 10)
    for row in range(4):
        for col in range(4):
            n = title.LAYOUT[row][col]
            if n == 0:
                continue
            tx, ty = wx0 + col * (t + gap), wy0 + row * (t + gap)
            if gap == 0:
                # Touching tiles are told apart by their lit upper and left
                # edges and their shaded lower and right ones.
                c.box(tx, ty, tx + t, ty + t, COLOUR["edge"])
                c.box(tx, ty, tx + t - 1, ty + t - 1, COLOUR["light"])
                c.box(tx + 1, ty + 1, tx + t - 1, ty + t - 1, COLOUR["tile"])
            else:
                c.box(tx, ty, tx + t, ty + t, COLOUR["deep"], r)
                c.box(tx, ty, tx + t, ty + t - bevel, COLOUR["edge"], r)
                c.box(tx, ty, tx + t - bevel, ty + t - bevel, COLOUR["light"], r)
                c.box(tx + bevel, ty + bevel, tx + t - bevel, ty + t - bevel, COLOUR["tile"], max(0, r - bevel))
                if size >= 128:
                    c.box(tx + 2 * bevel, ty + bevel, tx + t - 2 * bevel, ty + 2 * bevel, COLOUR["cream"], bevel / 2)
            middle = (tx + t / 2 - bevel / 2, ty + t / 2 - bevel / 2)
            if p["digits"] == "small":
                numeral(c, str(n), *middle, SMALL_DIGITS, 1, 4)
            elif p["digits"]:
                numeral(c, str(n), *middle, glyphs, p["digits"], 8)
    return c.image()


def maskable(glyphs):
    board = make(MASKABLE_BOARD, glyphs)
    img = Image.new("RGBA", (MASKABLE, MASKABLE), MASKABLE_BACKGROUND + (255,))
    at = (MASKABLE - MASKABLE_BOARD) // 2
    img.alpha_composite(board, (at, at))
    return img


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=False)
    return buf.getvalue()


def main():
    parser = argparse.ArgumentParser(description="Draws the icon in every size.")
    parser.add_argument("--check", action="store_true", help="write nothing; fail if a committed icon differs")
    check = parser.parse_args().check
    os.chdir(ROOT)
    glyphs = font_glyphs()
    stale = []
    icons = [("%dx%d.png" % (size, size), lambda size=size: make(size, glyphs)) for size in SIZES]
    icons.append(("maskable-%dx%d.png" % (MASKABLE, MASKABLE), lambda: maskable(glyphs)))
    for name, draw in icons:
        data = png_bytes(draw())
        path = os.path.join(OUT, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except FileNotFoundError:
                same = False
            if not same:
                stale.append(path)
        else:
            artlib.replace_file(path, lambda f, d=data: f.write(d))
    if stale:
        print("icon.py: not what the script makes now (run /usr/bin/python3 tools/art/icon.py): " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
