"""Builds the platform's text font picture from its hand-drawn source.

tools/font/fontC64.txt holds one 8 x 8 grid per character 32..127, drawn with
'#' and '.'; this script checks every grid and lays them out as
platform/fontC64.png, a 128 x 48 indexed picture of 16 x 6 cells (character c
in cell column (c - 32) % 16, row (c - 32) // 16), index 1 for set pixels and
index 0 for clear ones. The platform's font table is made from that picture.

Run from the repository root:
    /usr/bin/python3 tools/font/make_font.py [SOURCE [OUTPUT]]
"""

import argparse
import os
import sys
import tempfile

from PIL import Image

FIRST, LAST = 32, 127
GLYPH = 8
COLUMNS = 16
ROWS = (LAST - FIRST + 1) // COLUMNS
SHEET_SIZE = (COLUMNS * GLYPH, ROWS * GLYPH)
# Clear pixels black, set pixels white; the game recolours them when it draws.
PALETTE = [0, 0, 0, 255, 255, 255]

DEFAULT_SOURCE = os.path.join("tools", "font", "fontC64.txt")
DEFAULT_OUTPUT = os.path.join("platform", "fontC64.png")


class FontError(Exception):
    """A fault in the font source, already worded for the person drawing it."""


def parse_font(text, path):
    """Source text -> {code: [8 row strings]}; raises FontError naming path:line."""
    lines = text.splitlines()
    glyphs = {}
    where = {}  # code -> header line number, to point at the first of a pair
    i = 0
    while i < len(lines):
        number = i + 1
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith("//"):
            continue
        fields = line.split(None, 2)
        if fields[0] != "char":
            raise FontError(f"{path}:{number}: expected a 'char <code> <name>' "
                            f"header, found {line!r}")
        if len(fields) < 2 or not fields[1].isdigit():
            raise FontError(f"{path}:{number}: header needs a decimal character "
                            f"code, e.g. 'char 65 A'")
        code = int(fields[1])
        if not FIRST <= code <= LAST:
            raise FontError(f"{path}:{number}: character code {code} is outside "
                            f"{FIRST}..{LAST}")
        if code in where:
            raise FontError(f"{path}:{number}: character {code} is drawn twice "
                            f"(first at line {where[code]})")
        name = fields[2] if len(fields) > 2 else ""
        # A one-letter name is the character itself: catching a mismatch here
        # stops a glyph drawn for one code from landing in another's cell.
        if len(name) == 1 and name != chr(code):
            raise FontError(f"{path}:{number}: header names {name!r} but code "
                            f"{code} is {chr(code)!r}")
        rows = []
        while len(rows) < GLYPH:
            row_number = i + 1
            if i >= len(lines):
                raise FontError(f"{path}:{row_number}: character {code} (header "
                                f"at line {number}) ends after {len(rows)} of "
                                f"{GLYPH} rows")
            row = lines[i].rstrip()
            if row.startswith("char"):
                raise FontError(f"{path}:{row_number}: character {code} (header "
                                f"at line {number}) has only {len(rows)} of "
                                f"{GLYPH} rows")
            if len(row) != GLYPH:
                raise FontError(f"{path}:{row_number}: row of character {code} "
                                f"is {len(row)} pixels wide, needs {GLYPH}")
            bad = sorted(set(row) - {"#", "."})
            if bad:
                raise FontError(f"{path}:{row_number}: row of character {code} "
                                f"holds {''.join(bad)!r}; use only '#' and '.'")
            rows.append(row)
            i += 1
        glyphs[code] = rows
        where[code] = number
    missing = [c for c in range(FIRST, LAST + 1) if c not in glyphs]
    if missing:
        shown = ", ".join(str(c) for c in missing[:12])
        more = "" if len(missing) <= 12 else f" and {len(missing) - 12} more"
        raise FontError(f"{path}: characters missing: {shown}{more}")
    return glyphs


def load_font(path):
    try:
        with open(path, encoding="ascii") as f:
            text = f.read()
    except UnicodeDecodeError as e:
        raise FontError(f"{path}: not plain ASCII ({e.reason} at byte {e.start})")
    except OSError as e:
        raise FontError(f"{path}: cannot read: {e.strerror}")
    return parse_font(text, path)


def build_sheet(glyphs):
    """{code: rows} -> the 128 x 48 'P' image of the font."""
    sheet = Image.new("P", SHEET_SIZE, 0)
    sheet.putpalette(PALETTE)
    pixels = sheet.load()
    for code, rows in glyphs.items():
        cx = (code - FIRST) % COLUMNS * GLYPH
        cy = (code - FIRST) // COLUMNS * GLYPH
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == "#":
                    pixels[cx + x, cy + y] = 1
    return sheet


def write_sheet(sheet, path):
    """Write via a temp file in the same folder so a failure leaves no half file."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".fontC64-", suffix=".png", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            sheet.save(f, format="PNG", optimize=False)
        # mkstemp makes the file private; give it the mode a plain open would.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description="Build platform/fontC64.png "
                                     "from the hand-drawn font source.")
    parser.add_argument("source", nargs="?", default=DEFAULT_SOURCE,
                        help=f"font source (default {DEFAULT_SOURCE})")
    parser.add_argument("output", nargs="?", default=DEFAULT_OUTPUT,
                        help=f"picture to write (default {DEFAULT_OUTPUT})")
    args = parser.parse_args(argv)
    try:
        glyphs = load_font(args.source)
    except FontError as e:
        print(f"make_font: {e}", file=sys.stderr)
        return 1
    try:
        write_sheet(build_sheet(glyphs), args.output)
    except OSError as e:
        print(f"make_font: {args.output}: cannot write: {e.strerror}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
