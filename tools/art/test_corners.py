"""Checks that every tile number stands off its picture, and that the
measurement looks at the very pixels the play screen prints.

The committed level pictures must keep the corner rule; the glyph pixels the
measurement takes must be exactly those the real game draws (compared with
frame dumps of the headless runner playing the committed full game); and the
rule must catch a picture that hides part of a number, through the real
command on real files.

Run from the repository root, with the path of the voran program:
    VORAN_PATH=build/release/platform/voran /usr/bin/python3 -m unittest tools/art/test_corners.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, HERE)
import artlib  # noqa: E402
import corners  # noqa: E402

SCRIPT = os.path.join(HERE, "corners.py")
FULL_GAME = os.path.join(ROOT, "tests", "data", "full-game.txt")
FULL_GAME_FRAMES = 1789
BOARD_X, BOARD_Y = 30, 12  # where the play screen puts the board's top-left


def level_path(n):
    return os.path.join(ROOT, "levels", "art", "level%d.png" % n)


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class CommittedPictures(unittest.TestCase):
    def test_every_level_keeps_the_corner_rule(self):
        for n in range(8):
            with self.subTest(level=n):
                values = corners.shares(*corners.load(level_path(n)))
                ok, message = corners.verdict(values)
                self.assertTrue(ok, "level %d: %s; shares %s" % (n, message, [round(100 * v) for v in values]))


class PlayScreenGlyphs(unittest.TestCase):
    """The measured glyph pixels against frames of the real play screen."""

    @classmethod
    def setUpClass(cls):
        voran = os.environ.get("VORAN_PATH")
        if not voran:
            raise AssertionError("set VORAN_PATH to the voran program to compare with the play screen")
        cls.tmp = tempfile.TemporaryDirectory()
        trace = os.path.join(cls.tmp.name, "trace.jsonl")
        common = [voran, "--headless", "--frames", str(FULL_GAME_FRAMES), "--input", FULL_GAME]
        subprocess.run(common + ["--trace", trace], check=True, capture_output=True)
        # level -> the first frame drawn by the play screen with plain
        # numbers. A trace line is written after its frame ran, so a frame
        # shows the play screen when the line before it is already in state 2;
        # the tiles it shows are those of its own line.
        cls.frames = {}
        before = None
        with open(trace) as f:
            for line in f:
                o = json.loads(line)
                if (before and before["ssm"] == 2 and o["ssm"] == 2 and not o["HighlightNumbers"]
                        and o["LevelActive"] == before["LevelActive"] and o["LevelActive"] not in cls.frames):
                    cls.frames[o["LevelActive"]] = o
                before = o
        dumps = os.path.join(cls.tmp.name, "dump")
        wanted = ",".join(str(o["frame"]) for o in cls.frames.values())
        subprocess.run(common + ["--dump", dumps, "--dump-frames", wanted], check=True, capture_output=True)
        cls.dumps = dumps

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_full_game_plays_every_level(self):
        self.assertEqual(sorted(self.frames), list(range(8)))

    def test_glyphs_and_rings_are_the_screens_pixels(self):
        for level, o in sorted(self.frames.items()):
            frame = np.array(Image.open(os.path.join(self.dumps, "frame-%06d.png" % o["frame"])))
            picture, _ = artlib.load_indexed(level_path(level))
            checked = 0
            for cell, (tid, dx, dy, _, _) in enumerate(o["tiles"]):
                if tid == 15 or dx or dy:
                    continue  # the blank is not drawn; a moving tile is not in its cell
                r, c = divmod(cell, 4)
                x, y = BOARD_X + 40 * c, BOARD_Y + 40 * r
                screen = frame[y:y + 40, x:x + 40]
                source = picture[40 * (tid // 4):40 * (tid // 4) + 40, 40 * (tid % 4):40 * (tid % 4) + 40]
                glyph = corners.number_mask(tid + 1)
                ring = corners.ring_mask(glyph)
                where = "level %d frame %d, tile %d in cell %d" % (level, o["frame"], tid + 1, cell)
                self.assertTrue((screen[glyph] == 7).all(), where + ": a measured glyph pixel is not the number's")
                self.assertTrue((screen[ring] == source[ring]).all(),
                                where + ": the number reaches into the ring it is measured against")
                checked += 1
            self.assertGreaterEqual(checked, 12, "level %d: only %d tiles at rest" % (level, checked))


class Rule(unittest.TestCase):
    """The real command on pictures that hide part of one number."""

    def hidden(self, tmp, tile, fraction):
        """Level 5 with `fraction` of tile `tile`'s ring painted in the number's own colour."""
        idx, pal = artlib.load_indexed(level_path(5))
        k = tile - 1
        ring = corners.ring_mask(corners.number_mask(tile))
        ys, xs = np.nonzero(ring)
        m = int(round(fraction * len(ys)))
        idx = idx.copy()
        idx[40 * (k // 4) + ys[:m], 40 * (k % 4) + xs[:m]] = 7
        path = os.path.join(tmp, "hidden-%d-%d.png" % (tile, round(100 * fraction)))
        artlib.save_indexed(path, idx, [artlib.to565(c) for c in pal])
        return path

    def test_shares_decide(self):
        cases = [  # (tile, share hidden, passes, text in the report)
            (6, 0.05, True, "every corner"),
            (6, 0.15, False, "(0 under 75 %): tile 6 8"),
            (13, 0.40, False, "(1 under 75 %)"),
            (1, 1.00, False, "tile 1 0 %"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for tile, fraction, passes, text in cases:
                with self.subTest(tile=tile, hidden=fraction):
                    r = run(self.hidden(tmp, tile, fraction))
                    self.assertEqual(r.returncode, 0 if passes else 1, r.stdout + r.stderr)
                    self.assertIn(text, r.stdout)

    def test_a_picture_that_is_no_level_is_refused_in_one_line(self):
        r = run(os.path.join(ROOT, "levels", "art", "title.png"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("title.png", r.stderr)
        self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
        with tempfile.TemporaryDirectory() as tmp:
            r = run(os.path.join(tmp, "missing.png"))
            self.assertEqual(r.returncode, 2)
            self.assertIn("missing.png", r.stderr)


if __name__ == "__main__":
    unittest.main()
