#!/usr/bin/env python3
"""Writes the sample game's skeleton: a small puppet that walks and waves
(samples/Skeletons/puppet.png, puppet.atlas and puppet.json, in the skeleton
kit's own file format: host/skeleton/SkeletonFormat.md), with nothing but the
standard library, so it can be made again or changed."""

import importlib.util
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location('sample_images', os.path.join(HERE, 'make-sample-images.py'))
images = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(images)

PAGE = 64
# Parts on the page: name -> (x, y, width, height), from the top left.
REGIONS = {
    'body': (0, 0, 24, 40),
    'head': (24, 0, 28, 28),
    'arm': (52, 0, 10, 28),
    'leg': (24, 28, 12, 34),
}


def rounded_box(width, height, r):
    """inside(px, py) of a box with rounded corners."""

    def inside(px, py):
        cx = min(max(px, r), width - r)
        cy = min(max(py, r), height - r)
        return 0 <= px <= width and 0 <= py <= height and math.hypot(px - cx, py - cy) <= r

    return inside


def capsule(width, height):
    """inside(px, py) of a rounded bar filling width x height."""
    r = width / 2

    def inside(px, py):
        cy = min(max(py, r), height - r)
        return math.hypot(px - r, py - cy) <= r

    return inside


def draw_page():
    shapes = {
        'body': (rounded_box(24, 40, 7), lambda x, y: (70, 110, 200)),
        'head': (lambda px, py: math.hypot(px - 14, py - 14) <= 13.5,
                 lambda x, y: (40, 40, 60) if (y in (10, 11) and x in (9, 10, 17, 18)) or
                 (y == 19 and 10 <= x <= 17) else (250, 210, 170)),
        'arm': (capsule(10, 28), lambda x, y: (250, 210, 170) if y >= 20 else (70, 110, 200)),
        'leg': (capsule(12, 34), lambda x, y: (60, 50, 40) if y >= 28 else (50, 60, 90)),
    }

    def pixel(x, y):
        for name, (left, top, width, height) in REGIONS.items():
            if left <= x < left + width and top <= y < top + height:
                inside, colour = shapes[name]
                a = images.coverage(lambda px, py: inside(px - left, py - top), x, y)
                r, g, b = colour(x - left, y - top)
                return (r, g, b, 255 * a)
        return (0, 0, 0, 0)

    return pixel


def keys(values, **extra):
    """[(time, value), ...] as rotate keys."""
    return [dict(time=t, angle=a, **extra) for t, a in values]


def skeleton():
    # The root stands between the feet; the bones point the way their part
    # grows (up the body, down the limbs), and each region is turned back
    # upright in its bone's space.
    bones = [
        {'name': 'root'},
        {'name': 'hip', 'parent': 'root', 'y': 34},
        {'name': 'torso', 'parent': 'hip', 'rotation': 90, 'length': 36},
        {'name': 'head', 'parent': 'torso', 'x': 36, 'length': 24},
        {'name': 'armBack', 'parent': 'torso', 'x': 32, 'rotation': 180, 'length': 26},
        {'name': 'armFront', 'parent': 'torso', 'x': 32, 'rotation': 180, 'length': 26},
        {'name': 'legBack', 'parent': 'hip', 'rotation': -90, 'length': 34},
        {'name': 'legFront', 'parent': 'hip', 'rotation': -90, 'length': 34},
    ]
    shade = 'a0a0b0ff'
    slots = [
        {'name': 'armBack', 'bone': 'armBack', 'color': shade, 'attachment': 'arm'},
        {'name': 'legBack', 'bone': 'legBack', 'color': shade, 'attachment': 'leg'},
        {'name': 'body', 'bone': 'torso', 'attachment': 'body'},
        {'name': 'legFront', 'bone': 'legFront', 'attachment': 'leg'},
        {'name': 'head', 'bone': 'head', 'attachment': 'head'},
        {'name': 'armFront', 'bone': 'armFront', 'attachment': 'arm'},
    ]
    limb = {'x': 12, 'rotation': 90}
    skins = {'default': {
        'armBack': {'arm': dict(limb)},
        'armFront': {'arm': dict(limb)},
        'legBack': {'leg': {'x': 15, 'rotation': 90}},
        'legFront': {'leg': {'x': 15, 'rotation': 90}},
        'body': {'body': {'x': 18, 'rotation': -90}},
        'head': {'head': {'x': 12, 'rotation': -90}},
    }}
    swing = 25
    walk = {
        'bones': {
            'legFront': {'rotate': keys([(0, swing), (0.5, -swing), (1, swing)])},
            'legBack': {'rotate': keys([(0, -swing), (0.5, swing), (1, -swing)])},
            'armFront': {'rotate': keys([(0, -20), (0.5, 20), (1, -20)])},
            'armBack': {'rotate': keys([(0, 20), (0.5, -20), (1, 20)])},
            'hip': {'translate': [{'time': t, 'y': y} for t, y in ((0, 0), (0.25, 3), (0.5, 0), (0.75, 3), (1, 0))]},
        },
        'events': [{'time': 0, 'name': 'step'}, {'time': 0.5, 'name': 'step'}],
    }
    wave = {
        'bones': {
            'armFront': {'rotate': keys([(0, 0), (0.3, 150), (0.5, 120), (0.7, 150), (0.9, 120), (1.2, 0)])},
            'head': {'rotate': keys([(0, 0), (0.3, 10), (0.9, 10), (1.2, 0)])},
        },
    }
    return {
        'skeleton': {'width': 40, 'height': 100},
        'bones': bones,
        'slots': slots,
        'skins': skins,
        'events': {'step': {}},
        'animations': {'walk': walk, 'wave': wave},
    }


def main():
    folder = os.path.join(HERE, '..', 'samples', 'Skeletons')
    os.makedirs(folder, exist_ok=True)
    images.write_png(os.path.join(folder, 'puppet.png'), PAGE, PAGE, draw_page())
    atlas = {'pages': [{'image': 'puppet.png', 'regions': {k: list(v) for k, v in REGIONS.items()}}]}
    with open(os.path.join(folder, 'puppet.atlas'), 'w') as out:
        json.dump(atlas, out, indent=1)
        out.write('\n')
    with open(os.path.join(folder, 'puppet.json'), 'w') as out:
        json.dump(skeleton(), out, indent=1)
        out.write('\n')


if __name__ == '__main__':
    main()
