#!/usr/bin/env python3
"""Draws the sample game's lettering with nothing but the standard library,
so it can be made again or changed: a blocky 5 x 7 pixel font of capital
letters, digits and the space, each font pixel a 2 x 2 square of white.

- samples/Fonts/blocks.fnt with samples/Fonts/blocks.png: the font as a
  bitmap font (text form), for labels of any of its letters.
- samples/Fonts/digits.png: the digits 0-9 as ten equal columns, for
  character-map labels (the first character is '0').

The glyphs are white and fully opaque, so a label tinted with a colour shows
exactly that colour."""

import importlib.util
import os

SCALE = 2            # image pixels per font pixel
GLYPH_W, GLYPH_H = 5, 7
ADVANCE = 6          # font pixels from one letter to the next
CELL_W, CELL_H = 8, 9  # font pixels per glyph cell in blocks.png (room around each)
COLUMNS = 13

GLYPHS = {
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['#####', '...#.', '..#..', '...#.', '....#', '#...#', '.###.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
}


def load_png_writer():
    """write_png from make-sample-images.py, next to this script."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make-sample-images.py')
    spec = importlib.util.spec_from_file_location('sample_images', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.write_png


def draw_glyphs(width, height, placed):
    """An image of width x height pixels with each (char, x, y) of `placed`
    drawn at font-pixel offset (x, y); answers pixel(x, y)."""
    lit = set()
    for char, gx, gy in placed:
        for row, line in enumerate(GLYPHS[char]):
            for col, mark in enumerate(line):
                if mark == '#':
                    lit.add((gx + col, gy + row))

    def pixel(x, y):
        return (255, 255, 255, 255) if (x // SCALE, y // SCALE) in lit else (255, 255, 255, 0)
    return pixel


def write_bitmap_font(folder, write_png):
    chars = sorted(GLYPHS)
    rows = (len(chars) + COLUMNS - 1) // COLUMNS
    width, height = COLUMNS * CELL_W * SCALE, rows * CELL_H * SCALE
    placed = []
    lines = []
    for i, char in enumerate(chars):
        # Each glyph sits one font pixel inside its cell.
        gx, gy = (i % COLUMNS) * CELL_W + 1, (i // COLUMNS) * CELL_H + 1
        placed.append((char, gx, gy))
        lines.append('char id=%d x=%d y=%d width=%d height=%d xoffset=0 yoffset=%d xadvance=%d page=0 chnl=15'
                     % (ord(char), gx * SCALE, gy * SCALE, GLYPH_W * SCALE, GLYPH_H * SCALE, SCALE,
                        ADVANCE * SCALE))
    lines.append('char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=%d page=0 chnl=15'
                 % (ADVANCE * SCALE))
    write_png(os.path.join(folder, 'blocks.png'), width, height, draw_glyphs(width, height, placed))
    header = [
        'info face="Blocks" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=0 aa=1 '
        'padding=0,0,0,0 spacing=0,0' % (GLYPH_H * SCALE),
        'common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0'
        % ((GLYPH_H + 2) * SCALE, (GLYPH_H + 1) * SCALE, width, height),
        'page id=0 file="blocks.png"',
        'chars count=%d' % (len(chars) + 1),
    ]
    with open(os.path.join(folder, 'blocks.fnt'), 'w') as out:
        out.write('\n'.join(header + lines) + '\n')


def write_digits(folder, write_png):
    """Ten columns, ADVANCE font pixels wide each, the glyphs flush at the
    top-left of their columns."""
    width, height = 10 * ADVANCE * SCALE, GLYPH_H * SCALE
    placed = [(str(d), d * ADVANCE, 0) for d in range(10)]
    write_png(os.path.join(folder, 'digits.png'), width, height, draw_glyphs(width, height, placed))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples', 'Fonts')
    os.makedirs(folder, exist_ok=True)
    write_png = load_png_writer()
    write_bitmap_font(folder, write_png)
    write_digits(folder, write_png)


if __name__ == '__main__':
    main()
