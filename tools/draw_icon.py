#!/usr/bin/env python3
"""Draws MAINICON: a 32x32, 16-colour clock face, written as a Windows .ico.

The icon is drawn here rather than kept only as a binary, so that it can be
changed and redrawn: python3 tools/draw_icon.py res/MAINICON.ico
"""
import math
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, RED, YELLOW, WHITE = 0, 4, 8, 9, 11, 15
SIZE = 32


def draw():
    """Returns rows of palette indices, top row first; None is transparent."""
    c = (SIZE - 1) / 2
    pixels = [[None] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - c, y - c)
            if r <= 15.6:
                pixels[y][x] = NAVY if r > 13.2 else (YELLOW if r > 12.2 else WHITE)
    # Hour marks.
    for hour in range(12):
        a = math.radians(hour * 30)
        for r in (10.0, 11.0) if hour % 3 == 0 else (11.0,):
            x, y = round(c + r * math.sin(a)), round(c - r * math.cos(a))
            pixels[y][x] = BLACK if hour % 3 == 0 else GREY
    # Hands at ten past ten.
    for angle, length, colour in ((-60, 6.5, BLACK), (60, 9.5, BLACK), (180, 10.5, RED)):
        a = math.radians(angle)
        steps = int(length * 4)
        for i in range(steps + 1):
            r = length * i / steps
            x, y = round(c + r * math.sin(a)), round(c - r * math.cos(a))
            pixels[y][x] = colour
    for y in (15, 16):
        for x in (15, 16):
            pixels[y][x] = RED
    return pixels


def ico(pixels):
    xor = b""
    mask = b""
    for row in reversed(pixels):  # bitmaps are stored bottom-up
        nibbles = [0 if p is None else p for p in row]
        xor += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2))
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is None else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(ico(draw()))
