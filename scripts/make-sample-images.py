#!/usr/bin/env python3
"""Draws the sample game's images (samples/Images/star.png and moon.png, the
five images of the music toggle samples/Images/toggle_*.png, the particle
texture samples/Particles/spark.png, and the backdrop tile map
samples/Maps/backdrop.tmx with its tileset samples/Maps/backdrop.png) with
nothing but the standard library, so they can be made again or changed."""

import base64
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


# The music toggle, a check box: a dim rounded 40-pixel box with a grey note
# (its background), lit while pressed, and an amber note drawn over the grey
# one while the music plays (its cross); greyed forms of both for a disabled
# toggle. The amber differs from the title's gold.
TOGGLE = 40


def in_rounded_box(px, py, inset, radius=8):
    lo, hi = radius + inset, TOGGLE - radius - inset
    cx, cy = min(max(px, lo), hi), min(max(py, lo), hi)
    return math.hypot(px - cx, py - cy) <= radius


def in_note(px, py):
    """An eighth note: a tilted oval head, a stem and a curved flag."""
    dx, dy = px - 15, py - 28
    if (dx * 0.94 + dy * 0.34) ** 2 / 36 + (-dx * 0.34 + dy * 0.94) ** 2 / 16 <= 1:
        return True
    if 19.5 <= px <= 22 and 9 <= py <= 28:
        return True
    # The flag: a band 3 pixels thick along a curve from the stem's top down
    # to the right.
    for i in range(21):
        t = i / 20
        cx = (1 - t) ** 2 * 21 + 2 * (1 - t) * t * 30 + t * t * 28
        cy = (1 - t) ** 2 * 9 + 2 * (1 - t) * t * 13 + t * t * 21
        if math.hypot(px - cx, py - cy) <= 1.5:
            return True
    return False


def toggle_box(fill, border, mark=None):
    """The box; `mark` is the colour of a note drawn into it, if any."""
    def pixel(x, y):
        outer = coverage(lambda px, py: in_rounded_box(px, py, 0), x, y)
        inner = coverage(lambda px, py: in_rounded_box(px, py, 2.0), x, y)
        colour = [border[i] + (fill[i] - border[i]) * inner for i in range(3)]
        if mark:
            a = coverage(in_note, x, y)
            colour = [colour[i] + (mark[i] - colour[i]) * a for i in range(3)]
        return (colour[0], colour[1], colour[2], 255 * outer)

    return pixel


def toggle_note(colour):
    def pixel(x, y):
        return (colour[0], colour[1], colour[2], 255 * coverage(in_note, x, y))

    return pixel


def write_toggle(folder):
    images = {
        'toggle_off.png': toggle_box((40, 38, 60), (150, 150, 170), mark=(90, 88, 110)),
        'toggle_pressed.png': toggle_box((40, 96, 120), (150, 230, 255), mark=(90, 88, 110)),
        'toggle_note.png': toggle_note((255, 200, 80)),
        'toggle_disabled.png': toggle_box((50, 50, 50), (90, 90, 90), mark=(70, 70, 70)),
        'toggle_note_disabled.png': toggle_note((120, 120, 120)),
    }
    for name, pixel in images.items():
        write_png(os.path.join(folder, name), TOGGLE, TOGGLE, pixel)


# The backdrop: a night wall of 16 x 20 cells of 16 pixels. Its tileset holds
# eight tiles (4 x 2): two brick shades, a dark window (the sample puts a
# glowing star in front of each), a mossy brick, the night sky, the sky with
# a star, and two plain stones.
TILE = 16
BRICK_A, BRICK_B, WINDOW, MOSS, SKY, SKY_STAR, STONE_A, STONE_B = range(1, 9)
H_FLIP = 0x80000000


def backdrop_tile(index, x, y):
    """Pixel (x, y) of tile `index` (0-based) of the backdrop's tileset."""
    def brick(r, g, b):
        # Two courses of bricks, offset by half a brick; dark mortar lines.
        course = y // 8
        shift = 4 if course % 2 else 0
        if y % 8 == 7 or (x + shift) % 16 == 15:
            return (24, 24, 34, 255)
        grain = ((x * 7 + y * 13) % 5) * 3
        return (r + grain, g + grain, b + grain, 255)

    if index == 0:
        return brick(58, 56, 78)
    if index == 1:
        return brick(66, 60, 84)
    if index == 2:
        if 3 <= x <= 12 and 3 <= y <= 13:
            bar = x in (7, 8) or y == 8
            return (30, 28, 40, 255) if bar else (36, 48, 92, 255)
        return brick(58, 56, 78)
    if index == 3:
        base = brick(58, 56, 78)
        if base[0] > 30 and (x * 3 + y * 5) % 7 < 3 and y > 6:
            return (60, 110, 70, 255)
        return base
    if index in (4, 5):
        sky = (14 + y // 2, 16 + y // 2, 40 + y, 255)
        if index == 5 and math.hypot(x - 8.5, y - 6.5) < 1.6:
            return (255, 250, 220, 255)
        return sky
    shade = 44 if index == 6 else 50
    edge = x in (0, 15) or y in (0, 15)
    return (shade - 12, shade - 12, shade, 255) if edge else (shade, shade, shade + 10, 255)


def backdrop_cells(width, height):
    """GIDs row by row from the top: sky over a brick wall with lit windows,
    moss near the ground and a stone course at the bottom."""
    seed = 2024
    cells = []
    for y in range(height):
        for x in range(width):
            seed = (seed * 1103515245 + 12345) & 0x7fffffff
            r = (seed >> 8) % 100
            if y < 4:
                gid = SKY_STAR if r < 12 else SKY
            elif y == height - 1:
                gid = STONE_A if x % 2 else STONE_B
            elif y >= height - 4:
                gid = MOSS if r < 45 else BRICK_A
            elif y % 5 == 1 and x % 5 == 2:
                gid = WINDOW
            else:
                gid = BRICK_A if r < 60 else BRICK_B
                if r % 2:
                    gid |= H_FLIP
            cells.append(gid)
    return cells


def write_backdrop(folder):
    columns, rows = 4, 2
    write_png(os.path.join(folder, 'backdrop.png'), columns * TILE, rows * TILE,
              lambda x, y: backdrop_tile((y // TILE) * columns + x // TILE, x % TILE, y % TILE))
    width, height = 16, 20
    cells = backdrop_cells(width, height)
    data = base64.b64encode(zlib.compress(struct.pack('<%dI' % len(cells), *cells), 9)).decode('ascii')
    # One light object in front of every window, in map pixels (y down).
    lights = []
    for i, gid in enumerate(cells):
        if gid == WINDOW:
            x, y = i % width, i // width
            lights.append('  <object id="%d" name="light%d" type="Light" x="%d" y="%d"/>'
                          % (len(lights) + 1, len(lights) + 1, x * TILE + TILE // 2, y * TILE + TILE // 2))
    text = '\n'.join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<map version="1.0" orientation="orthogonal" width="%d" height="%d" tilewidth="%d" tileheight="%d">'
        % (width, height, TILE, TILE),
        ' <tileset firstgid="1" name="backdrop" tilewidth="%d" tileheight="%d">' % (TILE, TILE),
        '  <image source="backdrop.png" width="%d" height="%d"/>' % (columns * TILE, rows * TILE),
        ' </tileset>',
        ' <layer name="wall" width="%d" height="%d">' % (width, height),
        '  <data encoding="base64" compression="zlib">%s</data>' % data,
        ' </layer>',
        ' <objectgroup name="Lights">',
    ] + lights + [
        ' </objectgroup>',
        '</map>',
        '',
    ])
    with open(os.path.join(folder, 'backdrop.tmx'), 'w') as out:
        out.write(text)


def moon(size):
    """A pale full moon with a soft rim and a few darker seas."""
    centre = size / 2
    radius = size / 2 - 1
    seas = [(0.38, 0.36, 0.16), (0.62, 0.45, 0.11), (0.47, 0.66, 0.13), (0.30, 0.60, 0.07)]

    def inside(px, py):
        return math.hypot(px - centre, py - centre) <= radius

    def pixel(x, y):
        a = coverage(inside, x, y)
        r = math.hypot(x + 0.5 - centre, y + 0.5 - centre) / radius
        light = 1 - 0.18 * r ** 3  # darker towards the rim
        for sx, sy, sr in seas:
            if math.hypot((x + 0.5) / size - sx, (y + 0.5) / size - sy) < sr:
                light -= 0.12
        return (250 * light, 244 * light, 214 * light, 255 * a)

    return pixel


def main():
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples')
    write_png(os.path.join(samples, 'Images', 'star.png'), 48, 48, star(48))
    write_png(os.path.join(samples, 'Images', 'moon.png'), 64, 64, moon(64))
    write_toggle(os.path.join(samples, 'Images'))
    # A particle system finds its texture next to its .plist.
    write_png(os.path.join(samples, 'Particles', 'spark.png'), 32, 32, spark(32))
    maps = os.path.join(samples, 'Maps')
    os.makedirs(maps, exist_ok=True)
    write_backdrop(maps)


if __name__ == '__main__':
    main()
