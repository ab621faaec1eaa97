#!/usr/bin/env python3
"""Draws the SDK bundle's artwork into samples/VQSDK.bundle/ with nothing but
the standard library: the floating video button (a play mark on a disc), the
two payment apps' row icons of the pay channel sheet, and its radio buttons,
off and on. Flat shapes in colours of our own."""

import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('sample_images', os.path.join(HERE, 'make-sample-images.py'))
sample_images = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sample_images)
write_png = sample_images.write_png
coverage = sample_images.coverage

TEAL = (59, 190, 179)
GREEN = (96, 180, 80)
BLUE = (48, 128, 220)
GREY = (180, 180, 180)


def play_button(size):
    centre = size / 2

    def pixel(x, y):
        d = math.hypot(x + 0.5 - centre, y + 0.5 - centre)
        a = max(0.0, min(1.0, centre - 1 - d))
        # A white triangle pointing right inside the disc.
        px, py = x + 0.5 - centre, y + 0.5 - centre
        in_play = -size * 0.15 < px < size * 0.22 and abs(py) < (size * 0.22 - px) * 0.75
        c = (255, 255, 255) if in_play else TEAL
        return (*c, 255 * a)

    return pixel


def app_icon(size, colour, letter_cells):
    def pixel(x, y):
        cell = size / 7
        col, row = int(x / cell), int(y / cell)
        c = (255, 255, 255) if (col, row) in letter_cells else colour
        r = size * 0.2
        cx = min(max(x + 0.5, r), size - r)
        cy = min(max(y + 0.5, r), size - r)
        inside = math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r
        return (*c, 255 if inside else 0)

    return pixel


def radio(size, on):
    centre = size / 2

    def pixel(x, y):
        d = math.hypot(x + 0.5 - centre, y + 0.5 - centre)
        ring = abs(d - (centre - 1.5)) < 1.2
        dot = on and d < centre * 0.5
        c = TEAL if on else GREY
        return (*c, 255 if ring or dot else 0)

    return pixel


# Two blocky letters on the app icons: "W" and "A".
W = {(1, 2), (1, 3), (1, 4), (2, 5), (3, 4), (3, 3), (4, 5), (5, 4), (5, 3), (5, 2)}
A = {(3, 1), (2, 2), (4, 2), (2, 3), (4, 3), (2, 4), (3, 4), (4, 4), (2, 5), (4, 5)}


def main():
    out = os.path.join(HERE, '..', 'samples', 'VQSDK.bundle')
    os.makedirs(out, exist_ok=True)
    images = {
        'videoBuoy.png': (120, 120, play_button(120)),
        'vqpay_game_pay_wx_icon.png': (70, 70, app_icon(70, GREEN, W)),
        'vqpay_game_pay_ali_icon.png': (70, 70, app_icon(70, BLUE, A)),
        'icon_radio.png': (42, 42, radio(42, False)),
        'icon_radio_on.png': (42, 42, radio(42, True)),
    }
    for name, (w, h, pixel) in images.items():
        write_png(os.path.join(out, name), w, h, pixel)


if __name__ == '__main__':
    main()
