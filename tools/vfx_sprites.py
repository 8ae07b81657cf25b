#!/usr/bin/env python3
"""Draws the particle sprites (assets/Sprites/Vfx/*.png) from simple shapes.

Particles multiply their sprite by their colour, so the shapes are white with soft alpha,
except Pow, the comic burst, which carries its own gold, navy and white. Run from the
repository root: python3 tools/vfx_sprites.py
"""
import math
import os
import struct
import zlib

SIZE = 128
SS = 2  # supersamples per axis
OUT = os.path.join("assets", "Sprites", "Vfx")
GOLD = (0xFF, 0xC8, 0x3D)
NAVY = (0x1B, 0x2A, 0x4A)
WHITE = (0xFF, 0xFF, 0xFF)
RED = (0xFF, 0x46, 0x55)


def write_png(path, size, pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(name, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 floats, x and y in -1..1 (y up)."""
    px = []
    for j in range(SIZE):
        for i in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(SS):
                for si in range(SS):
                    x = ((i + (si + 0.5) / SS) / SIZE) * 2 - 1
                    y = 1 - ((j + (sj + 0.5) / SS) / SIZE) * 2
                    r, g, b, a = shade(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                rgb = [acc[k] / acc[3] for k in range(3)]
            else:
                rgb = [1.0, 1.0, 1.0]
            px += [round(255 * min(max(v, 0.0), 1.0)) for v in rgb] + [round(255 * a)]
    write_png(os.path.join(OUT, name + ".png"), SIZE, px)


def smooth(e0, e1, v):
    t = min(max((v - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def white(a):
    return (1.0, 1.0, 1.0, a)


def star_dist(x, y, points=5, outer=0.92, inner=0.42):
    # Inside test by radius against the star's outline at that angle.
    ang = math.atan2(x, y) % (2 * math.pi / points)
    seg = 2 * math.pi / points
    f = abs(ang - seg / 2) / (seg / 2)  # 1 at a tip, 0 between tips
    edge = inner + (outer - inner) * f ** 1.6
    return math.hypot(x, y) - edge


def star(x, y):
    d = star_dist(x, y)
    return white(1 - smooth(-0.03, 0.03, d))


def ring(x, y):
    r = math.hypot(x, y)
    band = abs(r - 0.78)
    core = 1 - smooth(0.06, 0.14, band)
    glow = 0.35 * (1 - smooth(0.0, 0.35, band))
    return white(min(1.0, core + glow))


def puff(x, y):
    # A soft cloud: three overlapping blobs.
    v = 0.0
    for cx, cy, r in ((-0.3, -0.1, 0.55), (0.3, -0.05, 0.5), (0.0, 0.28, 0.55)):
        v = max(v, 1 - smooth(r * 0.55, r, math.hypot(x - cx, y - cy)))
    return white(v)


def confetti(x, y):
    # A small rounded paper strip.
    qx, qy = abs(x) - 0.7, abs(y) - 0.38
    d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - 0.1
    return white(1 - smooth(-0.04, 0.04, d))


def shard(x, y):
    # A torn bit of balloon rubber: a crescent.
    a = math.hypot(x, y + 0.15) - 0.8
    b = math.hypot(x, y + 0.55) - 0.8
    d = max(a, -b)
    shade = 0.85 + 0.15 * y
    return (shade, shade, shade, 1 - smooth(-0.04, 0.04, d))


def streak(x, y):
    # A speed line: long along x, thin along y, fading at both ends.
    along = 1 - smooth(0.55, 1.0, abs(x))
    across = 1 - smooth(0.04, 0.2, abs(y))
    return white(along * across)


def seg_dist(x, y, ax, ay, bx, by):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = min(max((px * dx + py * dy) / (dx * dx + dy * dy), 0.0), 1.0)
    return math.hypot(px - dx * t, py - dy * t)


def pow_letters(x, y):
    """Distance to the strokes of the word POW."""
    w = 0.09
    d = 9.0
    # P
    d = min(d, seg_dist(x, y, -0.58, -0.22, -0.58, 0.24))
    d = min(d, abs(math.hypot(x + 0.5, y - 0.11) - 0.13) if x > -0.5 else
            min(seg_dist(x, y, -0.58, 0.24, -0.5, 0.24), seg_dist(x, y, -0.58, -0.02, -0.5, -0.02)))
    # O
    d = min(d, abs(math.hypot((x + 0.06) / 0.8, y) - 0.2))
    # W
    for a, b in (((0.2, 0.24), (0.3, -0.22)), ((0.3, -0.22), (0.39, 0.08)),
                 ((0.39, 0.08), (0.48, -0.22)), ((0.48, -0.22), (0.58, 0.24))):
        d = min(d, seg_dist(x, y, a[0], a[1], b[0], b[1]))
    return d - w


def pow_burst(x, y):
    x *= 1.02
    y *= 1.02
    burst = star_dist(x * 0.92, y * 1.1, points=12, outer=0.98, inner=0.72)
    if burst > 0.02:
        return (0.0, 0.0, 0.0, 0.0)
    letters = pow_letters(x, y)
    if letters < 0:
        col = WHITE
    elif letters < 0.06:
        col = NAVY
    elif burst > -0.07:
        col = NAVY
    elif burst > -0.14:
        col = RED
    else:
        col = GOLD
    a = 1 - smooth(-0.02, 0.02, burst)
    return (col[0] / 255, col[1] / 255, col[2] / 255, a)


def spark(x, y):
    # A four-pointed glint.
    d = min(abs(x) * 6 + abs(y), abs(y) * 6 + abs(x))
    core = 1 - smooth(0.0, 0.35, math.hypot(x, y))
    return white(min(1.0, (1 - smooth(0.5, 1.0, d)) + core))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in (("Star", star), ("Ring", ring), ("Puff", puff), ("Confetti", confetti),
                     ("Shard", shard), ("Streak", streak), ("Pow", pow_burst),
                     ("Spark", spark)):
        render(name, fn)


if __name__ == "__main__":
    main()
