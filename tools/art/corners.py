#!/usr/bin/python3
"""Measures how readable each tile's number is on its picture.

The play screen prints tile k's number (k + 1) in palette index 7 at four
pixels right of and four below the tile's top-left corner, in the platform's
8 x 8 font with a 9-pixel advance. The number reads when the picture pixels
right around its glyphs stand off colour 7, so this takes the 1-pixel ring
around the glyph pixels (their 8-neighbours that are no glyph pixel
themselves) and counts the share whose WCAG contrast ratio against colour 7 is
at least 3:1.

The rule every level keeps: at least 90 % on each of its fifteen tiles (and
so none below 75 %, the point where a number starts to break up).

Usage: /usr/bin/python3 tools/art/corners.py [--table] [PNG ...]   (default: the eight levels)
Prints each level's fifteen shares (with --table as one Markdown table) and
exits 1 if a level breaks the rule, 2 if a file is no level picture.
"""

import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FONT = os.path.join(ROOT, "platform", "fontC64.png")

TILE = 40
ORIGIN = 4        # fontWidth / 2 and fontHeight / 2 of the 9 x 9 font cell
ADVANCE = 9       # fontWidth
MIN_CONTRAST = 3.0
GOOD_SHARE = 0.90
FLOOR_SHARE = 0.75

_glyphs = None


def glyphs():
    """Character -> 8 x 8 bool array of its set pixels, read as the build reads the font."""
    global _glyphs
    if _glyphs is None:
        sheet = np.array(Image.open(FONT))
        _glyphs = {}
        for c in range(32, 128):
            k = c - 32
            _glyphs[chr(c)] = sheet[(k // 16) * 8:(k // 16) * 8 + 8, (k % 16) * 8:(k % 16) * 8 + 8] != 0
    return _glyphs


def number_mask(n):
    """Glyph pixels of the number n as printed on a tile, in tile coordinates (40 x 40 bool)."""
    mask = np.zeros((TILE, TILE), bool)
    x = ORIGIN
    for ch in str(n):
        mask[ORIGIN:ORIGIN + 8, x:x + 8] |= glyphs()[ch]
        x += ADVANCE
    return mask


def ring_mask(glyph):
    """The pixels that touch a glyph pixel (8-neighbourhood) without being one."""
    h, w = glyph.shape
    pad = np.pad(glyph, 1)
    grown = np.zeros_like(glyph)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= pad[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
    return grown & ~glyph


def luminance(rgb):
    """WCAG relative luminance of 8-bit sRGB colours (..., 3)."""
    c = np.asarray(rgb, np.float64) / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return lin @ np.array([0.2126, 0.7152, 0.0722])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (np.maximum(la, lb) + 0.05) / (np.minimum(la, lb) + 0.05)


def shares(indices, palette):
    """Readable share of the ring for tiles 0..14 of a 160 x 160 level (list of 15 floats)."""
    pal = np.array(palette, np.float64)[:16]
    readable = contrast(pal, pal[7]) >= MIN_CONTRAST  # per palette index
    out = []
    for k in range(15):
        r, c = divmod(k, 4)
        tile = indices[TILE * r:TILE * r + TILE, TILE * c:TILE * c + TILE]
        ring = ring_mask(number_mask(k + 1))
        out.append(float(readable[tile[ring]].mean()))
    return out


def verdict(values):
    """(ok, message) for one level's fifteen shares."""
    low = ["tile %d %.0f %%" % (k + 1, 100 * v) for k, v in enumerate(values) if v < GOOD_SHARE]
    floor = [k for k, v in enumerate(values) if v < FLOOR_SHARE]
    if not low:
        return True, "every corner at %.0f %% or more" % (100 * GOOD_SHARE)
    what = "below %.0f %% (%d under %.0f %%): " % (100 * GOOD_SHARE, len(floor), 100 * FLOOR_SHARE)
    return False, what + ", ".join(low)


def table(rows):
    """A Markdown table of (name, shares) rows: the share of each tile in per cent."""
    lines = ["| picture | " + " | ".join(str(k + 1) for k in range(15)) + " |",
             "|---" * 16 + "|"]
    for name, values in rows:
        lines.append("| " + name + " | " + " | ".join("%.0f" % (100 * v) for v in values) + " |")
    return lines


def load(path):
    img = Image.open(path)
    if img.mode != "P" or img.size != (160, 160):
        raise ValueError("%s: not an indexed 160 x 160 level picture" % path)
    pal = img.getpalette()[:48]
    return np.array(img), [tuple(pal[i * 3:i * 3 + 3]) for i in range(16)]


USAGE = "usage: corners.py [--table] [PNG...]"


def main(argv):
    if "-h" in argv or "--help" in argv:
        print(USAGE)
        return 0
    unknown = [a for a in argv if a.startswith("-") and a != "--table"]
    if unknown:
        print("corners: unknown option '%s'; %s" % (unknown[0], USAGE), file=sys.stderr)
        return 2
    as_table = "--table" in argv
    paths = [a for a in argv if a != "--table"]
    paths = paths or [os.path.join(ROOT, "levels", "art", "level%d.png" % n) for n in range(8)]
    failed = False
    rows = []
    for path in paths:
        try:
            indices, palette = load(path)
        except (OSError, ValueError) as e:
            print("corners: %s" % e, file=sys.stderr)
            return 2
        values = shares(indices, palette)
        ok, message = verdict(values)
        rows.append((os.path.splitext(os.path.basename(path))[0], values))
        if not as_table:
            print("%s: %s  [%s]" % (os.path.relpath(path), message,
                                    " ".join("%d" % round(100 * v) for v in values)))
        failed |= not ok
    if as_table:
        print("\n".join(table(rows)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
