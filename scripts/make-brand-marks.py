#!/usr/bin/env python3
"""Draws Quillmoor's two brand marks into resources/Resources/Brand/.

The mark is ours: an amber disc with the dark camera housing cut into its top and a
quill stroke; the full mark adds the strip beside it. Standard library only, so the
pictures can be remade anywhere.
"""
import math
import os
import struct
import zlib

AMBER = (255, 179, 64)
INK = (10, 10, 11)


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def coverage(inside, x, y, samples=4):
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def draw(width, height, shapes):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = g = b = a = 0.0
            for inside, colour in shapes:
                c = coverage(inside, x, y)
                if c:
                    # Paint over what is there.
                    r = colour[0] * c + r * (1 - c)
                    g = colour[1] * c + g * (1 - c)
                    b = colour[2] * c + b * (1 - c)
                    a = c + a * (1 - c)
            if a:
                row += [round(r / a), round(g / a), round(b / a), round(a * 255)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return png(width, height, rows)


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pill(left, top, right, bottom):
    radius = (bottom - top) / 2

    def inside(x, y):
        if not (top <= y <= bottom):
            return False
        cx = min(max(x, left + radius), right - radius)
        return (x - cx) ** 2 + (y - (top + radius)) ** 2 <= radius ** 2

    return inside


def quill(cx, cy, size):
    # A leaf-shaped nib leaning right, pointing down-left.
    def inside(x, y):
        u = (x - cx) / size
        v = (y - cy) / size
        a = math.radians(-40)
        px = u * math.cos(a) - v * math.sin(a)
        py = u * math.sin(a) + v * math.cos(a)
        return abs(px) <= 0.16 * (1 - (py / 0.5) ** 2) and abs(py) <= 0.5

    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def mark(scale, offset_x=0):
    s = scale
    return [
        (disc(offset_x + 32 * s, 32 * s, 30 * s), AMBER),
        (both(pill(offset_x + 18 * s, -6 * s, offset_x + 46 * s, 12 * s), disc(offset_x + 32 * s, 32 * s, 30 * s)), INK),
        (quill(offset_x + 32 * s, 38 * s, 40 * s), INK),
    ]


def main():
    folder = os.path.join(os.path.dirname(__file__), "..", "resources", "Resources", "Brand")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "quillmoor-mark-small.png"), "wb") as f:
        f.write(draw(64, 64, mark(1)))
    full = mark(1.5)
    for i, width in enumerate((52, 36, 44)):
        top = 30 + i * 22
        full.append((pill(108, top, 108 + width * 1.5, top + 12), AMBER))
    with open(os.path.join(folder, "quillmoor-mark-full.png"), "wb") as f:
        f.write(draw(192, 96, full))


if __name__ == "__main__":
    main()
