#!/usr/bin/python3
"""Makes the contact sheet of the game's pictures: the title and the eight
levels side by side, and under them each level cut into its numbered, framed
tiles as the play screen shows them (the blank cell left empty).

Usage: /usr/bin/python3 tools/art/contact_sheet.py [OUT.png]   (default docs/contact-sheet.png)
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import artlib  # noqa: E402
from corners import glyphs as load_font  # noqa: E402  (the font as the build reads it)


def print_text(rgb, x, y, text, colour, glyphs):
    for ch in text:
        g = glyphs[ch]
        region = rgb[y:y + 8, x:x + 8]
        region[g[: region.shape[0], : region.shape[1]]] = colour
        x += 9


def play_board(name, glyphs):
    """The solved board of one level as the play screen draws it."""
    indices, palette = artlib.load_indexed(os.path.join(ROOT, "levels", "art", name + ".png"))
    pal = np.array(palette, np.uint8)
    board = np.empty((162, 162, 3), np.uint8)
    board[:] = pal[0]
    for k in range(15):
        r, c = divmod(k, 4)
        tile = indices[40 * r:40 * r + 40, 40 * c:40 * c + 40]
        view = board[40 * r:40 * r + 40, 40 * c:40 * c + 40]
        mask = tile != 0  # index 0 shows the cleared screen, the same colour
        view[mask] = pal[tile[mask]]
    for k in range(15):
        r, c = divmod(k, 4)
        x, y = 40 * c, 40 * r
        board[y, x:x + 41] = pal[7]
        board[y + 40, x:x + 41] = pal[7]
        board[y:y + 41, x] = pal[7]
        board[y:y + 41, x + 40] = pal[7]
        print_text(board, x + 4, y + 4, str(k + 1), pal[7], glyphs)
    return board


def main():
    parser = argparse.ArgumentParser(description="Draws every picture, and each level cut into its numbered "
                                     "tiles as the play screen shows it, into one contact sheet.")
    parser.add_argument("out", nargs="?", default=os.path.join(ROOT, "docs", "contact-sheet.png"),
                        help="the PNG to write (default docs/contact-sheet.png)")
    out = parser.parse_args().out
    glyphs = load_font()
    gap = 8
    names = ["level%d" % n for n in range(8)]
    title_idx, title_pal = artlib.load_indexed(os.path.join(ROOT, "levels", "art", "title.png"))
    title = np.array(title_pal, np.uint8)[title_idx]
    width = 4 * 162 + 5 * gap
    height = gap + 132 + gap + 2 * (160 + gap) + 2 * (162 + gap)
    sheet = np.full((height, width, 3), 32, np.uint8)
    sheet[gap:gap + 132, gap:gap + 220] = title
    y = gap + 132 + gap
    for row in range(2):
        for col in range(4):
            idx, pal = artlib.load_indexed(os.path.join(ROOT, "levels", "art", names[4 * row + col] + ".png"))
            x = gap + col * (162 + gap)
            sheet[y:y + 160, x:x + 160] = np.array(pal, np.uint8)[idx]
        y += 160 + gap
    for row in range(2):
        for col in range(4):
            x = gap + col * (162 + gap)
            sheet[y:y + 162, x:x + 162] = play_board(names[4 * row + col], glyphs)
        y += 162 + gap
    img = Image.fromarray(sheet, "RGB")
    img = img.resize((img.width * 2, img.height * 2), Image.NEAREST)
    artlib.replace_file(out, lambda f: img.save(f, format="PNG"))
    print("wrote " + out)


if __name__ == "__main__":
    main()
