#!/usr/bin/env python3
"""Draws the account screens' artwork into samples/VQAccount.bundle/ with
nothing but the standard library: the logo, buttons, field and check-box
images, the drop-down arrow, the close mark, the floating button's logo and
menu pieces, and the help page's pictures. Flat shapes that stretch well."""

import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('sample_images', os.path.join(HERE, 'make-sample-images.py'))
sample_images = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sample_images)
write_png = sample_images.write_png
coverage = sample_images.coverage

ORANGE = (248, 144, 34)
DARK = (36, 33, 28)


def rounded(w, h, r, colour, border=None):
    def inside(px, py):
        cx = min(max(px, r), w - r)
        cy = min(max(py, r), h - r)
        return math.hypot(px - cx, py - cy) <= r

    def pixel(x, y):
        a = coverage(inside, x, y)
        c = colour
        if border and (x < 1 or y < 1 or x >= w - 1 or y >= h - 1):
            c = border
        return (*c, 255 * a)

    return pixel


def disc(size, colour, ring=None):
    centre = size / 2

    def pixel(x, y):
        d = math.hypot(x + 0.5 - centre, y + 0.5 - centre)
        a = max(0.0, min(1.0, centre - d))
        c = ring if ring and d > centre - 3 else colour
        return (*c, 255 * a)

    return pixel


def check(size, on):
    def pixel(x, y):
        edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
        if edge:
            return (255, 255, 255, 255)
        if on and (abs(y - (x * 0.8 + size * 0.2)) < 1.5 and x < size * 0.45 or
                   abs(y - (size * 1.05 - x)) < 1.5 and x >= size * 0.4):
            return (*ORANGE, 255)
        return (0, 0, 0, 0)

    return pixel


def arrow(size):
    def inside(px, py):
        # A chevron pointing left; the screens turn it as they need.
        t = abs(py - size / 2)
        return abs(px - (size * 0.35 + t)) < size * 0.08 and t < size * 0.3

    return lambda x, y: (*ORANGE, 255 * coverage(inside, x, y))


def cross(size, colour):
    def inside(px, py):
        return min(abs(px - py), abs(px + py - size)) < size * 0.08 and size * 0.2 < px < size * 0.8

    return lambda x, y: (*colour, 255 * coverage(inside, x, y))


def logo(w, h):
    def pixel(x, y):
        # "VQ" in two orange blocks on nothing.
        cell = h / 5
        col, row = int(x / cell), int(y / cell)
        v = {(0, 0), (0, 1), (1, 2), (1, 3), (2, 4), (3, 3), (3, 2), (4, 1), (4, 0)}
        q = {(6, 0), (7, 0), (8, 0), (6, 1), (8, 1), (6, 2), (8, 2), (6, 3), (7, 3), (8, 3), (9, 4)}
        return (*ORANGE, 255) if (col, row) in v | q else (0, 0, 0, 0)

    return pixel


def main():
    out = os.path.join(HERE, '..', 'samples', 'VQAccount.bundle')
    os.makedirs(out, exist_ok=True)
    images = {
        'logo.png': (200, 50, logo(200, 50)),
        '按钮1.png': (60, 50, rounded(60, 50, 10, (90, 84, 76))),
        '按钮2.png': (60, 50, rounded(60, 50, 10, ORANGE)),
        '输入框.png': (40, 50, rounded(40, 50, 4, (255, 255, 255), border=(220, 220, 220))),
        '选中状态.png': (30, 30, check(30, True)),
        '未选中状态.png': (30, 30, check(30, False)),
        'goback_back_orange_on.png': (40, 40, arrow(40)),
        'error.png': (30, 30, cross(30, ORANGE)),
        'b.png': (80, 80, disc(80, ORANGE, ring=(255, 255, 255))),
        'c_01.png': (80, 80, disc(80, ORANGE)),
        'a_02.png': (80, 80, disc(80, ORANGE)),
        'c_02.png': (40, 80, rounded(40, 80, 20, DARK)),
        'a_01.png': (40, 80, rounded(40, 80, 20, DARK)),
        'kefuB.png': (60, 80, rounded(60, 80, 6, (60, 56, 50))),
        'd.png': (40, 50, disc(40, (255, 255, 255))),
        'kefu.png': (40, 50, disc(40, (114, 200, 120))),
        'erweimakuang.png': (100, 100, rounded(100, 100, 8, (250, 250, 250), border=(200, 200, 200))),
        'erweima.png': (90, 90, lambda x, y: (0, 0, 0, 255) if ((x // 9) * 7 + (y // 9) * 3) % 5 < 2 else
                        (255, 255, 255, 255)),
        'fashi.png': (60, 90, rounded(60, 90, 12, ORANGE)),
        'sousuo.png': (60, 60, rounded(60, 60, 4, (250, 250, 250))),
        'ren.png': (30, 30, disc(30, (150, 150, 150))),
        'close.png': (20, 20, cross(20, (150, 150, 150))),
        'zhanshi.png': (80, 100, rounded(80, 100, 8, ORANGE)),
        'gou.png': (26, 26, disc(26, (114, 200, 120))),
    }
    for name, (w, h, pixel) in images.items():
        write_png(os.path.join(out, name), w, h, pixel)


if __name__ == '__main__':
    main()
