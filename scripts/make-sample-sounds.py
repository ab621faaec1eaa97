#!/usr/bin/env python3
"""Makes the sample game's sounds with nothing but the standard library, so
they can be made again or changed. Mono 16-bit WAV files in samples/Sounds/:

- tap.wav: a short bright chime, played where a tap throws a star;
- drop.wav: a soft low thud, played when a tap drops a body into the corner;
- music.wav: a quiet arpeggio over four chords, made to loop seamlessly
  (every note dies away inside its own slot)."""

import math
import os
import random
import struct
import wave

RATE = 11025


def write_wav(path, samples):
    """samples: floats in -1 ... 1."""
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b''.join(struct.pack('<h', int(round(max(-1.0, min(1.0, s)) * 32767))) for s in samples))


def envelope(t, attack, decay):
    """A quick rise, then an exponential fall."""
    return min(1.0, t / attack) * math.exp(-t / decay)


def fade_out(i, length):
    """1, then falling to 0 over the last 20 ms of `length` samples, so a
    note ends silent."""
    return min(1.0, (length - i) / (0.02 * RATE))


def tap():
    length = int(0.18 * RATE)
    out = []
    for i in range(length):
        t = i / RATE
        tone = math.sin(2 * math.pi * 1320 * t) + 0.4 * math.sin(2 * math.pi * 1980 * t)
        out.append(0.45 * envelope(t, 0.003, 0.05) * fade_out(i, length) * tone)
    return out


def drop():
    length = int(0.25 * RATE)
    noise = random.Random(7)
    out = []
    phase = 0.0
    for i in range(length):
        t = i / RATE
        phase += 2 * math.pi * (150 - 260 * t) / RATE  # sweeps down
        thud = math.sin(phase) + 0.15 * noise.uniform(-1, 1) * math.exp(-t / 0.02)
        out.append(0.6 * envelope(t, 0.004, 0.07) * fade_out(i, length) * thud)
    return out


def note_frequency(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12)


def music():
    # C, A minor, F and G: the bass root and four arpeggio notes each, in
    # semitones from A4.
    chords = [(-21, [-9, -5, -2, 3]), (-24, [-12, -9, -5, 0]), (-28, [-16, -12, -9, -4]), (-26, [-14, -10, -7, -2])]
    beat = 60.0 / 110 / 2  # eighth notes at 110 beats a minute
    slot = int(round(beat * RATE))
    total = slot * 4 * len(chords)
    out = [0.0] * total
    for c, (bass, notes) in enumerate(chords):
        start = c * 4 * slot
        for i in range(4 * slot):  # the bass holds the whole chord
            t = i / RATE
            out[start + i] += (0.22 * envelope(t, 0.01, 0.45) * fade_out(i, 4 * slot)
                               * math.sin(2 * math.pi * note_frequency(bass) * t))
        for n, semitones in enumerate(notes):
            f = note_frequency(semitones)
            for i in range(slot):
                t = i / RATE
                # A soft triangle-like tone: the fundamental and a little of
                # the third harmonic.
                tone = math.sin(2 * math.pi * f * t) - 0.11 * math.sin(2 * math.pi * 3 * f * t)
                out[start + n * slot + i] += 0.3 * envelope(t, 0.006, 0.06) * fade_out(i, slot) * tone
    return out


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples', 'Sounds')
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, 'tap.wav'), tap())
    write_wav(os.path.join(folder, 'drop.wav'), drop())
    write_wav(os.path.join(folder, 'music.wav'), music())


if __name__ == '__main__':
    main()
