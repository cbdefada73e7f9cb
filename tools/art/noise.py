"""Value noise and fractal noise for the pictures that are painted like
photographs: skies, grass, fur and water.
"""

import numpy as np


def value_noise(rs, h, w, cells_y, cells_x):
    """Smooth value noise in 0..1: a random lattice blown up with a smoothstep blend."""
    grid = rs.rand(cells_y + 2, cells_x + 2).astype(np.float32)
    y = np.linspace(0, cells_y, h, endpoint=False)[:, None]
    x = np.linspace(0, cells_x, w, endpoint=False)[None, :]
    y0, x0 = y.astype(int), x.astype(int)
    fy, fx = y - y0, x - x0
    fy = fy * fy * (3 - 2 * fy)
    fx = fx * fx * (3 - 2 * fx)
    a = grid[y0, x0]
    b = grid[y0, x0 + 1]
    c = grid[y0 + 1, x0]
    d = grid[y0 + 1, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fbm(rs, h, w, cells, octaves=4, aspect=1.0):
    """Fractal noise: octaves of value noise, each twice as fine and half as strong.

    aspect < 1 stretches the noise sideways (clouds, ripples).
    """
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        cy = max(1, int(cells * (2 ** o)))
        cx = max(1, int(cells * (2 ** o) * aspect))
        total += amp * value_noise(rs, h, w, cy, cx)
        norm += amp
        amp *= 0.5
    return total / norm
