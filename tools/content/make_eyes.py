#!/usr/bin/env python3
"""Draws the balloons' cartoon eye pictures (assets/Sprites/Eyes/*.png).

Three normal looks per side (the player's friendly, the other side's grumpy), plus the
shocked and dizzy looks both sides share. Run from the repository root:
python3 tools/content/make_eyes.py
"""
import math
import os
import struct
import zlib

SIZE = 96
SS = 3
NAVY = (0x1B, 0x2A, 0x4A)
WHITE = (0xFF, 0xFF, 0xFF)
BLUE = (0x2F, 0x7B, 0xFF)
RED = (0xFF, 0x46, 0x55)


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(shade):
    """shade(x, y) -> (r, g, b, a) or None, x and y in -1..1, y up."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x = ((px + (sx + 0.5) / SS) / SIZE) * 2 - 1
                    y = 1 - ((py + (sy + 0.5) / SS) / SIZE) * 2
                    c = shade(x, y)
                    if c:
                        a = c[3] / 255.0
                        for i in range(3):
                            acc[i] += c[i] * a
                        acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                row += [int(acc[i] / acc[3]) for i in range(3)] + [int(a * 255)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def eye(pupil=(0.0, 0.0), pupil_r=0.42, iris=None, lid=None, brow=None, sparkle=True):
    def shade(x, y):
        if brow is not None:
            # A slanted brow bar above the eye.
            k, y0 = brow
            if abs(y - (y0 + k * x)) < 0.09 and abs(x) < 0.85:
                return NAVY + (255,)
        r = math.hypot(x, y)
        if r > 0.8:
            return NAVY + (255,) if r < 0.9 else None
        if lid is not None and y > lid:
            return NAVY + (255,)
        d = math.hypot(x - pupil[0], y - pupil[1])
        if sparkle and math.hypot(x - pupil[0] - 0.14, y - pupil[1] - 0.16) < 0.1:
            return WHITE + (255,)
        if d < pupil_r * 0.62:
            return NAVY + (255,)
        if iris and d < pupil_r:
            return iris + (255,)
        return WHITE + (255,)
    return shade


def shocked(x, y):
    r = math.hypot(x, y)
    if r > 0.92:
        return None
    if r > 0.82:
        return NAVY + (255,)
    if math.hypot(x, y) < 0.13:
        return NAVY + (255,)
    return WHITE + (255,)


def dizzy(x, y):
    r = math.hypot(x, y)
    if r > 0.92:
        return None
    if r > 0.82:
        return NAVY + (255,)
    # An Archimedean spiral: r = b * theta.
    theta = math.atan2(y, x) % (2 * math.pi)
    b = 0.22 / (2 * math.pi)
    for turn in range(4):
        if abs(r - b * (theta + 2 * math.pi * turn)) < 0.05:
            return NAVY + (255,)
    return WHITE + (255,)


def main():
    out = os.path.join("assets", "Sprites", "Eyes")
    os.makedirs(out, exist_ok=True)
    looks = {
        "PlayerEye0": eye(iris=BLUE),
        "PlayerEye1": eye(pupil=(0.15, 0.12), iris=BLUE, pupil_r=0.38),
        "PlayerEye2": eye(pupil=(0.0, -0.1), iris=BLUE, lid=0.35),
        "EnemyEye0": eye(iris=RED, brow=(-0.35, 0.55), lid=0.45),
        "EnemyEye1": eye(pupil=(-0.15, -0.05), iris=RED, pupil_r=0.36, lid=0.3),
        "EnemyEye2": eye(pupil=(0.0, -0.2), iris=RED, brow=(0.3, 0.5), lid=0.25, sparkle=False),
        "Shock": shocked,
        "Dizzy": dizzy,
    }
    for name, shade in looks.items():
        png(os.path.join(out, name + ".png"), render(shade))


if __name__ == "__main__":
    main()
