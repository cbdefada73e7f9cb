"""Shared helpers for the picture scripts.

Every picture is drawn in full colour (usually larger than its final size),
reduced to 16 colours whose entries are exact RGB565 values, and written as an
indexed 4-bit PNG. Index 0 and index 7 are fixed by the level table, so the
reduction takes them as given and picks the other 14 entries.
"""

import os
import tempfile
import numpy as np
from PIL import Image


def expand565(v):
    """RGB565 word -> 8-bit (r, g, b) by bit replication, as the frame dumps do."""
    r5, g6, b5 = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def to565(rgb):
    """Nearest RGB565 word for an 8-bit (r, g, b)."""
    r, g, b = (int(round(max(0, min(255, c)))) for c in rgb)
    return ((r * 31 + 127) // 255) << 11 | ((g * 63 + 127) // 255) << 5 | ((b * 31 + 127) // 255)


def snap(rgb):
    """The 8-bit colour the display will really show for `rgb`."""
    return expand565(to565(rgb))


def pick_palette(rgb, fixed, count=16, exclude_mask=None):
    """Choose `count` RGB565 colours for an (H, W, 3) float image.

    `fixed` maps palette index -> RGB565 word; those entries are kept as they
    are and the remaining ones come from a median cut of the pixels that are not
    already close to a fixed colour.
    """
    img = np.clip(rgb, 0, 255).astype(np.uint8)
    pixels = img.reshape(-1, 3)
    if exclude_mask is not None:
        pixels = pixels[~exclude_mask.reshape(-1)]
    fixed_rgb = np.array([expand565(v) for v in fixed.values()], dtype=np.float32)
    d = ((pixels[:, None, :].astype(np.float32) - fixed_rgb[None, :, :]) ** 2).sum(-1).min(1)
    rest = pixels[d > 12 ** 2]
    free = count - len(fixed)
    words = []
    if len(rest) and free > 0:
        side = int(np.ceil(np.sqrt(len(rest))))
        pad = np.zeros((side * side, 3), np.uint8)
        pad[: len(rest)] = rest
        pad[len(rest):] = rest[0]
        q = Image.fromarray(pad.reshape(side, side, 3), "RGB").quantize(free, method=Image.Quantize.MEDIANCUT)
        pal = q.getpalette()[: free * 3]
        for i in range(free):
            w = to565(pal[i * 3: i * 3 + 3])
            if w not in words and w not in fixed.values():
                words.append(w)
    out = []
    it = iter(words)
    for i in range(count):
        if i in fixed:
            out.append(fixed[i])
        else:
            out.append(next(it, 0x0000 if 0x0000 not in fixed.values() else 0x0841))
    return out


def quantize(rgb, palette565, dither=0.0, cap=24.0, forbid=(), allow_mask=None):
    """Map an (H, W, 3) float image onto the palette.

    dither: 0 for none, up to 1 for full Floyd-Steinberg; the error carried to
    the neighbours is capped at `cap` per channel so flat areas stay clean.
    forbid: palette indices no pixel may take. allow_mask: optional (H, W, 16)
    bool array restricting which indices each pixel may take.
    """
    pal = np.array([expand565(v) for v in palette565], dtype=np.float32)
    h, w, _ = rgb.shape
    work = rgb.astype(np.float32).copy()
    out = np.zeros((h, w), np.uint8)
    usable = np.ones(len(pal), bool)
    for i in forbid:
        usable[i] = False
    big = np.float32(1e12)
    if dither <= 0:
        d = ((work[:, :, None, :] - pal[None, None, :, :]) ** 2).sum(-1)
        d[:, :, ~usable] = big
        if allow_mask is not None:
            d[~allow_mask] = big
        return d.argmin(-1).astype(np.uint8)
    for y in range(h):
        for x in range(w):
            px = work[y, x]
            d = ((pal - px) ** 2).sum(-1)
            d[~usable] = big
            if allow_mask is not None:
                d[~allow_mask[y, x]] = big
            k = int(d.argmin())
            out[y, x] = k
            err = np.clip((px - pal[k]) * dither, -cap, cap)
            if x + 1 < w:
                work[y, x + 1] += err * (7 / 16)
            if y + 1 < h:
                if x > 0:
                    work[y + 1, x - 1] += err * (3 / 16)
                work[y + 1, x] += err * (5 / 16)
                if x + 1 < w:
                    work[y + 1, x + 1] += err * (1 / 16)
    return out


def despeckle(indices, where=None, rounds=3):
    """Pixels in `where` unlike all eight neighbours take their neighbours'
    most common colour, so flat areas keep no lone dots."""
    idx = indices.copy()
    h, w = idx.shape
    if where is None:
        where = np.ones((h, w), bool)
    for _ in range(rounds):
        p = np.pad(idx, 1, mode="edge")
        nbs = np.stack([p[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
                        for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dy or dx])
        alone = (nbs != idx[None]).all(0) & where
        if not alone.any():
            break
        counts = np.stack([(nbs == k).sum(0) for k in range(16)])
        idx[alone] = counts.argmax(0)[alone]
    return idx


def downsample(rgb, factor):
    """Average factor x factor blocks: a large drawing shrunk with smooth edges."""
    h, w, c = rgb.shape
    return rgb.reshape(h // factor, factor, w // factor, factor, c).mean(axis=(1, 3))


def save_indexed(path, indices, palette565):
    """Write an indexed 4-bit PNG whose 16 entries are the expanded RGB565 colours."""
    assert len(palette565) == 16
    assert indices.max() < 16
    img = Image.fromarray(indices.astype(np.uint8), "P")
    flat = []
    for v in palette565:
        flat.extend(expand565(v))
    img.putpalette(flat, rawmode="RGB")
    replace_file(path, lambda f: img.save(f, format="PNG", bits=4, optimize=False))


def replace_file(path, write):
    """Puts what write(file) writes at `path`, whole or not at all.

    The bytes go to a fresh temporary name in the target's own folder, which
    then replaces the target, so a failure leaves no half file and no file of
    the user's (say path + ".tmp") is ever taken.
    """
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + "-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            write(f)
        # mkstemp makes the file private; give it the mode a plain open would.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def load_indexed(path):
    """(indices, palette as 16 (r, g, b)) of an indexed PNG."""
    img = Image.open(path)
    assert img.mode == "P", path
    pal = img.getpalette()[:48]
    return np.array(img), [tuple(pal[i * 3: i * 3 + 3]) for i in range(16)]
