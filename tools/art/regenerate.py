#!/usr/bin/python3
"""Regenerates every picture of the game from its script, byte for byte.

Run from anywhere: /usr/bin/python3 tools/art/regenerate.py [--check]
With --check nothing is written; it fails if a committed PNG differs from what
its script makes now. Either way it fails, naming the tiles, when a level's
picture lets a tile number vanish (the corner rule of corners.py); a picture
written that way is still written, so it can be looked at and fixed.
"""

import argparse
import importlib
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import artlib  # noqa: E402
import corners  # noqa: E402

PICTURES = ["title"] + ["level%d" % n for n in range(8)]


def main():
    parser = argparse.ArgumentParser(description="Regenerates every picture of the game from its script.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail if a committed PNG differs from what its script makes")
    check = parser.parse_args().check
    os.chdir(ROOT)
    stale, unreadable = [], []
    for name in PICTURES:
        module = importlib.import_module(name)
        indices, palette = module.make()
        if name.startswith("level"):
            ok, message = corners.verdict(corners.shares(indices, [artlib.expand565(v) for v in palette]))
            if not ok:
                unreadable.append("%s: tile numbers %s" % (name, message))
        target = os.path.join("levels", "art", name + ".png")
        if check:
            with tempfile.TemporaryDirectory() as tmp:
                fresh = os.path.join(tmp, name + ".png")
                artlib.save_indexed(fresh, indices, palette)
                with open(fresh, "rb") as a, open(target, "rb") as b:
                    if a.read() != b.read():
                        stale.append(target)
        else:
            artlib.save_indexed(target, indices, palette)
        print(("checked " if check else "wrote ") + target)
    for line in unreadable:
        print(line, file=sys.stderr)
    if stale:
        print("differs from its script: " + ", ".join(stale), file=sys.stderr)
    if stale or unreadable:
        sys.exit(1)


if __name__ == "__main__":
    main()
