"""The GIF capture end to end: the real program writes a GIF with --gif while
it dumps every frame, and another decoder (Pillow) reads the GIF back. Every
GIF frame must equal its game frame pixel for pixel and colour for colour,
start within 1/100 s of it, and store no more than the rectangle that
changed; identical game frames must be merged. The file's structure (loop,
colour tables, rectangles, delays) is read by the small block parser below.

    gif_test.py VORAN
"""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops

VORAN = None
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FULL_GAME = os.path.join(ROOT, "tests", "data", "full-game.txt")
FULL_GAME_FRAMES = 1789
SEED = 2026  # the script's own seed line
# The headless clock is virtual and the frame gate opens once more than the
# 50 ms of a frame at 20 fps have passed: frame k starts at 51 * k ms.
FRAME_MS = 51


def run(*args):
    return subprocess.run([VORAN, *args], capture_output=True, text=True, timeout=600)


def parse_gif(data):
    """The blocks of a GIF: screen size, global table, loop count and, per
    image, its rectangle, local table (or None), delay, transparent index and
    disposal. Fails on anything that is not a well-formed GIF89a."""
    assert data[:6] == b"GIF89a", data[:6]
    pos = 6
    width, height, flags = int.from_bytes(data[6:8], "little"), int.from_bytes(data[8:10], "little"), data[10]
    pos = 13
    table = None
    if flags & 0x80:
        size = 3 << ((flags & 7) + 1)
        table = [tuple(data[pos + i:pos + i + 3]) for i in range(0, size, 3)]
        pos += size
    gif = {"width": width, "height": height, "table": table, "loop": None, "frames": []}
    control = None
    while True:
        block = data[pos]
        pos += 1
        if block == 0x3B:
            assert pos == len(data), "bytes after the trailer"
            return gif
        if block == 0x21:
            label = data[pos]
            pos += 1
            subs = []
            while data[pos]:
                subs.append(data[pos + 1:pos + 1 + data[pos]])
                pos += 1 + data[pos]
            pos += 1
            if label == 0xF9:
                packed = subs[0][0]
                control = {"delay": int.from_bytes(subs[0][1:3], "little"),
                           "transparent": subs[0][3] if packed & 1 else None,
                           "disposal": (packed >> 2) & 7}
            elif label == 0xFF and subs[0] == b"NETSCAPE2.0":
                gif["loop"] = int.from_bytes(subs[1][1:3], "little")
            continue
        assert block == 0x2C, "unknown block 0x%02x at byte %d" % (block, pos - 1)
        x, y, w, h = (int.from_bytes(data[pos + i:pos + i + 2], "little") for i in range(0, 8, 2))
        flags = data[pos + 8]
        pos += 9
        local = None
        if flags & 0x80:
            size = 3 << ((flags & 7) + 1)
            local = [tuple(data[pos + i:pos + i + 3]) for i in range(0, size, 3)]
            pos += size
        pos += 1  # LZW minimum code size
        while data[pos]:
            pos += 1 + data[pos]
        pos += 1
        assert control is not None, "an image without its graphic control extension"
        gif["frames"].append({"rect": (x, y, w, h), "local": local, **control})
        control = None


def decoded_frames(path):
    """Every frame of the GIF as Pillow shows it, composited, in RGB."""
    frames = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            frames.append(im.convert("RGB"))
    return frames


def dumps(directory, count):
    """The frame dumps as RGB pictures, and their palettes."""
    pictures, palettes = [], []
    for k in range(count):
        with Image.open(os.path.join(directory, "frame-%06d.png" % k)) as im:
            palette = im.getpalette()[:48]
            palettes.append([tuple(palette[i:i + 3]) for i in range(0, 48, 3)])
            pictures.append(im.convert("RGB"))
    return pictures, palettes


def first_difference(a, b):
    box = ImageChops.difference(a, b).getbbox()
    if box is None:
        return None
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        for x in range(x0, x1):
            if a.getpixel((x, y)) != b.getpixel((x, y)):
                return x, y, a.getpixel((x, y)), b.getpixel((x, y))


class FullGame(unittest.TestCase):
    """The whole game played through, captured at scale 1."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        cls.gif_path = os.path.join(d, "game.gif")
        r = run("--headless", "--frames", str(FULL_GAME_FRAMES), "--input", FULL_GAME,
                "--gif", cls.gif_path, "--dump", os.path.join(d, "dump"))
        assert r.returncode == 0, r.stderr
        with open(cls.gif_path, "rb") as f:
            cls.data = f.read()
        cls.gif = parse_gif(cls.data)
        cls.decoded = decoded_frames(cls.gif_path)
        cls.dumps, cls.palettes = dumps(os.path.join(d, "dump"), FULL_GAME_FRAMES)
        # The game frames where the picture changes: each starts a GIF frame.
        cls.starts = [0] + [k for k in range(1, FULL_GAME_FRAMES)
                            if ImageChops.difference(cls.dumps[k], cls.dumps[k - 1]).getbbox()]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_file_loops_forever_at_the_screen_size(self):
        self.assertEqual((self.gif["width"], self.gif["height"]), (220, 176))
        self.assertEqual(self.gif["loop"], 0)
        self.assertEqual(self.gif["table"], self.palettes[0], "the global table is the first frame's palette")

    def test_identical_frames_are_merged_and_every_frame_is_exact(self):
        self.assertEqual(len(self.decoded), len(self.starts),
                         "one GIF frame for each change of the picture (seed %d)" % SEED)
        for j, k in enumerate(self.starts):
            wrong = first_difference(self.decoded[j], self.dumps[k])
            self.assertIsNone(wrong, "GIF frame %d, game frame %d (seed %d): pixel (x, y), GIF colour, "
                                     "game colour = %s" % (j, k, SEED, wrong))

    def test_each_frame_stores_only_the_rectangle_that_changed(self):
        frames = self.gif["frames"]
        self.assertEqual(frames[0]["rect"], (0, 0, 220, 176))
        for j in range(1, len(frames)):
            k = self.starts[j]
            x0, y0, x1, y1 = ImageChops.difference(self.dumps[k], self.dumps[k - 1]).getbbox()
            self.assertEqual(frames[j]["rect"], (x0, y0, x1 - x0, y1 - y0), "GIF frame %d, game frame %d" % (j, k))
            self.assertEqual(frames[j]["disposal"], 1, "each frame stays under the next")
            # Where most of the rectangle stayed, its pixels are written
            # transparent (some may continue a run of their own colour),
            # unless the changed pixels need all 16 colours.
            mask = ImageChops.difference(self.dumps[k], self.dumps[k - 1]).convert("L").point(
                lambda v: 255 if v else 0)
            if mask.histogram()[255] * 2 < (x1 - x0) * (y1 - y0) and frames[j]["transparent"] is None:
                needed = {c for c, m in zip(self.dumps[k].getdata(), mask.getdata()) if m}
                self.assertEqual(len(needed), 16, "GIF frame %d, game frame %d: no transparent index" % (j, k))

    def test_a_local_colour_table_only_where_the_palette_differs(self):
        for j, frame in enumerate(self.gif["frames"]):
            palette = self.palettes[self.starts[j]]
            if palette == self.palettes[0]:
                self.assertIsNone(frame["local"], "GIF frame %d has the global palette" % j)
            else:
                self.assertIsNotNone(frame["local"], "GIF frame %d: palette changed, no table" % j)

    def test_every_frame_starts_within_a_hundredth_of_the_game(self):
        elapsed_cs = 0
        for j, frame in enumerate(self.gif["frames"]):
            game_ms = FRAME_MS * self.starts[j]
            self.assertLessEqual(abs(elapsed_cs * 10 - game_ms), 10,
                                 "GIF frame %d starts at %d0 ms, game frame %d at %d ms"
                                 % (j, elapsed_cs, self.starts[j], game_ms))
            self.assertGreaterEqual(frame["delay"], 2, "viewers slow down delays under 2/100 s")
            elapsed_cs += frame["delay"]
        self.assertLessEqual(abs(elapsed_cs * 10 - FRAME_MS * FULL_GAME_FRAMES), 10, "the clip's length")

    def test_the_same_run_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            again = os.path.join(d, "again.gif")
            r = run("--headless", "--frames", str(FULL_GAME_FRAMES), "--input", FULL_GAME, "--gif", again)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(again, "rb") as f:
                self.assertTrue(f.read() == self.data, "the coder threads changed the file")


class Scaled(unittest.TestCase):
    def test_each_pixel_becomes_a_square_of_the_scale(self):
        frames = 240  # the title and the first level's set-up and play
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "big.gif")
            r = run("--headless", "--frames", str(frames), "--input", FULL_GAME, "--gif", path,
                    "--gif-scale", "3", "--dump", os.path.join(d, "dump"))
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(path, "rb") as f:
                gif = parse_gif(f.read())
            self.assertEqual((gif["width"], gif["height"]), (660, 528))
            for frame in gif["frames"]:
                self.assertTrue(all(v % 3 == 0 for v in frame["rect"]), frame["rect"])
            pictures, _ = dumps(os.path.join(d, "dump"), frames)
            starts = [0] + [k for k in range(1, frames)
                            if ImageChops.difference(pictures[k], pictures[k - 1]).getbbox()]
            decoded = decoded_frames(path)
            self.assertEqual(len(decoded), len(starts))
            for j, k in enumerate(starts):
                wrong = first_difference(decoded[j], pictures[k].resize((660, 528), Image.NEAREST))
                self.assertIsNone(wrong, "GIF frame %d, game frame %d (seed %d): %s" % (j, k, SEED, wrong))


class Failures(unittest.TestCase):
    """A GIF that cannot be written is reported in one line, like every other
    output, and nothing half-written stays behind."""

    def test_a_full_disk_fails_the_run(self):
        if not os.path.exists("/dev/full"):
            self.fail("this machine has no /dev/full")
        r = run("--headless", "--frames", "400", "--gif", "/dev/full")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, "voran: --gif: cannot write '/dev/full': No space left on device\n")

    def test_another_output_failing_keeps_the_gif_whole(self):
        # Each output succeeds or fails on its own: the trace's full disk
        # ends the run, and the GIF holds every frame shown until then.
        with tempfile.TemporaryDirectory() as d:
            r = run("--headless", "--frames", "400", "--gif", os.path.join(d, "clip.gif"), "--trace", "/dev/full")
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertEqual(r.stderr, "voran: --trace: cannot write '/dev/full': No space left on device\n")
            self.assertEqual(os.listdir(d), ["clip.gif"])
            with Image.open(os.path.join(d, "clip.gif")) as gif:
                self.assertEqual(gif.size, (220, 176))
                gif.seek(0)

    def test_bad_paths_and_scales_are_refused_before_the_run(self):
        with tempfile.TemporaryDirectory() as d:
            cases = [
                (["--gif", os.path.join(d, "missing", "clip.gif")], "--gif"),
                (["--gif", d], "--gif"),
                (["--gif", os.path.join(d, "a.gif"), "--gif-scale", "9"], "--gif-scale"),
                (["--gif", os.path.join(d, "a.gif"), "--trace", os.path.join(d, "a.gif")], "--gif"),
            ]
            for args, flag in cases:
                r = run("--headless", "--frames", "3", *args)
                self.assertEqual(r.returncode, 2, "%s: %s" % (args, r.stderr))
                self.assertIn(flag, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
            self.assertEqual(os.listdir(d), [])


if __name__ == "__main__":
    VORAN = sys.argv.pop(1)
    unittest.main()
