"""Renders sample text in the game's font so the glyphs can be judged by eye.

Lays out the alphabet, the digits, look-alike pairs and the game's own texts
the way the game prints them (8 x 9 cells, 9-pixel advance, 5 for a space),
in a few of the levels' text/background colours, and writes the result at 1x
and 3x (nearest neighbour) under /tmp.

Run from the repository root:
    /usr/bin/python3 tools/font/preview.py [SOURCE]
"""

import os
import sys

from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_font  # noqa: E402  (sits next to this script)

ADVANCE, SPACE_ADVANCE, LINE = 9, 5, 9
OUT_1X = "/tmp/fontC64_preview_1x.png"
OUT_3X = "/tmp/fontC64_preview_3x.png"

SAMPLES = [
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    "0123456789",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7f",
    "0O 1lI| 5S 8B 2Z 6b 9g rn vy il",
    "VORAN",
    "@Marrowfields",
    "Mov:12 Score:3400 Lvl:8",
    "WELL DONE!",
    "You master Voran!",
    "Final Score:",
    "Any key to restart",
    "Back",
    "Title screen",
    "Select level",
    "Shuffle",
    "Voran is the remake of the classic 15-puzzle.",
    "Purpose of the game:slide all tiles in order.",
    "Press B to highlight.",
    "Have fun.",
    "by dorvin_quale",
    "Art by @tarvo",
]

# (text, background) pairs taken from the levels' colour table, so the font is
# seen on the colours it will really be printed on.
SCHEMES = [
    ((255, 255, 255), (41, 8, 49)),     # level 0: white on dark purple
    ((24, 28, 33), (74, 101, 49)),      # level 1: near-black on olive green
    ((8, 105, 214), (255, 206, 99)),    # level 2: medium blue on light orange
]


def text_width(text):
    return sum(SPACE_ADVANCE if ch == " " else ADVANCE for ch in text)


def draw_text(canvas, sheet, x, y, text, ink, paper):
    """Print like the game: each glyph in an 8 x 9 cell, background included."""
    for ch in text:
        code = ord(ch)
        if ch == " ":
            x += SPACE_ADVANCE
            continue
        cx = (code - make_font.FIRST) % make_font.COLUMNS * make_font.GLYPH
        cy = (code - make_font.FIRST) // make_font.COLUMNS * make_font.GLYPH
        for gy in range(LINE):
            for gx in range(make_font.GLYPH):
                on = gy < make_font.GLYPH and sheet.getpixel((cx + gx, cy + gy))
                canvas.putpixel((x + gx, y + gy), ink if on else paper)
        x += ADVANCE


def render(glyphs):
    sheet = make_font.build_sheet(glyphs)
    margin = 4
    column_w = max(text_width(t) for t in SAMPLES) + 2 * margin
    height = len(SAMPLES) * (LINE + 2) + 2 * margin
    canvas = Image.new("RGB", (column_w, height * len(SCHEMES)))
    for k, (ink, paper) in enumerate(SCHEMES):
        top = k * height
        canvas.paste(paper, (0, top, column_w, top + height))
        for n, text in enumerate(SAMPLES):
            draw_text(canvas, sheet, margin, top + margin + n * (LINE + 2),
                      text, ink, paper)
    return canvas


def main(argv):
    source = argv[1] if len(argv) > 1 else make_font.DEFAULT_SOURCE
    try:
        glyphs = make_font.load_font(source)
    except make_font.FontError as e:
        print(f"preview: {e}", file=sys.stderr)
        return 1
    image = render(glyphs)
    image.save(OUT_1X)
    image.resize((image.width * 3, image.height * 3), Image.NEAREST).save(OUT_3X)
    print(OUT_1X)
    print(OUT_3X)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
