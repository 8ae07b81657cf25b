#!/usr/bin/env python3
"""Draws the boss forecast icons (assets/BossIcons/*.png) from simple shapes.

Round badges in the game's palette: a gold rim, the other side's red for known bosses
(totem, shield, spikes) and navy with a question mark for a random boss. Run from the
repository root: python3 tools/boss_icons.py
"""
import math
import struct
import zlib

SIZE = 256
SS = 3  # supersamples per axis
GOLD = (0xFF, 0xC8, 0x3D)
RED = (0xFF, 0x46, 0x55)
NAVY = (0x1B, 0x2A, 0x4A)
WHITE = (0xFF, 0xFF, 0xFF)
SAND = (0xF4, 0xE3, 0xC1)


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def box(x, y, cx, cy, hw, hh, r=0.0):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def tri(x, y, a, b, c):
    # Signed distance sign only (negative inside), good enough with supersampling.
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    inside = (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return -1 if inside else 1


def totem(x, y):
    for cy, hw in ((86, 44), (132, 50), (178, 56)):
        if box(x, y, 128, cy, hw, 20, 8) < 0:
            for ex in (-18, 18):
                if circle(x, y, 128 + ex, cy - 3, 6) < 0:
                    return NAVY
            if box(x, y, 128, cy + 9, 14, 3, 2) < 0:
                return NAVY
            return SAND
    if tri(x, y, (84, 70), (60, 50), (92, 56)) < 0 or tri(x, y, (172, 70), (196, 50), (164, 56)) < 0:
        return WHITE
    return None


def shield(x, y):
    top = box(x, y, 128, 100, 56, 36, 14) < 0
    point = tri(x, y, (72, 110), (184, 110), (128, 200)) < 0
    if top or point:
        inner = box(x, y, 128, 104, 44, 26, 10) < 0 or tri(x, y, (86, 116), (170, 116), (128, 184)) < 0
        if inner and (abs(x - 128) < 9 or abs(y - 118) < 9):
            return RED
        return WHITE if inner else NAVY
    return None


def spikes(x, y):
    ang = math.atan2(y - 128, x - 128)
    r = math.hypot(x - 128, y - 128)
    spike = 46 + 34 * max(0.0, math.cos(8 * ang)) ** 4
    if r < 40:
        if circle(x, y, 114, 120, 7) < 0 or circle(x, y, 142, 120, 7) < 0:
            return NAVY
        return WHITE
    if r < spike:
        return WHITE
    return None


def question(x, y):
    r = math.hypot(x - 128, y - 104)
    ang = math.degrees(math.atan2(y - 104, x - 128))
    if 24 < r < 48 and not (ang > 100 or ang < -165):
        return WHITE
    if box(x, y, 128, 158, 12, 16, 5) < 0:
        return WHITE
    if circle(x, y, 128, 196, 13) < 0:
        return WHITE
    return None


def badge(x, y, fill, glyph):
    d = circle(x, y, 128, 128, 118)
    if d > 0:
        return (0, 0, 0, 0)
    if d > -12:
        return GOLD + (255,)
    c = glyph(x, y)
    return (c if c else fill) + (255,)


def render(fill, glyph):
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = badge(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS, fill, glyph)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            n = SS * SS
            a = acc[3]
            if a:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // n))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    for name, fill, glyph in (("BossIcon0", RED, totem), ("BossIcon1", RED, shield),
                              ("BossIcon2", RED, spikes), ("BossIconRandom", NAVY, question)):
        write_png(f"assets/BossIcons/{name}.png", render(fill, glyph))
        print(name)
