"""Sound Effects of a quiet room: someone typing, a clock on the wall.

Each function returns one loop period as (2, n) float64 at the given rate, built on the
circle as the other loops are (see hwaudio). Everything here is synthesised.
"""

import numpy as np
from scipy import signal

import effects
import hwaudio as h


def _modes(rng, rate, freqs, decays, amps, length):
    m = int(length * rate)
    t = np.arange(m) / rate
    x = np.zeros(m)
    for f, d, a in zip(freqs, decays, amps):
        if f < 0.45 * rate:
            x += a * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.3)) * np.exp(-t / d)
    return x


def _room_tone(rng, n, rate, level):
    shape = lambda f: (h.band_shape(lo=25, hi=300, order=1)(f)
                       + 0.1 * h.band_shape(lo=300, hi=8000, order=1)(f))
    return level * h.periodic_noise(rng, n, 2, shape, rate)


# ---------------------------------------------------------------- typing

class _Key:
    """One key of a keyboard: where it sits and how it rings, fixed for the loop."""

    def __init__(self, rng, rate, kind):
        self.rate = rate
        self.kind = kind
        self.azimuth = rng.uniform(-0.35, 0.35) if kind == "letter" else 0.05
        self.click = rng.uniform(2200, 4800)
        self.body = rng.uniform(160, 320) if kind == "letter" else rng.uniform(110, 170)
        self.level = {"letter": 1.0, "space": 1.3, "enter": 1.5, "back": 1.0}[kind]
        self.level *= 10 ** (rng.normal(0, 1.0) / 20)

    def stroke(self, rng, down):
        rate = self.rate
        m = int(0.03 * rate)
        t = np.arange(m) / rate
        noise = rng.standard_normal(m)
        r = np.exp(-np.pi * self.click / 4.0 / rate)
        f = self.click * rng.uniform(0.97, 1.03)
        click = signal.lfilter([1 - r], [1, -2 * r * np.cos(2 * np.pi * f / rate), r * r], noise)
        click = click / (np.std(click[: int(0.002 * rate)]) + 1e-20) * np.exp(-t / 0.0025)
        if not down:
            return 0.35 * click * self.level
        thock = _modes(rng, rate, [self.body, self.body * 2.7, self.body * 5.1],
                       [0.012, 0.006, 0.003], [1.0, 0.4, 0.2], 0.03)
        rattle = 0.0
        if self.kind in ("space", "enter"):
            rattle = np.zeros(m)
            rattle[int(rng.uniform(0.004, 0.009) * rate):] = 1
            rattle = 0.3 * rattle * click
        return (0.6 * click + 0.8 * thock + rattle) * self.level


def keyboard_typing(rng, rate, seconds, n=None):
    n = n or effects.loop_length(seconds, rate)
    letters = [_Key(rng, rate, "letter") for _ in range(40)]
    space, enter, back = (_Key(rng, rate, k) for k in ("space", "enter", "back"))
    common = np.arange(len(letters))
    weights = 1.0 / (1 + common) ** 0.6  # some letters come far more often than others
    weights /= weights.sum()
    out = np.zeros((2, n))

    def press(key, at, force):
        for down, delay in ((True, 0), (False, int(rng.uniform(0.06, 0.13) * rate))):
            x = key.stroke(rng, down) * force
            left, right = h.pan_gains(key.azimuth)
            h.add_circular(out, np.stack([left * x, right * x]), at + delay)

    # Words and sentences, with a typist's uneven pace: quick runs inside a word, a
    # beat at each space, pauses to think, and now and then a burst of corrections.
    t = int(rng.integers(0, n))
    end = t + n
    pace = 1.0
    while t < end:
        if rng.random() < 0.08:
            pace = rng.uniform(0.8, 1.3)
        for _ in range(int(rng.integers(2, 10))):
            key = letters[rng.choice(common, p=weights)]
            press(key, t, 10 ** (rng.normal(0, 2.0) / 20))
            t += int(rng.gamma(5.0, 0.028 * pace) * rate)
        if rng.random() < 0.06:
            for _ in range(int(rng.integers(1, 7))):
                press(back, t, 1.0)
                t += int(rng.uniform(0.08, 0.14) * rate)
        roll = rng.random()
        if roll < 0.05:
            press(enter, t, 1.1)
            t += int(rng.uniform(1.0, 4.0) * rate)
        elif roll < 0.16:
            t += int(rng.uniform(0.2, 0.5) * rate)
            press(space, t, 1.0)
            t += int(rng.uniform(0.6, 3.5) * rate)  # a pause to think
        else:
            t += int(rng.uniform(0.02, 0.1) * rate)
            press(space, t, 1.0)
            t += int(rng.gamma(4.0, 0.045 * pace) * rate)
    desk = h.room_ir(rng, rate, 0.35, predelay=0.003, bright=0.8, early=6, width=0.7)
    out = out + 0.3 * h.circular_convolve(out, desk)
    x = h.blend((out, 0.0), (_room_tone(rng, n, rate, 1.0), -30.0),
                (effects._air(rng, n, rate), -46.0))
    return h.soft_limit(x, 28.0)


# ---------------------------------------------------------------- clock

def _tick(rng, rate, pallet):
    """One beat of an anchor escapement: the escape wheel's tooth drops onto the
    pallet (a bright click) and the case answers (a short wooden knock); the two
    pallets strike a little differently, which gives the tick its tock."""
    metal = np.array([2150.0, 3420.0, 4870.0, 6230.0, 8410.0]) * (1.0 + 0.06 * pallet)
    metal *= rng.uniform(0.995, 1.005, metal.size)
    amps = rng.uniform(0.5, 1.0, metal.size) * np.array([1.0, 0.8, 0.6, 0.4, 0.25])
    click = _modes(rng, rate, metal, rng.uniform(0.004, 0.012, metal.size), amps, 0.06)
    case = _modes(rng, rate, [310.0, 520.0, 870.0], [0.025, 0.015, 0.008], [0.5, 0.4, 0.2], 0.06)
    m = click.size
    t = np.arange(m) / rate
    snap = rng.standard_normal(m) * np.exp(-t / 0.0008)
    x = click + 0.7 * case + 0.6 * snap
    # The lock after the drop: the same click again, softer, a few milliseconds on.
    lock = int(rng.uniform(0.010, 0.016) * rate)
    x[lock:] += 0.3 * click[: m - lock]
    return x * (1.0 - 0.15 * pallet) * 10 ** (rng.normal(0, 0.8) / 20)


def ticking_clock(rng, rate, seconds, n=None):
    # A pendulum clock beating once a second, slightly out of beat (the tick comes a
    # little early after the tock), with the escapement's small play in each beat. The
    # loop holds a whole number of tick-tock pairs.
    pair = 2 * rate
    n = n or int(round(seconds / 2.0)) * pair
    out = np.zeros((2, n))
    lead = int(0.012 * rate)
    for k in range(n // rate):
        pallet = k % 2
        at = k * rate + (lead if pallet else 0) + int(rng.normal(0, 0.0015) * rate)
        x = _tick(rng, rate, pallet)
        h.add_circular(out, np.stack([0.9 * x, x]), at)
    room = h.room_ir(rng, rate, 0.5, predelay=0.004, bright=0.7, early=6, width=0.8)
    out = out + 0.45 * h.circular_convolve(out, room)
    x = h.blend((out, 0.0), (_room_tone(rng, n, rate, 1.0), -24.0),
                (effects._air(rng, n, rate), -42.0))
    return h.soft_limit(x, 32.0)
