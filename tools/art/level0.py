"""Level 0 picture: a space-adventure poster starring handheld consoles.

Pixel art placed by hand: every figure is a grid of characters below (one
character per pixel, LEGEND maps them to palette entries) and make() pastes
the figures onto a banded, starry purple sky at fixed spots. Only the sky
rings, the rubber-hose limbs and the glowing blade are drawn by code, as
one-pixel lines with hard edges, so nothing is dithered or antialiased.
The number corner of every tile is kept clear of the lighter figures so the
white numbers stay readable.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

SIZE = 160

PALETTE = [
    0x2846,  # 0  k dark purple: deep sky, every outline
    0x48F0,  # 1  p purple sky ring
    0x7993,  # 2  v violet glow behind the helmet
    0xCE7B,  # 3  g console grey
    0x7BD2,  # 4  m console shade, helmet sheen
    0xFEA8,  # 5  y blond mane, golden robot
    0xB1E3,  # 6  a auburn hair
    0xFFFF,  # 7  w white: stars, gloves, teeth (number colour)
    0x57EA,  # 8  G green blade glow
    0x18C4,  # 9  d helmet black
    0x5CBE,  # 10 b light blue planet, cockpits
    0x2AB6,  # 11 B deep blue planet
    0x9F3B,  # 12 s mint console screens
    0xCC06,  # 13 o dark gold: mane strands, engine flames
    0xE1A8,  # 14 r red: helmet eyes, buttons, boots
    0xFB96,  # 15 f pink: blush, lamps
]

LEGEND = {
    "k": 0, "p": 1, "v": 2, "g": 3, "m": 4, "y": 5, "a": 6, "w": 7,
    "G": 8, "d": 9, "b": 10, "B": 11, "s": 12, "o": 13, "r": 14, "f": 15,
}

# Left half of the helmeted console; the right half is its mirror image.
# Rows are right-aligned against the centre line. "h" and "j" are the sheen
# and glint of the light from the upper left: they turn dark on the right.
HELMET_HALF = [
    "...................................kkkkk",
    "...............................kkkkddkmg",
    "............................kkkddddddkmg",
    "..........................kkdddddddddkmg",
    ".........................kdhdddddddddkmg",
    ".......................kkhdddddddddddkmg",
    "......................kdhhdddddddddddkmg",
    ".....................kdhhdjddddddddddkmg",
    "....................kdhhdjjddddddddddkmg",
    "...................kdhhdjddddddddddddkmg",
    "..................kdhhdddddddddddddddkmg",
    ".................kdhhddddddddddddddddkmg",
    "................kdhhdddddddddddddddddkmg",
    "...............kdhhddddddddddddddddddkmg",
    "...............kdhhddddddddddddddddddkmg",
    "..............kdhddddddddddddddddddddkmg",
    "..............kdhddddddddddddddddddddkmg",
    ".............kdhdddddddddddddddddddddkmg",
    ".............kdhdddddddddddddddddddddkmg",
    "............kddddddddddddddddddddddddkmg",
    "............kddddddddddddddddddddddddkmg",
    "............kddddddddddddddddddddddddkmg",
    "...........kdddddddddddddddddddddddddkmg",
    "...........kdddddddddddddddddddddddddkmg",
    "...........kdddddddddddddddddddddddddkmg",
    "...........kdddddddddddddddddddddddddkmg",
    "..........kkkkkkkkkkkkkkkkkkkkkkkkkkkkmg",
    "..........kmmmmmmmmmmmmmmmmmmmmmmmmmmmgg",
    "..........kddddddddddddddddddddddddddddd",
    "..........kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "..........kddddddddkkkkkkkkkkkkkkkkkkkkk",
    "..........kddddddddkmmmmmmmmmmmmmmmmmmmm",
    "..........kmdddddddkmkkkkkkkkkkkkkkkkkkk",
    "..........kmdddddddkmkkkkkkkkkkkkkkkkkkk",
    "..........kmddkddddkmkkkkkkkkkkkkkkkkkkk",
    ".........kmdddkddddkmkkkkrrrkkkkkkkkkkkk",
    ".........kmdddkddddkmkkkkrrrrrrkkkkkkkkk",
    ".........kmdddkddddkmkkkkrrfffrrrkkkkkkk",
    ".........kmdddkddddkmkkkkrrffffrrrkkkkkk",
    ".........kmdddkddddkmkkkkkrrfffrrkkkkkkk",
    ".........kmddkdddddkmkkkkkkrrrrkkkkkkkkk",
    "........kmdddkdddddkmkkkkkkkkkkkkkkkkkkk",
    "........kmdddkdddddkmkkkkkkkkkkkkkkkkkkk",
    "........kmdddkdddddkmkkkkkkkkkkkkkkkkkkk",
    "........kmdddkdddddkmkkkkkkkkkkkkkkkkkkk",
    ".......kmddddkdddddkmkkkkkkkkkkkkkkkkkkk",
    ".......kmdddkddddddkmkkkkkkkkkkkkkkkkkkk",
    ".......kmdddkddddddkmkkkkkkkkkkkkkkkkkkk",
    "......kmddddkddddddkmkkkkkkkkkkkkkkkkkkk",
    "......kmddddkddddddkmkkkkkkkkkkkkkkkkkkk",
    "......kmddddkddddddkmkkkkkkkkmmmmmmmmmmm",
    "......kmddddkddddddkmkkkkkkkkkkkkkkkkkkk",
    ".....kmddddkdddddddkmkkkkkkkkkkmmmmmmmmm",
    ".....kmddddkdddddddkmkkkkkkkkkkkkkkkkkkk",
    ".....kmddddkdddddddkmkkkkkkkkkkkkmmmmmmm",
    "....kmdddddkdddddddkmkkkkkkkkkkkkkkkkkkk",
    "....kmdddddkdddddddkmmmmmmmmmmmmmmmmmmmm",
    "....kmdddddkdddddddkkkkkkkkkkkkkkkkkkkkk",
    "...kmdddddkdddddddddddddddkddddddddddddd",
    "...kmdddddkdddddddddddddddkddddddddddddd",
    "..kmddddddkdddddddddddddddkddddddddddddd",
    "..kmddddddkddddddddddddddddkdmmmmmmmmmmm",
    "..kmddddddkddddddddddddddddkdddddddddddd",
    ".kmdddddddkddddddddddddddddkdddddddddddd",
    ".kmddddddkddddddddddddddddddkdmmmmmmmmmm",
    "kmdddddddkddddddddddddddddddkddddddddddd",
    "kmdddddddkddddddddddddddddddkddddddddddd",
    "kmdddddddkdddddddddddddddddddkdmmmmmmmmm",
    "kmdddddddddddddddddddddddddddkdddddddddd",
    "kmdddddddddddddddddddddddddddkdddddddddd",
    "kdddddddddddddddddddddddddddddkkkkkkkkkk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
]

MANE = [
    "............................................",
    "............................................",
    "..................kk........................",
    "................kkyykkk.....................",
    "...............kyyyyyyykkkkkkkkkk...........",
    ".............kkyooyyyyooyyyyyoyyyk..........",
    "..........kkkyyyoyyyyooyyyyoooyyyyk.........",
    ".......kkkyoyyyyoyyyyoyyyyooyyyyyyk.........",
    ".....kkyyyyooyyyoyyyyoyyyooyyyyyyook........",
    ".....kyyyyyyoyyyooyyyoyyyoyyyyooooyk........",
    ".....kooyyyyooyyyoyyyyyyyyyyyooyyyyykkk.....",
    ".....kyooyyyyoyyyyyyyyyyyyyyooyyyyyyyyyk....",
    ".....kyyooyyyoyyyyyyyyyyyyyyyyyyyooooooykk..",
    ".....kyyyooyyyyyyyyyyyyyyyyyyyyoooyyyyyyyk..",
    "....kyyyyyooyyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "...koooyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "..kyyyoooyyyyyyyyyyyyyyyyyyyyyyyyoooooook...",
    ".kyyyyyyoooyyyyyyyyyyyyyyyyyyyyyyyyyyyyok...",
    ".kyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyk....",
    ".kyooyyyyyyyyyyyyyyyyyyyyyyyyyyyyoooyyyyk...",
    "..kyoooooooyyyyyyyyyyyyyyyyyyyyyyyyoooyyk...",
    "...kyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyoooyk..",
    "....kyyyyyyyyyyyyyyyyyyyyyyyyyyyooyyyyyyyk..",
    ".....kyyyyoooyyyyyyyyyyyyyyyyyyyyooyyyyyyk..",
    ".....koooooyyyyyyyyyyyyyyyyyyyoyyyooyyyykk..",
    ".....kyyyyyyyyooyyyyyyyyyyyyyyoyyyyooyyk....",
    ".....kyyyyyyyooyyyyyyyyyyyoyyyooyyyykkk.....",
    ".....kyyyyooooyyyyoyyyoyyyooyyyoyyyk........",
    ".....kkyyooyyyyyyooyyyoyyyyoyyyooyyk........",
    ".......kkkyyyyyyooyyyyoyyyyoyyyyoyk.........",
    "..........kkkyoooyyyyooyyyyoyyyyyyk.........",
    ".............kkyyyyyooyyyyooyyyyyk..........",
    "...............kyyyyoyykkkkkkkkkk...........",
    "................kkkkkkk.....................",
    "............................................",
]
HAIR = [
    "..............................................",
    "............kkkkkkkkkkkk......................",
    "..........kkaaraaaaaarrrkk....................",
    "........kkaaaraaaaaaaaaarakk.kkkkk............",
    "......kkaaarraaaaaaaaaaaarrakaaffak...........",
    ".....kaaaaraaaaaaaaaaaaaaaaraaaffaak..........",
    "....kaaaaraaaaaaaaaaaaaaaaaraaaafaaak.........",
    "....kaaaraaaaaaaaaaaaaaaaaaaraaaffaaak........",
    "...kaaaaraaaaaaaaaaaaaaaaaaakraaffaaak........",
    "...kaaaraaaaaaaaaaaaaaaaaaaakraaaaraaak.......",
    "..kaaaarkaaaaaaaaaaaaaaaaaaaakraaaaraaak......",
    "..kaaarakaaaaaaaaaaaaaaaaaaaaaraaaaaraak......",
    "..kaaarkaaaaaaaaaaaaaaaaaaaaaaraaaaaraaak.....",
    "..kaarkaaaaaaaaaaaaaaaaaaaaaaaraaaaaaraak.....",
    "..kaarkaaaaaaaaaaaaaaaaaaaaaaarkaaaaaaraak....",
    "..kaarkaaaaaaaaaaaaaaaaaaaaaaarakaaaaaarak....",
    "..kaaraaaaaaaaaaaaaaaaaaaaaaaaarkaaaaaarak....",
    "..kakraaaaaaaaaaaaaaaaaaaaaaaaarkakaaaaraak...",
    "..karaaaaaaaaaaaaaaaaaaaaaaaaaarkk.kaaaarak...",
    "..karaaaaaaaaaaaaaaaaaaaaaaaaaarak.kaaaarak...",
    "...kraaaaaaaaaaaaaaaaaaaaaaaaaark...kaaarak...",
    "....kaaaaaaaaaaaaaaaaaaaaaaaaaakk....kaarak...",
    "....kaaaaaaaaaaaaaaaaaaaaaaaaaak.....kaaark...",
    "....kkaaaaaaaaaaaaaaaaaaaaaaaak.......kaark...",
    ".....kaaaaaaaaaaaaaaaaaaaaaaak........kaark...",
    "......kkaaaaaaaaaaaaaaaaaaaak..........kak....",
    "........kkaaaaaaaaaaaaaaaaak...........kak....",
    "..........kaaaaaaaaaaaaaaakk............k.....",
    "...........kaaakkaaaaakkkk....................",
    "............kkk..kkkkk........................",
]
PLANET = [
    ".....................................",
    "..............kkkkkkkkk..............",
    "...........kkkbbbbbbbbbkkk...........",
    ".........kkbbbbbbbbbbbbbbbkk.........",
    "........kbbbbbbbbbbbbbbbbbbbk........",
    ".......kBbbbbbbbbbbbbbbbwwwwwk.......",
    "......kBBbbbbbbbbbbbbbbbbbbbbbk......",
    ".....kBbbbbbbbbbbbbbbbbbbbbbbbbk.....",
    "....kbbbbbbbbbbbbbbbbbbbbbbbbbbbk....",
    "...kBbbbbbbbbbbbbbbbbbbbbbbbbbbbbk...",
    "...kBBBBBbbbbbbbbbbbbbbwwwwwwwwwwk...",
    "..kBBBBBBBBBBBbbbbbbbbbbbbbbbbbbbbk..",
    "..kBBBBBBBBBBBBBBbbbbbbbbbbbbbbbbbk..",
    "..kBBBBBBBBBBBBBBbbbbbbbbbbbbbbbbbk..",
    ".kBBBBBBBBBBBBBbbbbbbbbbbbbbbbbbbbbk.",
    ".kBBBBBBBBBBBbbbbbbbbbbbbbbbwwwwwwwk.",
    ".kBBBBBBBBBBBbbbbbbbbbbbbbbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBbbbbbbbbbbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbk.",
    ".kBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbbbk.",
    "..kBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbk..",
    "..kBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbk..",
    "..kBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbbk..",
    "...kBBBBBBBBBBBBBBBBBBBBBBBBBBBBBk...",
    "...kBBBBBBBBBBBBBBBBBBBBBBBBBBBBBk...",
    "....kBBBBBBBBBBBBBBBBBBBBBBBBBBbk....",
    ".....kBBBBBBBBBBBBBBBBBBBBBBBbbk.....",
    "......kBBBBBBBBBBBBBBBBBBBBBBBk......",
    ".......kBBBBBBBBBBBBBBBBBBBBBk.......",
    "........kBBBBBBBBBBBBBBBBBBBk........",
    ".........kkBBBBBBBBBBBBBBBkk.........",
    "...........kkkBBBBBBBBBkkk...........",
    "..............kkkkkkkkk..............",
    ".....................................",
]

# The console body both heroes share; "s" is the screen the face goes on.
CONSOLE = [
    "..kkkkkkkkkkkkkkkkkkkk..",
    ".kggggggggggggggggggggk.",
    "kggggggggggggggggggggggk",
    "kgmmmmmmmmmmmmmmmmmmmmgk",
    "kgmkkkkkkkkkkkkkkkkkkmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgrksssssssssssssssskmgk",
    "kgrksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmksssssssssssssssskmgk",
    "kgmkkkkkkkkkkkkkkkkkkmgk",
    "kgmmmmmmmmmmmmmmmmmmmmgk",
    "kgggggggggggggggggggggmk",
    "kgmmmmmmggggggggggggggmk",
    "kgggggggggggggggggggggmk",
    "kgggggggggggggggggggggmk",
    "kggggkkkggggggggggkkggmk",
    "kggggkkkgggggggggkrrkgmk",
    "kggkkkkkkkgggggggkrrkgmk",
    "kggkkkmkkkggggkkggkkggmk",
    "kggkkkkkkkgggkrrkgggggmk",
    "kggggkkkgggggkrrkgggggmk",
    "kggggkkkggggggkkggggggmk",
    "kgggggggggggggggggggggmk",
    "kgggggggggggggggggggggmk",
    "kggggggmmmgmmmggggggggmk",
    "kgggggggggggggggggggggmk",
    "kgggggggggggggggggmgmgmk",
    "kggggggggggggggggmgmgmmk",
    "kgggggggggggggggmgmgmgmk",
    "kggggggggggggggmgmgmggmk",
    ".kmmmmmmmmmmmmmmmmmmmmk.",
    "..kkkkkkkkkkkkkkkkkkkk..",
]

FACE_BLOND = [
    "ssssssssssssssss",
    "ssssssssssssssww",
    "sskksssssssskkss",
    "sssskksssskkssss",
    "ssssssssssssssss",
    "ssskkksssskkksss",
    "ssskwksssskwksss",
    "ssskkksssskkksss",
    "ssskkksssskkksss",
    "ssssssssssssssss",
    "sffsssssssssffss",
    "sssskkkkkkkkssss",
    "sssskwwwwwwkssss",
    "ssssskrrrrksssss",
    "sssssskkkkssssss",
    "ssssssssssssssss",
]

FACE_AUBURN = [
    "ssssssssssssssss",
    "ssssssssssssssww",
    "ssssssssssssssss",
    "ssksssssssssskss",
    "ssskkkksskkkksss",
    "ssskkksssskkksss",
    "ssskwksssskwksss",
    "ssskkksssskkksss",
    "ssssssssssssssss",
    "sffsssssssssffss",
    "ssssssssssssssss",
    "ssssssssssskssss",
    "ssssskkkkkksssss",
    "ssssssssssssssss",
    "ssssssssssssssss",
    "ssssssssssssssss",
]

GLOVE = [
    ".kkk.",
    "kwwwk",
    "kwwwk",
    "kwwwk",
    ".kkk.",
]

# The crown of the mane, flaring up above the console.
MANE_TOP = [
    "....k.........k.......",
    "...kyk.......kyk......",
    "...kyyk.....kyyk...k..",
    "..kyyyk....kyyyk..kyk.",
    "..kyoyyk..kyyoyk.kyyk.",
    ".kyyoyyk.kyyoyyk.kyyk.",
    ".kyoyyyykyyoyyyykyyyk.",
    "kyyoyyyyyyyoyyyyyyoyyk",
    "kyoyyyyyyyoyyyyyyoyyyk",
    "kyyyyyyyyyyyyyyyyyyyyk",
    "yyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyy",
]

# Spiky blond bangs over the top of the console.
BANGS = [
    "yyyyyyyyyyyyyyyyyyyyyyyy",
    "yyoyyyyyoyyyyyyoyyyyyoyy",
    "yoyyyyyoyyyyyyoyyyyyoyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyy",
    "kyyyykkyyyykkyyyykkyyyyk",
    ".kyyk..kyyk..kyyk..kyyk.",
    "..kk....kk....kk....kk..",
]

# Auburn fringe swept across the top of the console.
FRINGE = [
    "aaaaaaaaaaaaaaaaaaaaaaaa",
    "aaaaaaraaaaaaaaaaaaaaaaa",
    "aaaaaraaaaaaaaarraaaaaaa",
    "aaaaraaaaaaaaarraaaaaakk",
    "aaarraaaaaaarraaaakkkk..",
    "aarraaaaaarraakkkk......",
    "aaaaaaakkkkkkk..........",
    "kkkkkkk.................",
]

BOOT = [
    ".kkkk.",
    "krrrrk",
    "kkkkkk",
]

# A starfighter heading left, its engines burning on the right.
FIGHTER = [
    "..............kkk.........",
    ".............kggk.........",
    "............kggmk.........",
    ".....kkkkkkkggmmkkkk......",
    "...kkgggggrrrggggggkkk....",
    ".kkbbbggggggggggggggggmkff",
    "kgbbwbgggggggggggggggmmkof",
    ".kkmmmmmmmmmmmmmmmmmmmmkkf",
    "...kkmmmmmmmmmmmmmmmkkk...",
    ".....kkkkkkkmmmmkkkk......",
    "............kmmmk.........",
    ".............kmmk.........",
    "..............kkk.........",
]

SAUCER = [
    "........kkkkkk........",
    "......kkbbbbwbkk......",
    ".....kbbbbbbbbwbk.....",
    "..kkkkkkkkkkkkkkkkkk..",
    ".kggggggggggggggggggk.",
    "kgggfgggfgggfgggfgggmk",
    ".kmmmmmmmmmmmmmmmmmmk.",
    "..kkkkkkkkkkkkkkkkkk..",
]

# A small shuttle heading right.
SHUTTLE = [
    "kkk.........",
    "kgmkkkk.....",
    "fkgggggkkk..",
    "ofkggggbbbkk",
    "fkmmmmmmkk..",
    "kmmkkkk.....",
    "kkk.........",
]

DOME_ROBOT = [
    ".......k.......",
    ".......f.......",
    ".....kkkkk.....",
    "...kkbbbbbkk...",
    "..kbbwbbbbbbk..",
    ".kbbbbkkkbbbbk.",
    ".kbbbkrrrkbbbk.",
    ".kbbbbkkkbbbbk.",
    ".kkkkkkkkkkkkk.",
    ".kwwwwwwwwwwwk.",
    ".kwbbwwwwwmmwk.",
    "kkwwwwwwwwwwwkk",
    "kgkwbbbbbwwwkgk",
    "kgkwwwwwwwwwkgk",
    "kgkwmmwwwbbwkgk",
    "kgkwwwwwwwwwkgk",
    "kkkkkkkkkkkkkkk",
    "kmk.kmmmmmk.kmk",
    "kmk..kmmmk..kmk",
    "kmmk.kkkkk.kmmk",
    "kkkkk.....kkkkk",
]

GOLD_ROBOT = [
    ".....kkkkk.....",
    "....kyyyyok....",
    "...kyyyyyyok...",
    "..mkykfykfokm..",
    "..mkyyyyyyokm..",
    "...kyykkkyok...",
    "....kyyyyok....",
    ".....kkkkk.....",
    "..kkkkkkkkkkk..",
    ".kyyyyyyyyyyok.",
    "kyykyyyyyyykyok",
    "kyokyyfffyykyok",
    "kyokyyyyyyykyok",
    "kyokyoooooykyok",
    "kyokyyyyyyykyok",
    "kmkkyyyyyyokkmk",
    "...kkkkkkkkk...",
    "...kyok.kyok...",
    "...kyok.kyok...",
    "...kyok.kyok...",
    "..kkyok.kyokk..",
    "..kyyok.kyyok..",
    "..kkkkk.kkkkk..",
]

BLASTER = [
    ".kk..",
    "kmmk.",
    "kmmk.",
    "kmmkk",
    "kgmmk",
    "kmmmk",
    ".kkk.",
]


# The pad and a button on the helmeted console's body, below its screen.
DPAD = [
    "...ggm...",
    "...gmm...",
    "...gmm...",
    "gggmmmggm",
    "gmmmmmmmm",
    "mmmmmmmmm",
    "...mmm...",
    "...mmm...",
    "...mmm...",
]
BUTTON = [
    ".rrr.",
    "rffrr",
    "rfrrr",
    "rrrrr",
    ".rrr.",
]


def grid(rows, name):
    """Index array (-1 = transparent) of a figure; uneven rows are a typo."""
    width = len(rows[0])
    for n, row in enumerate(rows):
        if len(row) != width:
            raise ValueError(f"level0 figure {name}: row {n} is {len(row)} wide, not {width}")
    out = np.full((len(rows), width), -1, np.int16)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != ".":
                out[y, x] = LEGEND[ch]
    return out


def helmet():
    half = [row.rjust(40, ".") for row in HELMET_HALF]
    left = [row.replace("h", "m").replace("j", "g") for row in half]
    right = [row.replace("h", "d").replace("j", "d")[::-1] for row in half]
    return grid([a + b for a, b in zip(left, right)], "HELMET_HALF")


def paste(img, fig, x, y):
    h, w = fig.shape
    view = img[y:y + h, x:x + w]
    mask = fig >= 0
    view[mask] = fig[mask]


def line(x0, y0, x1, y1):
    """Pixels of a one-pixel Bresenham line."""
    pts = []
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    err = dx + dy
    while True:
        pts.append((x0, y0))
        if (x0, y0) == (x1, y1):
            return pts
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def limb(img, x0, y0, x1, y1):
    """A rubber-hose limb: a two-pixel grey line inside a dark outline."""
    core = set()
    for x, y in line(x0, y0, x1, y1):
        core.update({(x, y), (x + 1, y)})
    for x, y in core:
        for ox in (-1, 0, 1):
            for oy in (-1, 0, 1):
                if (x + ox, y + oy) not in core:
                    img[y + oy, x + ox] = LEGEND["k"]
    for x, y in core:
        img[y, x] = LEGEND["g"]


# Corners of the tiles where the numbers are printed; stars stay out of them.
def in_number_corner(x, y):
    return 4 <= x % 40 <= 21 and 4 <= y % 40 <= 13


def sky():
    img = np.zeros((SIZE, SIZE), np.int16)
    yy, xx = np.mgrid[0:SIZE, 0:SIZE]
    d = np.hypot(xx - 80, (yy - 50) * 1.1)
    img[d < 72] = LEGEND["p"]
    img[d < 52] = LEGEND["v"]
    rng = np.random.RandomState(0)
    placed = 0
    while placed < 70:
        x, y = rng.randint(2, SIZE - 2), rng.randint(1, 146)
        if in_number_corner(x, y) or in_number_corner(x + 2, y + 2) or in_number_corner(x - 2, y - 2):
            continue
        placed += 1
        if placed <= 9:
            img[y, x] = LEGEND["w"]
            for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                img[y + oy, x + ox] = LEGEND["v"] if img[y, x + 1] != LEGEND["v"] else LEGEND["w"]
        elif placed % 3:
            img[y, x] = LEGEND["w"]
        else:
            img[y, x] = LEGEND["v"] if img[y, x] != LEGEND["v"] else LEGEND["w"]
    return img


def ground(img):
    """Dark rocky ground with a violet rim, hand-set heights along x."""
    knots = [(0, 151), (12, 149), (30, 151), (48, 150), (60, 153), (80, 152),
             (96, 150), (112, 153), (130, 151), (146, 152), (159, 149)]
    for (xa, ya), (xb, yb) in zip(knots, knots[1:]):
        for x in range(xa, xb + 1):
            top = ya + (yb - ya) * (x - xa) // (xb - xa)
            img[top:, x] = LEGEND["k"]
            img[top, x] = LEGEND["v"]
    for x, y in ((8, 155), (9, 155), (40, 157), (41, 157), (42, 157), (70, 156),
                 (100, 158), (101, 158), (128, 156), (150, 157), (151, 157)):
        img[y, x] = LEGEND["p"]


def blade(img, hx, hy, tx, ty):
    """A glowing blade: white core, green rim, one pixel each."""
    core = line(hx, hy, tx, ty)
    for x, y in core:
        for ox in (-1, 1):
            img[y, x + ox] = LEGEND["G"]
    for x, y in core:
        img[y, x] = LEGEND["w"]
    img[ty - 1, tx] = LEGEND["G"]


def console(face, recolour=None):
    fig = grid(CONSOLE, "CONSOLE")
    for old, new in (recolour or {}).items():
        fig[fig == LEGEND[old]] = LEGEND[new]
    fig[5:21, 4:20] = grid(face, "FACE")
    return fig


def make():
    img = sky()
    paste(img, grid(PLANET, "PLANET"), 2, 19)
    paste(img, grid(FIGHTER, "FIGHTER"), 128, 15)
    paste(img, grid(SAUCER, "SAUCER"), 132, 57)
    paste(img, grid(SHUTTLE, "SHUTTLE"), 6, 64)
    paste(img, grid(SHUTTLE, "SHUTTLE")[:, ::-1], 144, 79)
    paste(img, helmet(), 40, 2)
    # the helmeted one is a console too: a pad and two buttons on its body
    paste(img, grid(DPAD, "DPAD"), 53, 61)
    paste(img, grid(BUTTON, "BUTTON"), 95, 64)
    paste(img, grid(BUTTON, "BUTTON"), 101, 60)
    ground(img)

    # blond hero: mane behind, console, limbs, blade raised to the right
    paste(img, grid(MANE, "MANE"), 11, 89)
    paste(img, grid(MANE_TOP, "MANE_TOP"), 22, 83)
    limb(img, 27, 139, 26, 146)
    limb(img, 37, 139, 38, 146)
    paste(img, grid(BOOT, "BOOT"), 23, 147)
    paste(img, grid(BOOT, "BOOT")[:, ::-1], 36, 147)
    paste(img, console(FACE_BLOND), 21, 96)
    paste(img, grid(BANGS, "BANGS"), 21, 94)
    limb(img, 44, 119, 50, 113)
    limb(img, 20, 118, 15, 121)
    # the blade points up at the helmet but stops short of it
    blade(img, 54, 109, 70, 78)
    paste(img, grid(["kmmk", "kmmk", "kggk", "kmmk"], "HILT"), 53, 108)
    paste(img, grid(GLOVE, "GLOVE"), 50, 110)
    paste(img, grid(GLOVE, "GLOVE"), 11, 119)

    # auburn hero
    paste(img, grid(HAIR, "HAIR"), 95, 93)
    limb(img, 107, 141, 106, 148)
    limb(img, 118, 141, 119, 148)
    paste(img, grid(BOOT, "BOOT"), 103, 149)
    paste(img, grid(BOOT, "BOOT")[:, ::-1], 116, 149)
    # her console is a blue one, so the two lower halves differ
    paste(img, console(FACE_AUBURN, {"g": "b", "m": "B"}), 101, 98)
    paste(img, grid(FRINGE, "FRINGE"), 101, 96)
    limb(img, 99, 120, 94, 114)
    limb(img, 125, 119, 129, 121)
    paste(img, grid(BLASTER, "BLASTER"), 90, 104)
    paste(img, grid(GLOVE, "GLOVE"), 90, 110)
    paste(img, grid(GLOVE, "GLOVE"), 129, 119)

    paste(img, grid(DOME_ROBOT, "DOME_ROBOT"), 62, 132)
    paste(img, grid(GOLD_ROBOT, "GOLD_ROBOT"), 141, 128)
    return img.astype(np.uint8), list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level0.png", indices, palette)
