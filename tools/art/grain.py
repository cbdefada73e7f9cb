#!/usr/bin/python3
"""Measures how grainy each picture is, the two figures a pixel artist looks
at first when a picture reads as noise:

- specks: the share of pixels unlike all eight of their neighbours (counted
  over the pixels that have eight, so the border is left out);
- checker: the share of 2 x 2 blocks (every block, overlapping) laid out as a
  checkerboard, one colour on each diagonal and the two colours different,
  the mark of ordered or error-diffusion dither.

A flat-coloured drawing keeps both low; the aim for the pictures not painted
as photographs is at most 2 % specks and 3 % checker.

Usage: /usr/bin/python3 tools/art/grain.py [PNG ...]   (default: the nine pictures)
Prints one Markdown table row per picture; exits 2 if a file is no indexed
picture.
"""

import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PICTURES = ["title"] + ["level%d" % n for n in range(8)]

AIM_SPECKS = 0.02
AIM_CHECKER = 0.03


def specks(indices):
    """Share of the pixels with eight neighbours that differ from all eight."""
    a = np.asarray(indices)
    h, w = a.shape
    if h < 3 or w < 3:
        return 0.0
    centre = a[1:-1, 1:-1]
    alone = np.ones(centre.shape, bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dy or dx:
                alone &= centre != a[1 + dy:h - 1 + dy, 1 + dx:w - 1 + dx]
    return float(alone.mean())


def checker(indices):
    """Share of the 2 x 2 blocks whose diagonals are two different colours."""
    a = np.asarray(indices)
    if a.shape[0] < 2 or a.shape[1] < 2:
        return 0.0
    tl, tr, bl, br = a[:-1, :-1], a[:-1, 1:], a[1:, :-1], a[1:, 1:]
    return float(((tl == br) & (tr == bl) & (tl != tr)).mean())


def load(path):
    img = Image.open(path)
    if img.mode != "P":
        raise ValueError("%s: not an indexed picture" % path)
    return np.array(img)


def main(argv):
    if "-h" in argv or "--help" in argv:
        print(__doc__.split("Usage: ")[1].split("\n")[0])
        return 0
    unknown = [a for a in argv if a.startswith("-")]
    if unknown:
        print("grain: unknown option '%s'; usage: grain.py [PNG ...]" % unknown[0], file=sys.stderr)
        return 2
    paths = argv or [os.path.join(ROOT, "levels", "art", n + ".png") for n in PICTURES]
    rows = []
    for path in paths:
        try:
            indices = load(path)
        except (OSError, ValueError) as e:
            print("grain: %s" % e, file=sys.stderr)
            return 2
        rows.append((os.path.splitext(os.path.basename(path))[0], specks(indices), checker(indices)))
    print("| picture | specks | checker |")
    print("|---|---|---|")
    for name, s, c in rows:
        print("| %s | %.2f %% | %.2f %% |" % (name, 100 * s, 100 * c))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
