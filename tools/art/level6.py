"""Level 6 picture: a little bearded king on the grass before a vine-hung hill.

Coarse pixel art placed by hand: PICTURE below is the whole scene at 40 x 40
big pixels, one character each (LEGEND maps them to palette entries), and
make() blows every big pixel up to 4 x 4 screen pixels. Each wooden crate is
a light frame round two dark panels, crossed corner to corner by a light
brace. Index 7 is the white
of the numbers and status line; no big pixel uses it, the light colour of
the picture is an off-white instead.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

SCALE = 4

PALETTE = [
    0x316A,  # 0  k dark blue-violet: the hill, every outline
    0x34F4,  # 1  t teal sky, dark enough for the white numbers
    0x86B9,  # 2  l pale teal clouds
    0x3CA8,  # 3  v vine and grass shade
    0x7E4A,  # 4  V leaves and grass
    0x2C73,  # 5  T deep teal upper sky
    0xB206,  # 6  e red earth
    0xFFFF,  # 7  white, for the numbers only
    0x7125,  # 8  E dark earth, stones
    0xCC6A,  # 9  w light wood
    0x8286,  # 10 W dark wood, boots
    0xFE47,  # 11 c gold: crown, sun, belt
    0xFDD2,  # 12 s skin
    0xEF7D,  # 13 b off-white beard, ermine, bone
    0xD147,  # 14 R royal red robe
    0x5270,  # 15 h stones in the hill
]

LEGEND = {
    "k": 0, "t": 1, "l": 2, "v": 3, "V": 4, "T": 5, "e": 6, "E": 8,
    "w": 9, "W": 10, "c": 11, "s": 12, "b": 13, "R": 14, "h": 15,
}

PICTURE = [
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTll",
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTllll",
    "TTTTTTcccTTTTllTTTTTTTTTTTTTTTTTTTTTTTTT",
    "TTTTTcccccTTlllllTTTTTTkkkkkkTTTTTTTTTTT",
    "TTTTTcccccTllllllTTTTkkvvvvvvkkkTTTTTTTT",
    "tttttccccctttttttttkkvvkkkkvkvvvkkkttttt",
    "ttttttccctttttttttkvvkkkkkkvkvkkvvvkkktt",
    "tttttttttttttttttkvVvkkkkkkVvVvkkkkvvvvk",
    "ttttttttttttttttkvvkvkhkkkkkvkvkkhkkkkvv",
    "tttttttttttttttkkkvkvkkkkkkkvkvkkkkkkkvv",
    "ttttttttttttttkkkvkvkkkkkkkvkvkkkkkkkvkv",
    "ttttttttttttttkkVvVvkkkkkkVvkVkkkkkkVvVv",
    "ttlltttttttttkkkkvkvkkkhkkkVkkkkkhkkkvkv",
    "tllllltttttttkkkkkvkvkkkkkkkkkkkkkkkkkvv",
    "llllkkkkkkkkkkkkkkvkvkkkkkckckckkkkkkkvv",
    "ttttkwwwwwwkkkhkkVvVvkkkhkccccckkkkkkVvv",
    "ttttkwwWWWwkkkkkkvkvkkkkkkcRcRckkkkkkvkv",
    "ttttkwwwWWwkkkkkkvkvkkkkkkssssskkkkkkvkV",
    "ttttkwWwwWwkkkkkkvkvkkkkkkskskskkkkhkvkk",
    "ttttkwWWwwwkkkkkkVvVvkkkkkssssskkkkkkVvk",
    "ttttkwwwwwwkkkkhkkvkvkkkkkbsssbkkkkkkkvk",
    "kkkkkkkkkkkkkkkkkkvkvkkkkkbbbbbkkkkkkkvk",
    "kwwwwwwkwwwwwwkkkvkvkkkkkRRbbbRRkkkkkvkk",
    "kwWWWwwkwwWWWwkkkVVvkkkkkRRRbRRRkkkkVvkk",
    "kwWWwwwkwwwWWwkkkkkvkkkksRRRcRRRskkkkvkk",
    "kwWwwWwkwWwwWwkkkkkkvkhkkRRRcRRRkkkkkVkk",
    "kwwwWWwkwWWwwwkkkkkVkkkkkRRRcRRRkkkhkkkk",
    "kwwwwwwkwwwwwwkchkkkkkkkkbbbbbbbkkkkbkhk",
    "kkkkkkkkkkkkkkkkkkVkkVkvkkWWkWWkkkVkVkVk",
    "vvvvvvvvvvvvvvvvVVVVvvvvvvvvvvVVVVVVVVVV",
    "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv",
    "eeeeeeeeeeeeeeeeeeeeeeeeeeWeeeeeeeeeeeee",
    "eeeeeeEeeeeeeeeeeEeeeeeeeeWWeeeeeEeeeeee",
    "eeEEeeeeeeeebeeebeeeeEEeeeeWeeEeeeeeeeee",
    "eeeEeeeeeeeebbbbbeeeeeEeeeeeeeeeeeeeeeEe",
    "eeeeeeeeeeeebeeebeeeeeeeeeeeEeeececeeeEe",
    "EeeeeeeeeEEeeeeeeeeeeeeeeeeEeeeeeeceeeee",
    "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeEeeee",
]


def make():
    width = len(PICTURE[0])
    small = np.zeros((len(PICTURE), width), np.uint8)
    for y, row in enumerate(PICTURE):
        if len(row) != width:
            raise ValueError(f"level6 PICTURE: row {y} is {len(row)} wide, not {width}")
        for x, ch in enumerate(row):
            if ch not in LEGEND:
                raise ValueError(f"level6 PICTURE: row {y} column {x}: unknown character {ch!r}")
            small[y, x] = LEGEND[ch]
    big = np.kron(small, np.ones((SCALE, SCALE), np.uint8))
    assert not (big == 7).any()
    return big, list(PALETTE)


if __name__ == "__main__":
    indices, palette = make()
    artlib.save_indexed("levels/art/level6.png", indices, palette)
