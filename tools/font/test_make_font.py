"""Checks the font converter by running it as the build does, on real files.

The real font source must turn into a picture whose every cell matches its
grid, the same bytes each run; a damaged source must be refused with a message
naming the file and line, leaving any earlier picture untouched.

Run from the repository root:
    /usr/bin/python3 -m unittest tools/font/test_make_font.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "make_font.py")
SOURCE = os.path.join(HERE, "fontC64.txt")
sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, HERE)
import make_font  # noqa: E402


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args],
                          capture_output=True, text=True)


def blank(code, name=None):
    name = chr(code) if name is None else name
    return [f"char {code} {name}"] + ["........"] * 8


def source_lines(skip=()):
    """A complete, valid source with plain glyphs, as a list of lines."""
    lines = []
    for code in range(32, 128):
        if code not in skip:
            lines += blank(code, "space" if code == 32 else None)
    return lines


class RealFont(unittest.TestCase):
    def test_every_cell_matches_its_grid_and_runs_repeat_exactly(self):
        glyphs = make_font.load_font(SOURCE)
        with tempfile.TemporaryDirectory() as tmp:
            first, second = (os.path.join(tmp, n) for n in ("a.png", "b.png"))
            for out in (first, second):
                result = run(SOURCE, out)
                self.assertEqual(result.returncode, 0, result.stderr)
            with open(first, "rb") as a, open(second, "rb") as b:
                self.assertEqual(a.read(), b.read())
            with Image.open(first) as image:
                image.load()
            self.assertEqual((image.mode, image.size), ("P", (128, 48)))
            self.assertEqual(image.getpalette()[:6], [0, 0, 0, 255, 255, 255])
            px = image.load()
            for code, rows in glyphs.items():
                cx, cy = (code - 32) % 16 * 8, (code - 32) // 16 * 8
                got = ["".join("#" if px[cx + x, cy + y] == 1 else "."
                               for x in range(8)) for y in range(8)]
                self.assertEqual(got, rows, f"cell of character {code}")

    def test_glyphs_keep_the_shapes_the_game_relies_on(self):
        glyphs = make_font.load_font(SOURCE)
        self.assertEqual(glyphs[32], ["........"] * 8)
        for code in range(33, 127):
            rows = glyphs[code]
            self.assertTrue(any("#" in r for r in rows), f"{chr(code)!r} is empty")
            if chr(code) not in "_":
                # The background column to the right already gives one pixel;
                # a set column 7 would glue this glyph to the next one.
                self.assertTrue(all(r[7] == "." for r in rows),
                                f"{chr(code)!r} reaches column 7")
            if chr(code) not in "gjpqy,;_":
                self.assertEqual(rows[7], "........",
                                 f"{chr(code)!r} drops below the baseline")
        # Look-alikes must differ in several pixels, not one.
        for a, b in ["0O", "1l", "1I", "lI", "5S", "8B", "2Z", "UV", "uv"]:
            diff = sum(p != q for ra, rb in zip(glyphs[ord(a)], glyphs[ord(b)])
                       for p, q in zip(ra, rb))
            self.assertGreaterEqual(diff, 3, f"{a} and {b} are too alike")


class BadSource(unittest.TestCase):
    def check_refused(self, lines, expected):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "font.txt")
            out = os.path.join(tmp, "font.png")
            with open(src, "w", encoding="latin-1") as f:
                f.write("\n".join(lines) + "\n")
            with open(out, "wb") as f:
                f.write(b"earlier picture")
            result = run(src, out)
            self.assertEqual(result.returncode, 1)
            self.assertIn(expected.format(src=src), result.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"earlier picture")
            self.assertEqual(sorted(os.listdir(tmp)), ["font.png", "font.txt"])

    def test_faults_are_named_with_file_and_line(self):
        good = source_lines()
        # Line numbers are 1-based; glyph k (code 32 + k) has its header on
        # line 9k + 1 and its rows on lines 9k + 2 .. 9k + 9.
        cases = {
            "missing": (source_lines(skip=(65, 66)),
                        "{src}: characters missing: 65, 66"),
            "drawn twice": (good + blank(65),
                            "{src}:865: character 65 is drawn twice (first at line 298)"),
            "row too wide": (good[:2] + ["........."] + good[3:],
                             "{src}:3: row of character 32 is 9 pixels wide"),
            "row too short": (good[:11] + ["#######"] + good[12:],
                              "{src}:12: row of character 33 is 7 pixels wide"),
            "stray pixel mark": (good[:4] + ["...X...."] + good[5:],
                                 "{src}:5: row of character 32 holds 'X'"),
            "header cuts rows short": (good[:5] + good[9:],
                                       "{src}:6: character 32 (header at line 1) has only 4 of 8 rows"),
            "file ends mid glyph": (good[:-3],
                                    "{src}:862: character 127 (header at line 856) ends after 5 of 8 rows"),
            "code out of range": (good + blank(128, "x"),
                                  "{src}:865: character code 128 is outside 32..127"),
            "name disagrees with code": (good[:9] + ["char 33 ?"] + good[10:],
                                         "{src}:10: header names '?' but code 33 is '!'"),
            "no code": (["char A"] + good,
                        "{src}:1: header needs a decimal character code"),
            "stray text": (["glyphs follow"] + good,
                           "{src}:1: expected a 'char <code> <name>' header"),
            "not ascii": (["// caf\xe9"] + good, "{src}: not plain ASCII"),
        }
        for name, (lines, expected) in cases.items():
            with self.subTest(name):
                self.check_refused(lines, expected)

    def test_comments_and_blank_lines_are_allowed_anywhere_between_glyphs(self):
        lines = ["// a note", ""] + source_lines()[:9] + ["", "// more"] + \
            source_lines()[9:]
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "f.txt"), os.path.join(tmp, "f.png")
            with open(src, "w") as f:
                f.write("\n".join(lines) + "\n")
            result = run(src, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with Image.open(out) as image:
                self.assertEqual(image.size, (128, 48))

    def test_unwritable_output_is_reported_by_name(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "no", "such", "dir", "font.png")
            result = run(SOURCE, out)
            self.assertEqual(result.returncode, 1)
            self.assertIn(out, result.stderr)


if __name__ == "__main__":
    unittest.main()
