#!/usr/bin/env python3
"""Draws the sample game's images (samples/Images/star.png and the particle
texture samples/Particles/spark.png) with nothing but the
standard library, so they can be made again or changed."""

import math
import os
import struct
import zlib


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255; y runs downwards."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(max(0, min(255, int(round(c)))) for c in pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(bytes(rows), 9)))
        out.write(chunk(b'IEND', b''))


def coverage(inside, x, y, samples=4):
    """The share of pixel (x, y) that inside(px, py) covers, 4x4 samples."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            hits += inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
    return hits / (samples * samples)


def star(size, points=5, inner=0.45):
    centre = size / 2
    outer_r = size / 2 - 1

    def inside(px, py):
        dx, dy = px - centre, centre - py
        r = math.hypot(dx, dy)
        if r > outer_r:
            return False
        angle = (math.atan2(dx, dy) % (2 * math.pi / points)) / (2 * math.pi / points)
        # Linear edge between an outer tip (angle 0 or 1) and an inner notch (0.5).
        t = abs(angle - 0.5) * 2
        limit = outer_r * inner + (outer_r - outer_r * inner) * t ** 1.6
        return r <= limit

    def pixel(x, y):
        a = coverage(inside, x, y)
        shade = 1 - 0.35 * (y / size)
        return (255 * shade, 214 * shade, 64 * shade, 255 * a)

    return pixel


def spark(size):
    centre = size / 2

    def pixel(x, y):
        r = math.hypot(x + 0.5 - centre, y + 0.5 - centre) / centre
        # A bright core that fades out over the outer half.
        a = min(1.0, max(0.0, (1 - r) * 2)) ** 1.2
        return (255, 255, 255, 255 * a)

    return pixel


def main():
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples')
    write_png(os.path.join(samples, 'Images', 'star.png'), 48, 48, star(48))
    # A particle system finds its texture next to its .plist.
    write_png(os.path.join(samples, 'Particles', 'spark.png'), 32, 32, spark(32))


if __name__ == '__main__':
    main()
