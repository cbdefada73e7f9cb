"""Checks the grain measure on small pictures whose figures are known, and
the command on real files.

Run from the repository root: /usr/bin/python3 -m unittest tools/art/test_grain.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, HERE)
import artlib  # noqa: E402
import grain  # noqa: E402

SCRIPT = os.path.join(HERE, "grain.py")


def picture(rows):
    return np.array([[int(ch, 16) for ch in row] for row in rows], np.uint8)


class Figures(unittest.TestCase):
    def test_known_pictures(self):
        cases = [  # (rows, specks, checker)
            (["0000", "0000", "0000", "0000"], 0, 0),
            # one speck in the middle: the border pixel beside it is not counted
            (["000", "010", "000"], 1, 0),
            # a speck on the border has no eight neighbours and is no speck
            (["100", "000", "000"], 0, 0),
            # a checkerboard: every block a checker, and no speck, as each
            # pixel matches its diagonal neighbours
            (["0101", "1010", "0101", "1010"], 0, 1),
            # four colours in 2 x 2 cells: every inner pixel a speck, no checker
            (["0101", "2323", "0101", "2323"], 1, 0),
            # two colours on one diagonal but a third on the other is no checker
            (["01", "20"], 0, 0),
            # a 1-pixel line is no speck: it has two neighbours of its own
            (["0000", "1111", "0000"], 0, 0),
            # a lone diagonal pair: no speck, as each touches the other; one
            # block of the nine a checker
            (["0000", "0100", "0010", "0000"], 0, 1 / 9),
        ]
        for rows, want_specks, want_checker in cases:
            with self.subTest(rows=rows):
                a = picture(rows)
                self.assertAlmostEqual(grain.specks(a), want_specks)
                self.assertAlmostEqual(grain.checker(a), want_checker)


class Command(unittest.TestCase):
    def test_rows_for_real_files_and_a_bad_one_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            y, x = np.indices((160, 160))
            board = x % 2 + 2 * (y % 2)
            path = os.path.join(tmp, "board.png")
            artlib.save_indexed(path, board, [0xFFFF] + [0] * 15)
            r = subprocess.run([sys.executable, SCRIPT, path, os.path.join(ROOT, "levels", "art", "level6.png")],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("| board | 100.00 % | 0.00 % |", r.stdout)
            self.assertIn("| level6 |", r.stdout)
            bad = os.path.join(tmp, "notes.txt")
            with open(bad, "w") as f:
                f.write("no picture")
            r = subprocess.run([sys.executable, SCRIPT, bad], capture_output=True, text=True)
            self.assertEqual(r.returncode, 2)
            self.assertIn("notes.txt", r.stderr)
            self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)


if __name__ == "__main__":
    unittest.main()
