"""Music: calm ambient pieces played by FluidSynth on the FluidR3 General MIDI soundfont.

Each piece is a short cycle of slow chords with a few soft melodic notes, composed here
from a seed and written as a MIDI file. FluidSynth renders three cycles, and the middle
one is kept: it starts with the ringing tails of the cycle before it, exactly as the
loop will when it wraps, so the piece is periodic. FluidSynth's own chorus (whose
oscillator does not repeat with the cycle) and reverb are off; the reverb is added
here as a circular convolution. A cycle lasts a multiple of 16 seconds, so at 44.1 kHz
each cycle starts on the same 64-sample block of the synthesiser.

Each piece rests on a quiet bed of natural sound (water, sea or breeze) well below the
instruments. Besides its part in the piece it keeps the loop joint seamless after
lossy encoding: the encoder's small error differs at a file's two ends, and in purely
tonal material that difference is a faint tick; under a broadband bed it is lost.
"""

import os
import struct
import subprocess
import tempfile

import numpy as np

import effects
import hwaudio as h

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS = 480  # per beat; one beat per second (60 BPM)


# ---------------------------------------------------------------- a minimal MIDI writer

def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, events):
    """events: (seconds, bytes) messages; writes a one-track file at 60 BPM."""
    ordered = sorted(events, key=lambda e: (round(e[0] * TICKS), e[1][0] & 0xF0 != 0x80))
    body = bytearray(b"\x00\xFF\x51\x03" + (1000000).to_bytes(3, "big"))
    now = 0
    for seconds, msg in ordered:
        tick = int(round(seconds * TICKS))
        body += _varlen(tick - now) + msg
        now = tick
    body += b"\x00\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


class Score:
    def __init__(self):
        self.events = []

    def program(self, ch, program, volume=100, pan=64):
        self.events += [(0.0, bytes([0xC0 | ch, program])),
                        (0.0, bytes([0xB0 | ch, 7, volume])),
                        (0.0, bytes([0xB0 | ch, 10, pan])),
                        (0.0, bytes([0xB0 | ch, 91, 0])),
                        (0.0, bytes([0xB0 | ch, 93, 0]))]

    def note(self, ch, start, length, key, velocity):
        self.events.append((start, bytes([0x90 | ch, key, int(np.clip(velocity, 1, 127))])))
        self.events.append((start + length, bytes([0x80 | ch, key, 0])))

    def cycles(self, period, count):
        """The score repeated count times, one period apart; set-up messages once."""
        setup = [e for e in self.events if e[1][0] & 0xF0 in (0xB0, 0xC0)]
        notes = [e for e in self.events if e[1][0] & 0xF0 in (0x80, 0x90)]
        return setup + [(t + k * period, m) for k in range(count) for t, m in notes]


def render(score, period, rate, gain=0.35):
    """Renders the middle one of three cycles, as (2, period * rate)."""
    assert (period * rate) % 64 == 0, "a cycle must span whole synthesiser blocks"
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "piece.mid")
        wav = os.path.join(tmp, "piece.wav")
        write_midi(mid, score.cycles(period, 3))
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", str(gain),
                        "-r", str(rate), "-F", wav, "-T", "wav", "-O", "float", SOUNDFONT, mid],
                       check=True, capture_output=True)
        x = h.read_audio(wav)
    n = int(period * rate)
    return x[:, n:2 * n]


def _hall(rng, x, rate, rt60=3.2, wet=0.45):
    ir = h.room_ir(rng, rate, rt60, predelay=0.025, bright=0.8, early=6)
    return x + wet * h.circular_convolve(x, ir)


def _with_bed(x, bed, rate, below_db):
    """Lays the bed under the music, below_db under the music's loudness."""
    gain_db = h.loudness_lufs(x, rate) - below_db - h.loudness_lufs(bed, rate)
    return x + bed * 10 ** (gain_db / 20)


def _melody(rng, score, ch, chords, seconds_per_chord, scale, lo, hi, density, vel):
    """Sparse, unhurried notes that lean on the chord tones."""
    for i, chord in enumerate(chords):
        t0 = i * seconds_per_chord
        steps = int(seconds_per_chord * 2)
        for s in range(steps):
            if rng.random() > density:
                continue
            tones = [k for k in range(lo, hi) if k % 12 in {c % 12 for c in chord}]
            other = [k for k in range(lo, hi) if k % 12 in scale]
            key = int(rng.choice(tones if rng.random() < 0.7 else other))
            score.note(ch, t0 + s * 0.5 + rng.uniform(0, 0.04), rng.uniform(1.5, 4.0), key,
                       vel + rng.normal(0, 6))


def still_water(rng, rate, seconds):
    period = 96
    chords = [[50, 57, 62, 64, 66, 69], [47, 54, 59, 62, 66, 69], [43, 50, 55, 59, 62, 66],
              [45, 52, 57, 59, 62, 64], [40, 47, 55, 59, 62, 66], [47, 55, 59, 62, 66, 69],
              [43, 50, 59, 62, 66, 69], [45, 52, 57, 62, 64, 69], [42, 49, 54, 57, 61, 66],
              [47, 54, 59, 62, 64, 69], [43, 50, 55, 59, 64, 66], [45, 52, 57, 61, 64, 69]]
    s = Score()
    s.program(0, 89, volume=80)   # warm pad
    s.program(1, 0, volume=100)   # grand piano
    s.program(2, 0, volume=70, pan=50)
    for i, chord in enumerate(chords):
        t = i * 8.0
        for k in chord:
            s.note(0, t, 8.6, k, 52)
        s.note(2, t, 7.5, chord[0] - 12, 42)
    _melody(rng, s, 1, chords, 8.0, {2, 4, 6, 9, 11}, 69, 88, 0.16, 44)
    # The cycle opens with a piano note, as the first bar of every repeat.
    s.note(1, 0.0, 3.0, 74, 40)
    x = _hall(rng, render(s, period, rate), rate)
    return _with_bed(x, effects.stream(rng, rate, period, n=x.shape[1]), rate, 17.0)


def slow_horizon(rng, rate, seconds):
    period = 80
    chords = [[41, 53, 57, 60, 64], [38, 50, 57, 60, 65], [46, 53, 58, 62, 65],
              [48, 55, 60, 62, 67], [45, 52, 57, 60, 64], [38, 50, 57, 62, 65],
              [46, 53, 58, 62, 69], [48, 55, 58, 64, 67]]
    s = Score()
    s.program(0, 49, volume=85)            # slow strings
    s.program(1, 52, volume=55)            # choir, far back
    s.program(2, 46, volume=80, pan=74)    # harp
    for i, chord in enumerate(chords):
        t = i * 10.0
        for k in chord:
            s.note(0, t, 10.8, k, 48)
        for k in chord[2:]:
            s.note(1, t + 1.0, 9.5, k + 12, 38)
        # A slow rising arpeggio on the harp, not in every bar.
        if rng.random() < 0.75:
            for j, k in enumerate(chord[1:] + [chord[1] + 12, chord[2] + 12]):
                s.note(2, t + 0.5 + j * 0.75, 4.0, k + 12, 40 + rng.normal(0, 4))
    x = _hall(rng, render(s, period, rate), rate, rt60=3.8, wet=0.5)
    return _with_bed(x, effects.ocean_waves(rng, rate, period, n=x.shape[1]), rate, 16.0)


def glass_garden(rng, rate, seconds):
    period = 96
    chords = [[45, 57, 61, 64, 68, 71], [42, 54, 57, 61, 64, 69], [50, 57, 62, 66, 69, 73],
              [52, 59, 64, 66, 68, 71], [45, 57, 61, 64, 68, 71], [49, 56, 61, 64, 68, 73],
              [50, 57, 62, 64, 66, 69], [52, 56, 59, 64, 66, 71], [47, 54, 59, 62, 66, 69],
              [49, 56, 61, 64, 68, 71], [50, 57, 62, 66, 69, 73], [52, 59, 62, 64, 68, 71]]
    s = Score()
    s.program(0, 88, volume=60)           # new-age pad
    s.program(1, 11, volume=90, pan=56)   # vibraphone
    s.program(2, 32, volume=70)           # acoustic bass
    for i, chord in enumerate(chords):
        t = i * 8.0
        for k in chord[1:4]:
            s.note(0, t, 8.4, k, 45)
        s.note(2, t, 6.0, chord[0] - 12 if chord[0] >= 52 else chord[0], 50)
        pattern = chord[2:] + chord[3:5][::-1]
        for j in range(16):
            if rng.random() < 0.55 or j == 0:
                k = pattern[j % len(pattern)] + (12 if j % 8 >= 5 else 0)
                s.note(1, t + j * 0.5, 2.2, k, 46 + 8 * (j % 4 == 0) + rng.normal(0, 4))
    x = _hall(rng, render(s, period, rate), rate, rt60=2.8, wet=0.4)
    return _with_bed(x, effects.forest_birds(rng, rate, period, n=x.shape[1]), rate, 16.0)


def evening_piano(rng, rate, seconds):
    # Late evening: a warm electric piano comping slow jazz chords over an upright
    # bass, a few unhurried phrases on top, rain at the window beneath.
    period = 96
    chords = [[38, 53, 57, 60, 64], [43, 53, 57, 59, 64], [36, 52, 55, 59, 62],
              [45, 55, 59, 60, 64], [41, 52, 55, 57, 60], [40, 50, 55, 59, 62],
              [45, 55, 61, 64, 65], [38, 53, 57, 60, 64], [46, 53, 57, 58, 62],
              [45, 55, 59, 62, 64], [38, 53, 57, 60, 64], [45, 55, 61, 64, 67]]
    s = Score()
    s.program(0, 4, volume=92)             # electric piano, chords
    s.program(1, 4, volume=84, pan=72)     # electric piano, melody
    s.program(2, 32, volume=88, pan=58)    # acoustic bass
    for i, chord in enumerate(chords):
        t = i * 8.0
        # Comping: the chord on the bar, then one or two soft, lazily swung pushes.
        hits = [0.0] + sorted(rng.choice([2.67, 3.67, 5.33, 6.67], int(rng.integers(1, 3)),
                                         replace=False).tolist())
        for j, at in enumerate(hits):
            length = (hits[j + 1] - at if j + 1 < len(hits) else 8.0 - at) + 0.2
            for k in chord[1:]:
                s.note(0, t + at + rng.uniform(0, 0.03), length, k,
                       (50 if j == 0 else 40) + rng.normal(0, 3))
        root = chord[0]
        s.note(2, t, 3.8, root, 60)
        s.note(2, t + 4.0, 3.2, root + 7 if rng.random() < 0.6 else root + 12, 52)
        if rng.random() < 0.5:
            s.note(2, t + 7.33, 0.65, root + (11 if rng.random() < 0.5 else 5), 44)
    _melody(rng, s, 1, chords, 8.0, {0, 2, 4, 5, 7, 9, 11}, 67, 84, 0.14, 48)
    x = _hall(rng, render(s, period, rate), rate, rt60=1.4, wet=0.3)
    return _with_bed(x, effects.rain(rng, rate, period, n=x.shape[1]), rate, 18.0)
