"""Plays the libretro core (voran_libretro.so) as a front end would, for the
page's tests: loads it with ctypes, optionally puts a state file back
(retro_unserialize), runs it as a 60 Hz front end that takes duplicates
until it has shown one new game frame for each button mask given (bit n for
button n, as the page's samples; the mask is held at every refresh up to
that frame), writes each game frame as RGB565 (little-endian, 220 x 176) to
OUT, and optionally saves its state (retro_serialize) at the end.

  /usr/bin/python3 core.py CORE OUT MASKS [--load STATE] [--save STATE]

MASKS is the masks separated by commas. Nonzero exit with one line on error.
"""

import argparse
import ctypes
import sys

WIDTH, HEIGHT = 220, 176
ENV_GET_CAN_DUPE, ENV_SET_PIXEL_FORMAT = 3, 10
# A game frame every 51 ms is every third or fourth refresh at 60 Hz.
MOST_REFRESHES_A_FRAME = 4
# The joypad ids the core reads for the console's buttons L U R D A B C.
JOYPAD = {6: 0, 4: 1, 7: 2, 5: 3, 8: 4, 0: 5, 3: 6}

EnvFn = ctypes.CFUNCTYPE(ctypes.c_bool, ctypes.c_uint, ctypes.c_void_p)
VideoFn = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_size_t)
PollFn = ctypes.CFUNCTYPE(None)
StateFn = ctypes.CFUNCTYPE(ctypes.c_int16, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint)
SampleFn = ctypes.CFUNCTYPE(None, ctypes.c_int16, ctypes.c_int16)
BatchFn = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t)


class GameInfo(ctypes.Structure):
    _fields_ = [("path", ctypes.c_char_p), ("data", ctypes.c_void_p), ("size", ctypes.c_size_t),
                ("meta", ctypes.c_char_p)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("core")
    parser.add_argument("out")
    parser.add_argument("masks")
    parser.add_argument("--load")
    parser.add_argument("--save")
    args = parser.parse_args()
    masks = [int(m) for m in args.masks.split(",")] if args.masks else []
    core = ctypes.CDLL(args.core)
    state = {"mask": 0, "frames": []}

    def environment(cmd, data):
        if cmd == ENV_GET_CAN_DUPE:
            ctypes.cast(data, ctypes.POINTER(ctypes.c_bool))[0] = True
            return True
        return cmd == ENV_SET_PIXEL_FORMAT

    def video(data, width, height, pitch):
        if data and (width, height) == (WIDTH, HEIGHT):
            state["frames"].append(b"".join(ctypes.string_at(data + y * pitch, 2 * WIDTH) for y in range(HEIGHT)))

    def input_state(port, device, index, button):
        bit = JOYPAD.get(button)
        return 1 if port == 0 and bit is not None and state["mask"] >> bit & 1 else 0

    callbacks = [EnvFn(environment), VideoFn(video), PollFn(lambda: None), StateFn(input_state),
                 SampleFn(lambda l, r: None), BatchFn(lambda d, n: n)]
    core.retro_set_environment(callbacks[0])
    core.retro_set_video_refresh(callbacks[1])
    core.retro_set_input_poll(callbacks[2])
    core.retro_set_input_state(callbacks[3])
    core.retro_set_audio_sample(callbacks[4])
    core.retro_set_audio_sample_batch(callbacks[5])
    core.retro_init()
    core.retro_load_game.restype = ctypes.c_bool
    if not core.retro_load_game(ctypes.byref(GameInfo())):
        sys.exit("core.py: retro_load_game refused")
    core.retro_serialize_size.restype = ctypes.c_size_t
    core.retro_serialize.restype = ctypes.c_bool
    core.retro_unserialize.restype = ctypes.c_bool
    if args.load:
        with open(args.load, "rb") as f:
            block = f.read()
        if not core.retro_unserialize(block, ctypes.c_size_t(len(block))):
            sys.exit("core.py: retro_unserialize refused " + args.load)
    for mask in masks:
        state["mask"] = mask
        shown = len(state["frames"])
        for _ in range(MOST_REFRESHES_A_FRAME):
            core.retro_run()
            if len(state["frames"]) > shown:
                break
        else:
            sys.exit("core.py: no new frame in %d refreshes" % MOST_REFRESHES_A_FRAME)
    if args.save:
        size = core.retro_serialize_size()
        block = ctypes.create_string_buffer(size)
        if not core.retro_serialize(block, ctypes.c_size_t(size)):
            sys.exit("core.py: retro_serialize refused")
        with open(args.save, "wb") as f:
            f.write(block.raw)
    core.retro_unload_game()
    core.retro_deinit()
    with open(args.out, "wb") as f:
        f.write(b"".join(state["frames"]))


if __name__ == "__main__":
    main()
