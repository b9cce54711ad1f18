#!/usr/bin/env python3
"""Draws the program's icon, a clock face at ten past ten, three ways:

- MAINICON.ico: the 32x32, 16-colour icon built into the executable;
- showtime-32.png: the same pixels for the desktop's icon theme;
- showtime.svg: a scalable drawing of the same clock, for launchers that
  want more than 32 pixels.

The files in res/ come from here; redraw them with
    python3 tools/draw_icon.py res
"""
import math
import os
import struct
import sys
import zlib

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, RED, YELLOW, WHITE = 0, 4, 8, 9, 11, 15
SIZE = 32
# (angle in degrees from twelve o'clock, length in pixels, colour)
HANDS = ((-60, 6.5, BLACK), (60, 9.5, BLACK), (180, 10.5, RED))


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
    for angle, length, colour in HANDS:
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


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b""
    for row in pixels:
        raw += b"\0" + b"".join(bytes((*PALETTE[p], 255)) if p is not None else bytes(4) for p in row)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    def colour(index):
        return "#%02x%02x%02x" % PALETTE[index]
    c = SIZE / 2
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
             f'<circle cx="{c}" cy="{c}" r="14.4" fill="{colour(WHITE)}" stroke="{colour(NAVY)}" stroke-width="2.4"/>',
             f'<circle cx="{c}" cy="{c}" r="12.7" fill="none" stroke="{colour(YELLOW)}" stroke-width="1"/>']
    for hour in range(12):
        a = math.radians(hour * 30)
        inner = 9.6 if hour % 3 == 0 else 10.8
        x1, y1 = c + inner * math.sin(a), c - inner * math.cos(a)
        x2, y2 = c + 11.6 * math.sin(a), c - 11.6 * math.cos(a)
        tick = colour(BLACK if hour % 3 == 0 else GREY)
        parts.append(f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}" stroke="{tick}" stroke-width="1.2"/>')
    for angle, length, hand in HANDS:
        a = math.radians(angle)
        width = 1.0 if hand == RED else 1.6
        parts.append(f'<line x1="{c}" y1="{c}" x2="{c + length * math.sin(a):.2f}" y2="{c - length * math.cos(a):.2f}" '
                     f'stroke="{colour(hand)}" stroke-width="{width}" stroke-linecap="round"/>')
    parts.append(f'<circle cx="{c}" cy="{c}" r="1.4" fill="{colour(RED)}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    folder = sys.argv[1]
    pixels = draw()
    with open(os.path.join(folder, "MAINICON.ico"), "wb") as out:
        out.write(ico(pixels))
    with open(os.path.join(folder, "showtime-32.png"), "wb") as out:
        out.write(png(pixels))
    with open(os.path.join(folder, "showtime.svg"), "w") as out:
        out.write(svg())
