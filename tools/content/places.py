"""Sound Effects of places people sit in or pass through: a train, a street, a plane.

Each function returns one loop period as (2, n) float64 at the given rate, built on the
circle as the other loops are (see hwaudio). Everything here is synthesised.
"""

import numpy as np
from scipy import signal

import effects
import hwaudio as h


def _tone_track(freq, rate):
    """A sine whose frequency follows freq (Hz per sample), nudged to a whole number of
    cycles per loop so that it joins itself."""
    cycles = np.sum(freq) / rate
    freq = freq * max(1.0, round(cycles)) / cycles
    return np.sin(2 * np.pi * np.cumsum(freq) / rate)


def _resonance(f, centre, q):
    return 1.0 / np.sqrt(1 + (q * (f / centre - centre / np.maximum(f, 1))) ** 2)


# ---------------------------------------------------------------- train

def _wheel_hit(rng, rate, level):
    """A wheel crossing a rail joint, heard through the floor: a dull thump with a
    short metallic edge."""
    m = int(0.09 * rate)
    t = np.arange(m) / rate
    thump = np.sin(2 * np.pi * rng.uniform(55, 95) * t) * np.exp(-t / 0.03)
    edge = signal.lfilter([1.0], [1.0, -0.6], rng.standard_normal(m)) * np.exp(-t / 0.008)
    edge = signal.sosfilt(signal.butter(2, [400, 2500], "bandpass", fs=rate, output="sos"), edge)
    x = thump + 0.6 * edge / (np.std(edge[: int(0.01 * rate)]) + 1e-20)
    return x * level * 10 ** (rng.normal(0, 1.5) / 20)


def train_interior(rng, rate, seconds, n=None):
    n = n or effects.loop_length(seconds, rate)
    period = n / rate
    pace = effects.gust_envelope(rng, n, rate, 25.0, rise=(8.0, 20.0), fall=(10.0, 25.0))
    speed = 26.0 * np.exp(0.07 * pace)  # metres per second
    # Rail joints come by distance, not time: rails of uneven length, now and then a
    # long welded stretch with no joints, passed at a speed that wanders.
    hits = np.zeros((2, n))
    place = np.cumsum(speed) / rate  # metres travelled at each sample
    metre, joint = float(place[-1]), rng.uniform(0, 20)
    while joint < metre:
        i = int(np.searchsorted(place, joint))
        v = speed[min(i, n - 1)]
        for axle_gap, bogie_gap, level in ((0.0, 0.0, 1.0), (2.5, 0.0, 0.8),
                                           (0.0, 17.5, 0.35), (2.5, 17.5, 0.3)):
            at = i + int((axle_gap + bogie_gap) / v * rate)
            x = _wheel_hit(rng, rate, level)
            h.add_circular(hits, np.stack([x * 0.9, x]) if bogie_gap else np.stack([x, x * 0.9]),
                           at)
        joint += rng.uniform(17.0, 27.0) if rng.random() > 0.06 else rng.uniform(150.0, 450.0)
    level = np.interp(np.arange(n), np.arange(n), (speed / 26.0) ** 1.5)
    sway = effects.gust_envelope(rng, n, rate, 6.0, rise=(0.8, 2.5), fall=(1.5, 4.0))

    def body(t, f):
        i = int(t * rate) % n
        g = level[i]
        rumble = h.band_shape(lo=20, hi=160, order=2)(f) * (1 + 0.15 * sway[i])
        car = 0.6 * _resonance(f, 62.0, 3.0) + 0.3 * _resonance(f, 115.0, 4.0)
        rail = 0.22 * g * h.band_shape(lo=250, hi=1800, order=1)(f)
        vents = 0.03 * h.band_shape(lo=1500, hi=9000, order=1)(f)
        return g * (rumble + car) + rail + vents

    bed = h.spectral_noise(rng, n, rate, 4096, body, corr=0.6)
    motor = _tone_track(np.repeat(4.4 * speed[::64], 64)[:n], rate)
    motor = np.stack([motor, motor]) * level
    room = h.room_ir(rng, rate, 0.35, predelay=0.004, bright=0.5, early=6, width=0.6)
    hits = hits + 0.5 * h.circular_convolve(hits, room)
    return h.blend((bed, 0.0), (hits, -3.0), (motor, -33.0))


# ---------------------------------------------------------------- street

def _vehicle(rng, rate, kind):
    """A vehicle passing by: tyre roar and engine, louder and brighter as it comes
    close, its pitch falling as it passes, its sound moving across the street."""
    pass_s = {"car": rng.uniform(5.0, 9.0), "bus": rng.uniform(8.0, 12.0),
              "bike": rng.uniform(5.0, 8.0)}[kind]
    m = int(pass_s * rate)
    t = np.arange(m) / rate - pass_s / 2
    speed = {"car": rng.uniform(8, 14), "bus": rng.uniform(6, 10), "bike": rng.uniform(9, 15)}[kind]
    distance = rng.uniform(4.0, 14.0)
    along = speed * t
    r = np.sqrt(along ** 2 + distance ** 2)
    closeness = distance / r
    tyre = signal.sosfilt(signal.butter(2, [200, 2600], "bandpass", fs=rate, output="sos"),
                          rng.standard_normal(m))
    bright = signal.sosfilt(signal.butter(2, [1500, 6000], "bandpass", fs=rate, output="sos"),
                            rng.standard_normal(m))
    approach = along / r
    doppler = 343.0 / (343.0 + speed * approach)
    base = {"car": rng.uniform(28, 45), "bus": rng.uniform(18, 28), "bike": rng.uniform(70, 110)}[kind]
    engine = sum(np.sin(2 * np.pi * np.cumsum(base * k * doppler) / rate + rng.uniform(0, 6.3))
                 / k for k in range(1, 6))
    engine_level = {"car": 0.25, "bus": 0.6, "bike": 0.5}[kind]
    x = (tyre / np.std(tyre) + 0.4 * closeness ** 2 * bright / np.std(bright)
         + engine_level * engine) * closeness ** 2
    x *= np.sin(np.pi * (t + pass_s / 2) / pass_s) ** 2
    x *= {"car": 1.0, "bus": 1.4, "bike": 0.8}[kind] * 10 ** (rng.normal(0, 2) / 20)
    side = rng.choice([-1.0, 1.0])
    azimuth = np.clip(side * approach * 0.9, -1, 1)
    left, right = h.pan_gains(azimuth)
    return np.stack([left * x, right * x])


def city_street(rng, rate, seconds, n=None):
    n = n or effects.loop_length(seconds, rate)
    period = n / rate
    cars = np.zeros((2, n))
    at = rng.uniform(0, 3)
    # Traffic comes in uneven waves as the lights up the road change.
    flow = effects.gust_envelope(rng, n, rate, 20.0, rise=(5.0, 12.0), fall=(8.0, 20.0))
    while at < period:
        roll = rng.random()
        kind = "bus" if roll < 0.12 else "bike" if roll < 0.2 else "car"
        h.add_circular(cars, _vehicle(rng, rate, kind), int(at * rate))
        busy = np.exp(0.5 * flow[int(at * rate) % n])
        at += rng.exponential(3.2 / busy) + 0.4
    far = effects.gust_envelope(rng, n, rate, 8.0, rise=(2.0, 6.0), fall=(3.0, 9.0))

    def distant(t, f):
        i = int(t * rate) % n
        hum = h.band_shape(lo=35, hi=700, order=1)(f)
        city = 0.25 * h.band_shape(lo=700, hi=5000, order=1)(f)
        return np.exp(0.3 * far[i]) * (hum + city)

    bed = h.spectral_noise(rng, n, rate, 4096, distant, corr=0.3)
    walls = h.room_ir(rng, rate, 0.8, predelay=0.02, bright=0.6, early=6)
    cars = cars + 0.3 * h.circular_convolve(cars, walls)
    return h.blend((cars, 0.0), (bed, -5.0), (effects._air(rng, n, rate), -36.0))


# ---------------------------------------------------------------- plane

def airplane_cabin(rng, rate, seconds, n=None):
    n = n or effects.loop_length(seconds, rate)
    bumps = effects.gust_envelope(rng, n, rate, 9.0, rise=(0.5, 2.0), fall=(1.0, 4.0))

    def cabin(t, f):
        i = int(t * rate) % n
        roar = h.band_shape(lo=25, hi=350, order=2)(f)
        flow = 0.45 * h.band_shape(lo=300, hi=1400, order=1)(f)
        vents = 0.05 * h.band_shape(lo=2000, hi=9000, order=2)(f)
        return np.exp(0.08 * bumps[i]) * (roar + flow) + vents

    x = h.spectral_noise(rng, n, rate, 4096, cabin, corr=0.7)
    # Two engines a hair apart in speed, their fan tones drifting in and out of step.
    drift = [h.periodic_lfo(rng, n, rate, 0.05) for _ in range(2)]
    tones = np.zeros(n)
    for k, d in enumerate(drift):
        f = (96.0 + 0.35 * k) * (1 + 0.002 * d)
        tones += _tone_track(f, rate) + 0.4 * _tone_track(2 * f, rate)
    return h.blend((x, 0.0), (np.stack([tones, tones]), -30.0))
