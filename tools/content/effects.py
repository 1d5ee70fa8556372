"""Sound Effects: weather, water, air and noise colours.

Each function returns one loop period as (2, n) float64 at the given rate. Loudness is
set later by the caller; here only the balance inside a sound matters.
"""

import glob
import os

import numpy as np
from scipy import signal

import hwaudio as h

MINETEST = "/usr/share/games/minetest/games/minetest_game/mods"
WIDELANDS = "/usr/share/games/widelands/data/sound/animals"


def loop_length(seconds, rate, multiple=4096):
    return int(seconds * rate) // multiple * multiple


def _air(rng, n, rate):
    """A faint full-band hiss: real rooms and outdoors are never silent above 10 kHz."""
    return h.periodic_noise(rng, n, 2, h.band_shape(lo=2000, hi=20000, order=1), rate)


# ---------------------------------------------------------------- rain

def _drops(rng, n, rate, per_second, gain, f_lo, f_hi, dur_ms=(2.0, 12.0), plink=0.15):
    """Raindrops on leaves and ground: short bursts of band-passed noise, some with the
    rising ring of a bubble, each placed left or right at random."""
    out = np.zeros((2, n))
    count = int(per_second * n / rate)
    starts = rng.integers(0, n, count)
    for s in starts:
        dur = rng.uniform(*dur_ms) / 1000.0
        m = int(dur * rate * 4)
        t = np.arange(m) / rate
        env = np.exp(-t / dur)
        f = np.exp(rng.uniform(np.log(f_lo), np.log(f_hi)))
        burst = rng.standard_normal(m)
        # A cheap resonator: one two-pole band pass per drop.
        r = np.exp(-np.pi * f / 2.5 / rate)
        b, a = [1 - r], [1, -2 * r * np.cos(2 * np.pi * f / rate), r * r]
        burst = signal.lfilter(b, a, burst) * env
        if rng.random() < plink:
            f0 = rng.uniform(1200, 3800)
            glide = f0 * (1 + 0.9 * t / (dur * 4))
            burst += 0.5 * np.sin(2 * np.pi * np.cumsum(glide) / rate) * np.exp(-t / (dur * 1.5))
        amp = gain * np.exp(np.clip(rng.normal(0, 0.5), -1.5, 1.0))
        left, right = h.pan_gains(rng.uniform(-0.9, 0.9))
        h.add_circular(out, np.stack([left * burst, right * burst]) * amp, s)
    return out


def rain(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    swell = h.periodic_lfo(rng, n + 0, rate, 0.08)

    def bed(t, f):
        i = int(t * rate) % n
        level = 10 ** (1.5 * swell[i] / 20)
        hiss = h.band_shape(lo=700, hi=9000, order=1)(f)
        low = 0.35 * h.band_shape(lo=60, hi=400, order=1)(f)
        return level * (hiss + low)

    return h.blend((h.spectral_noise(rng, n, rate, 2048, bed, corr=0.15), 0.0),
                   (_drops(rng, n, rate, 220, 1.0, 1500, 9000), -3.0),
                   (_drops(rng, n, rate, 12, 1.0, 800, 5000, dur_ms=(3, 20), plink=0.3), -9.0),
                   (_air(rng, n, rate), -32.0))


def heavy_rain(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    gusts = h.periodic_lfo(rng, n, rate, 0.12)

    def bed(t, f):
        i = int(t * rate) % n
        level = 10 ** (2.5 * gusts[i] / 20)
        roar = h.band_shape(lo=250, hi=6000, order=1)(f)
        low = 0.6 * h.band_shape(lo=40, hi=250, order=2)(f)
        return level * (roar + low)

    return h.blend((h.spectral_noise(rng, n, rate, 2048, bed, corr=0.2), 0.0),
                   (_drops(rng, n, rate, 900, 1.0, 1000, 10000), -4.0),
                   (_drops(rng, n, rate, 40, 1.0, 500, 4000, dur_ms=(4, 25), plink=0.2), -10.0),
                   (_air(rng, n, rate), -30.0))


# ---------------------------------------------------------------- air

def gust_envelope(rng, n, rate, mean_gap, rise=(1.0, 4.0), fall=(2.0, 9.0), spread=0.6):
    """The strength of the wind over one loop: gusts that come at uneven times, rise
    quickly and die away slowly, each with its own strength and length, overlapping
    when they come close. Zero mean, unit deviation.

    A band-limited random signal on a short loop has only a handful of frequencies and
    so returns on a regular cycle; separate gusts at irregular times do not.
    """
    period = n / rate
    t = np.arange(n) / rate
    env = np.zeros(n)
    at = rng.uniform(0, period)
    end = at + period
    while at < end:
        up, down = rng.uniform(*rise), rng.uniform(*fall)
        size = np.exp(rng.normal(0.0, spread))
        d = (t - at) % period
        d = np.where(d > period - up, d - period, d)
        env += size * np.where(d < 0, np.exp(-0.5 * (d / (0.45 * up)) ** 2),
                               np.exp(-d / (0.5 * down)))
        # Gaps drawn from a wide gamma law: sometimes gusts crowd, sometimes it lulls.
        at += rng.gamma(2.0, mean_gap / 2.0)
    env += 0.35 * h.periodic_lfo(rng, n, rate, 0.5) * env.std()
    return (env - env.mean()) / (env.std() + 1e-20)


def wind(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    gust = gust_envelope(rng, n, rate, 7.0)
    sweep = [gust_envelope(rng, n, rate, 5.0 + 3.0 * k) for k in range(2)]

    def spectrum(t, f):
        i = int(t * rate) % n
        level = np.exp(0.55 * gust[i])
        mag = 0.5 * h.band_shape(lo=30, hi=500, order=1)(f)
        for k, base in enumerate((320.0, 780.0)):
            fc = base * np.exp(0.3 * sweep[k][i] + 0.25 * gust[i])
            q = 2.0 + k
            mag += (0.7 - 0.25 * k) / np.sqrt(1 + (q * (f / fc - fc / np.maximum(f, 1))) ** 2)
        return level * mag

    return h.blend((h.spectral_noise(rng, n, rate, 4096, spectrum, corr=0.35), 0.0),
                   (_air(rng, n, rate), -45.0))


def fan(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    t = np.arange(n) / rate
    # A fan is a soft low roar; what little hiss it has lies far below the roar.
    shape = lambda f: (h.band_shape(lo=35, hi=1200, order=2)(f)
                       + 0.25 * h.band_shape(lo=200, hi=600, order=2)(f)
                       + 0.02 * h.band_shape(lo=2500, hi=20000, order=1)(f))
    x = h.periodic_noise(rng, n, 2, shape, rate)
    x = 0.7 * x + 0.3 * x[::-1].mean(axis=0, keepdims=True)
    # Blade-pass hum; every partial is a whole number of cycles per loop.
    period = n / rate
    hum = np.zeros(n)
    blade = round(118.0 * period) / period
    wobble = 1 + 0.15 * np.sin(2 * np.pi * round(blade / 5 * period) / period * t)
    for k, amp in ((1, 1.0), (2, 0.35), (3, 0.12), (4, 0.05)):
        hum += amp * np.sin(2 * np.pi * k * blade * t + rng.uniform(0, 2 * np.pi))
    x += 0.05 * hum * wobble
    return x


def pink_noise(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    return h.periodic_noise(rng, n, 2, h.band_shape(lo=18, hi=20000, order=2,
                                                     tilt_db_per_oct=-3.0103), rate)


def brown_noise(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    return h.periodic_noise(rng, n, 2, h.band_shape(lo=22, order=2, tilt_db_per_oct=-6.0206),
                            rate)


# ---------------------------------------------------------------- water

def ocean_waves(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    period = n / rate
    # Waves come in uneven sets: gaps drawn from a wide law, a bigger wave now and then,
    # each with its own rise, wash and brightness, so no cycle can be heard.
    waves, t0 = [], rng.uniform(0, 3.0)
    while True:
        gap = float(np.clip(rng.gamma(3.0, 2.8), 3.0, 18.0))
        if t0 + gap > period + 2.0:
            break
        amp = float(np.clip(np.exp(rng.normal(-0.2, 0.45)), 0.25, 1.6))
        waves.append((t0, amp, rng.uniform(1.6, 4.2), rng.uniform(3.0, 8.5),
                      rng.uniform(2800, 6500)))
        t0 += gap
    fizz = h.periodic_lfo(rng, n, rate, 6.0)
    sea = gust_envelope(rng, n, rate, 12.0, rise=(4.0, 9.0), fall=(6.0, 15.0))

    def spectrum(t, f):
        i = int(t * rate) % n
        mag = 0.12 * np.exp(0.25 * sea[i]) * h.band_shape(lo=40, hi=900, order=1)(f)
        for onset, amp, rise, wash, bright in waves:
            dt = (t - onset) % period
            if dt < rise:
                e = (dt / rise) ** 2
                cutoff = 300 + 1500 * e
                mag += amp * e * 0.7 * h.band_shape(lo=50, hi=cutoff, order=1)(f)
            elif dt < rise + wash * 1.5:
                d = dt - rise
                crash = np.exp(-d / 0.6) * (1.0 - np.exp(-d / 0.2))
                tail = np.exp(-d / (wash * 0.45))
                bubbles = 1 + 0.25 * fizz[i]
                mag += amp * (crash * h.band_shape(lo=80, hi=bright, order=1)(f)
                              + tail * bubbles * 0.5 * h.band_shape(lo=900, hi=bright + 1000,
                                                                    order=1)(f)
                              + tail * 0.3 * h.band_shape(lo=50, hi=700, order=1)(f))
        return mag

    return h.blend((h.spectral_noise(rng, n, rate, 4096, spectrum, corr=0.4), 0.0),
                   (_air(rng, n, rate), -45.0))


def _load_pool(paths, rate):
    pool = []
    for p in paths:
        x = h.read_audio(p, rate=rate, channels=1)[0]
        x = x - x.mean()
        pool.append(x / (np.sqrt(np.mean(x ** 2)) + 1e-12))
    return pool


def _grains(rng, pool, n, rate, grain_s, pitch=0.04):
    """Cuts grains at random from recordings and overlaps them with equal-power fades on
    a circular buffer: a texture of any length with no audible joins or pattern."""
    hop = int(grain_s * rate / 2)
    hop -= hop % 2
    count = int(np.ceil(n / hop))
    hop_exact = n / count
    length = int(2 * hop_exact) + 2
    win = np.sin(np.pi * (np.arange(length) + 0.5) / length)
    out = np.zeros(n)
    for k in range(count):
        src = pool[rng.integers(len(pool))]
        factor = 1.0 + rng.uniform(-pitch, pitch)
        need = int(length * factor) + 4
        if src.size <= need:
            continue
        off = rng.integers(0, src.size - need)
        piece = src[off:off + need]
        piece = np.interp(np.arange(length) * factor, np.arange(need), piece)
        gain = 10 ** (rng.normal(0, 1.0) / 20)
        h.add_circular(out, piece * win * gain, int(round(k * hop_exact)))
    return out


def stream(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    pool = _load_pool(sorted(glob.glob(f"{MINETEST}/env_sounds/sounds/env_sounds_water.*.ogg")),
                      rate)
    left = _grains(rng, pool, n, rate, 2.5)
    right = _grains(rng, pool, n, rate, 2.5)
    centre = _grains(rng, pool, n, rate, 3.1)
    x = np.stack([0.6 * left + 0.55 * centre, 0.6 * right + 0.55 * centre])
    return h.blend((x, 0.0), (_air(rng, n, rate), -38.0))


def fireplace(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    names = ["fire_fire.1.ogg", "fire_fire.2.ogg", "fire_fire.3.ogg", "fire_large.ogg",
             "fire_small.ogg"]
    pool = _load_pool([f"{MINETEST}/fire/sounds/{name}" for name in names], rate)
    # Two of the recordings stop at 11 kHz; cut the others there too, or the fire's
    # brightness would change with every grain.
    top = signal.butter(8, 10500, "lowpass", fs=rate, output="sos")
    pool = [signal.sosfiltfilt(top, x) for x in pool]
    left = _grains(rng, pool, n, rate, 3.0, pitch=0.06)
    right = _grains(rng, pool, n, rate, 3.0, pitch=0.06)
    x = np.stack([0.8 * left + 0.35 * right, 0.8 * right + 0.35 * left])
    flicker = h.periodic_lfo(rng, n, rate, 0.4)
    roar = h.periodic_noise(rng, n, 1, h.band_shape(lo=30, hi=220, order=2), rate)[0]
    roar = np.stack([roar, roar]) * np.exp(0.3 * flicker)
    return h.blend((x, 0.0), (roar, -13.0), (_air(rng, n, rate), -40.0))


def forest_birds(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    swell = h.periodic_lfo(rng, n, rate, 0.07)

    def leaves(t, f):
        i = int(t * rate) % n
        lvl = np.exp(0.5 * swell[i])
        return lvl * (h.band_shape(lo=900, hi=9000, order=1)(f)
                      + 0.5 * h.band_shape(lo=40, hi=400, order=1)(f))

    bed = h.spectral_noise(rng, n, rate, 4096, leaves, corr=0.2)
    calls = {}
    for p in sorted(glob.glob(f"{WIDELANDS}/bird*_*.ogg")):
        species = os.path.basename(p).split("_")[0]
        y = h.read_audio(p, rate=rate, channels=1)[0]
        calls.setdefault(species, []).append(y / (np.max(np.abs(y)) + 1e-12))
    birds = np.zeros((2, n))
    # Each bird sits somewhere and calls in bouts, as birds do, rather than at random.
    for species, clips in calls.items():
        for _ in range(2):
            place = rng.uniform(-0.9, 0.9)
            distance = rng.uniform(1.0, 4.0)
            t = rng.uniform(0, n / rate)
            for _ in range(int(rng.integers(5, 9))):
                for _ in range(int(rng.integers(1, 4))):
                    clip = clips[rng.integers(len(clips))]
                    left, right = h.pan_gains(np.clip(place + rng.normal(0, 0.05), -1, 1))
                    g = 0.35 / distance * 10 ** (rng.normal(0, 2) / 20)
                    h.add_circular(birds, np.stack([left * clip, right * clip]) * g,
                                   int(t * rate))
                    t += clip.size / rate + rng.uniform(0.3, 1.5)
                t += rng.uniform(4.0, 14.0)
    far = h.circular_sosfilt(birds, signal.butter(1, 5000, "lowpass", fs=rate, output="sos"))
    ir = h.room_ir(rng, rate, 0.9, predelay=0.03, bright=0.7, early=3)
    # Birds call in bouts, so their average level understates them: set the bed and
    # the woodland's echo against the calls, and leave the calls on top.
    return h.blend((birds, 0.0), (h.circular_convolve(far, ir), -7.0), (bed, -14.0),
                   (_air(rng, n, rate), -42.0))


# ---------------------------------------------------------------- storms

def _thunder(rng, rate, near):
    """One thunderclap: near ones open with a tearing crack, then every one rolls on
    as a string of overlapping rumbles that fade, as sound from each part of the
    lightning channel arrives in turn."""
    length = rng.uniform(7.0, 11.0) if near else rng.uniform(8.0, 15.0)
    m = int(length * rate)
    t = np.arange(m) / rate
    env = np.zeros(m)
    at = 0.0
    for k in range(int(rng.integers(4, 9))):
        rise = rng.uniform(0.03, 0.25) if (near and k == 0) else rng.uniform(0.2, 0.9)
        fall = rng.uniform(0.6, 2.2)
        size = np.exp(-0.25 * k + rng.normal(0, 0.35))
        d = t - at
        env += size * np.where(d < 0, np.exp(-0.5 * (d / (0.45 * rise)) ** 2),
                               np.exp(-d / fall))
        at += rng.gamma(2.0, 0.35 + 0.1 * k)
    env *= np.clip((length - t) / 1.0, 0.0, 1.0)  # ends in silence before it wraps
    top = 1800.0 if near else rng.uniform(160.0, 320.0)
    low = signal.butter(2, [25.0, top], "bandpass", fs=rate, output="sos")
    noise = rng.standard_normal((2, m))
    shared = rng.standard_normal(m)
    body = signal.sosfilt(low, 0.5 * noise + 0.85 * shared, axis=-1)
    body /= np.std(body) + 1e-20
    rumble = signal.sosfilt(signal.butter(2, [25.0, 120.0], "bandpass", fs=rate,
                                          output="sos"), shared)
    body += 0.9 * rumble / (np.std(rumble) + 1e-20)
    x = body * env
    if near:
        # The crack: a jagged broadband burst in the first fraction of a second.
        c = int(rng.uniform(0.15, 0.4) * rate)
        ct = np.arange(c) / rate
        spikes = np.zeros(c)
        spikes[rng.integers(0, c, 40)] = rng.uniform(0.3, 1.0, 40)
        jag = signal.lfilter([1.0], [1.0, -np.exp(-1.0 / (0.01 * rate))], spikes)
        crack = signal.sosfilt(signal.butter(2, [300.0, 7000.0], "bandpass", fs=rate,
                                             output="sos"), rng.standard_normal((2, c)), axis=-1)
        crack *= jag * np.exp(-ct / 0.25) * 3.0
        x[:, :c] += crack
    left, right = h.pan_gains(rng.uniform(-0.6, 0.6))
    return x * np.array([[left], [right]]) * (1.0 if near else rng.uniform(0.35, 0.7))


def thunderstorm(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    period = n / rate
    sky = np.zeros((2, n))
    at = rng.uniform(0, 5.0)
    # Thunder at uneven intervals, mostly distant, now and then close by.
    while at < period - 3.0:
        near = rng.random() < 0.3
        h.add_circular(sky, _thunder(rng, rate, near), int(at * rate))
        at += float(np.clip(rng.gamma(2.0, 7.5), 5.0, 35.0))
    ir = h.room_ir(rng, rate, 3.0, predelay=0.06, bright=0.4, early=4)
    sky = sky + 0.6 * h.circular_convolve(sky, ir)
    swell = gust_envelope(rng, n, rate, 9.0, rise=(3.0, 8.0), fall=(5.0, 14.0))

    def bed(t, f):
        i = int(t * rate) % n
        level = 10 ** (2.0 * swell[i] / 20)
        roar = h.band_shape(lo=300, hi=7000, order=1)(f)
        low = 0.5 * h.band_shape(lo=40, hi=300, order=2)(f)
        return level * (roar + low)

    rain = h.blend((h.spectral_noise(rng, n, rate, 2048, bed, corr=0.2), 0.0),
                   (_drops(rng, n, rate, 500, 1.0, 1000, 9000), -4.0),
                   (_drops(rng, n, rate, 25, 1.0, 500, 4000, dur_ms=(4, 25), plink=0.25), -10.0))
    return h.blend((rain, 0.0), (sky, 1.0), (_air(rng, n, rate), -34.0))


# ---------------------------------------------------------------- night

def _chirps(rng, n, rate, carrier, period, pulses, pulse_gap, level, azimuth):
    """One cricket: chirps of a few sine pulses, its pace drifting and now and then
    falling silent, as a cricket's does; never a fixed metronome."""
    out = np.zeros((2, n))
    pace = gust_envelope(rng, n, rate, 6.0, rise=(1.0, 3.0), fall=(2.0, 6.0))
    left, right = h.pan_gains(azimuth)
    p = int(0.016 * rate)
    pt = np.arange(p) / rate
    t = int(rng.integers(0, n))
    end = t + n
    while t < end:
        if rng.random() < 0.03:
            t += int(rng.uniform(1.5, 6.0) * rate)
            continue
        f = carrier * (1 + rng.normal(0, 0.004))
        pulse = np.sin(2 * np.pi * (f * pt - 0.02 * f * pt ** 2 / pt[-1])) * np.sin(np.pi * pt / pt[-1]) ** 2
        count = pulses + int(rng.integers(-1, 2))
        gain = level * 10 ** (rng.normal(0, 1.0) / 20)
        for k in range(max(2, count)):
            at = t + int(k * pulse_gap * rate)
            h.add_circular(out, np.stack([left * pulse, right * pulse]) * gain, at)
        step = period * np.exp(0.12 * pace[t % n]) * (1 + rng.normal(0, 0.06))
        t += int(step * rate)
    return out


def _katydid(rng, n, rate, level, azimuth):
    """A katydid: bouts of raspy two- or three-part calls, a bit uneven in pace."""
    out = np.zeros((2, n))
    left, right = h.pan_gains(azimuth)
    band = signal.butter(2, [5500.0, min(13000.0, 0.45 * rate)], "bandpass", fs=rate, output="sos")
    t = int(rng.integers(0, n))
    end = t + n
    while t < end:
        for _ in range(int(rng.integers(6, 30))):
            parts = int(rng.integers(2, 4))
            for k in range(parts):
                m = int(rng.uniform(0.04, 0.07) * rate)
                mt = np.arange(m) / rate
                rasp = 0.5 + 0.5 * np.sign(np.sin(2 * np.pi * rng.uniform(180, 320) * mt))
                # Gate first, then filter: the rasp's teeth stay inside the call's band.
                x = signal.sosfilt(band, rng.standard_normal(m) * rasp) * np.sin(np.pi * mt / mt[-1])
                x *= level * 10 ** (rng.normal(0, 1.5) / 20)
                h.add_circular(out, np.stack([left * x, right * x]), t + int(k * 0.14 * rate))
            t += int(rng.uniform(0.9, 1.5) * rate)
        t += int(rng.uniform(3.0, 15.0) * rate)
    return out


def night_insects(rng, rate, seconds, n=None):
    n = n or loop_length(seconds, rate)
    near = np.zeros((2, n))
    for _ in range(5):
        near += _chirps(rng, n, rate, rng.uniform(3900, 5200), rng.uniform(0.45, 0.95),
                        int(rng.integers(3, 6)), rng.uniform(0.028, 0.04),
                        10 ** (rng.uniform(-12, 0) / 20), rng.uniform(-0.9, 0.9))
    for _ in range(2):
        near += _katydid(rng, n, rate, 10 ** (rng.uniform(-10, -4) / 20), rng.uniform(-0.9, 0.9))
    swell = gust_envelope(rng, n, rate, 10.0, rise=(3.0, 8.0), fall=(5.0, 12.0))
    trill = h.periodic_lfo(rng, n, rate, 0.3)

    def chorus(t, f):
        # Far crickets by the hundred blur into one shimmering band, and leaves stir.
        i = int(t * rate) % n
        shimmer = 1.0 / np.sqrt(1 + (3.0 * (f / 4600 - 4600 / np.maximum(f, 1))) ** 2)
        drone = 0.45 * np.exp(0.2 * trill[i]) / np.sqrt(1 + (5.0 * (f / 2900 - 2900 / np.maximum(f, 1))) ** 2)
        leaves = 0.25 * np.exp(0.5 * swell[i]) * (h.band_shape(lo=300, hi=3000, order=1)(f)
                                                  + 0.6 * h.band_shape(lo=30, hi=300, order=1)(f))
        return shimmer + drone + leaves

    far = h.spectral_noise(rng, n, rate, 2048, chorus, corr=0.3)
    ir = h.room_ir(rng, rate, 0.9, predelay=0.03, bright=0.6, early=3)
    near = near + 0.35 * h.circular_convolve(near, ir)
    return h.blend((near, 0.0), (far, -9.0), (_air(rng, n, rate), -40.0))
