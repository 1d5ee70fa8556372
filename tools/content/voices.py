"""Voices: the murmur of people talking in a room.

Real recorded speech (the wideband prompt recordings that Debian ships for telephone
systems, 16 kHz G.722 in five languages by four speakers) is cut into utterances and given to many virtual people who
sit in groups and take turns, as people at tables do. Each person has a place in the
room: a direction and a distance. Near people are heard mostly directly, far people
mostly through the room, so they blur into a murmur. Pitch and pace differ per person.
With several groups talking at once and the room around them, no word stands out;
the nearest talkers never use the English recordings, to keep the words from being
followed.
"""

import glob
import os
import subprocess
from fractions import Fraction

import numpy as np
from scipy import signal

import hwaudio as h

SOUNDS = "/usr/share/asterisk/sounds"
# recording folder, pitch/pace factors that keep each voice natural (female or male)
SPEAKERS = {
    "en": ("en_US_f_Allison", [(0.93, 1.06), (0.76, 0.82)]),
    "es": ("es_MX_f_Allison", [(0.93, 1.06), (0.76, 0.82)]),
    "fr": ("fr_CA_f_June", [(0.93, 1.06), (0.76, 0.82)]),
    "it": ("it_IT_m_Carlo", [(0.92, 1.08), (1.12, 1.2)]),
    "ru": ("ru_RU_f_IvrvoiceRU", [(0.93, 1.06), (0.76, 0.82)]),
}
NEAR_LANGUAGES = ["es", "fr", "it", "ru"]
# Signal tones among the prompts: no one in a room says these.
NOT_SPEECH = {"ascending-2tone", "descending-2tone", "beep", "beeperr"}
G722_RATE = 16000


_decoded = {}


def decode_g722(paths):
    """Decodes raw G.722 prompts to float64 samples at 16 kHz: {path: samples}.

    One decoder process for the whole set (starting one per prompt is slow), each
    prompt through its own decoder, joined and cut again at the boundaries: every
    coded byte gives two samples.
    """
    missing = [p for p in paths if p not in _decoded]
    if missing:
        args = ["ffmpeg", "-v", "error"]
        for path in missing:
            args += ["-f", "g722", "-i", path]
        inputs = "".join(f"[{k}:a]" for k in range(len(missing)))
        args += ["-filter_complex", f"{inputs}concat=n={len(missing)}:v=0:a=1",
                 "-f", "f32le", "-ac", "1", "-ar", str(G722_RATE), "-"]
        raw = subprocess.run(args, capture_output=True, check=True).stdout
        samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
        at = 0
        for path in missing:
            count = 2 * os.path.getsize(path)
            _decoded[path] = samples[at:at + count]
            at += count
        if at != samples.size:
            raise RuntimeError(f"decoding {len(missing)} G.722 prompts gave {samples.size} "
                               f"samples, expected {at}")
    return {p: _decoded[p] for p in paths}


class Pool:
    """Utterances of one recorded voice, handed out without repeats."""

    def __init__(self, rng, language):
        folder = SPEAKERS[language][0]
        self.files = sorted(f for f in glob.glob(f"{SOUNDS}/{folder}/*.g722")
                            if os.path.basename(f)[:-5] not in NOT_SPEECH)
        rng.shuffle(self.files)
        self.next = 0
        self.samples = decode_g722(self.files)

    def take(self):
        path = self.files[self.next % len(self.files)]
        self.next += 1
        x = self.samples[path]
        if x.size == 0:
            return None, G722_RATE
        # Trim the silence around the prompt; keep a few milliseconds of breath.
        env = np.abs(x) > 0.02 * np.max(np.abs(x))
        idx = np.flatnonzero(env)
        if idx.size == 0:
            return None, G722_RATE
        return x[max(0, idx[0] - 160):idx[-1] + 800], G722_RATE


def _resample(x, src_rate, rate, factor):
    """Plays x back at `factor` times its pitch and pace (a tape-speed change)."""
    ratio = Fraction(rate / (src_rate * factor)).limit_denominator(400)
    return signal.resample_poly(x, ratio.numerator, ratio.denominator)


class Person:
    def __init__(self, rng, pools, azimuth, distance, languages):
        self.language = languages[rng.integers(len(languages))]
        self.pool = pools[self.language]
        ranges = SPEAKERS[self.language][1]
        lo, hi = ranges[0] if rng.random() < 0.55 else ranges[1]
        self.factor = rng.uniform(lo, hi)
        self.azimuth = azimuth
        self.distance = distance
        self.level = 10 ** (rng.normal(0, 1.5) / 20)

    def utterance(self, rng, rate):
        parts = []
        for _ in range(int(rng.integers(1, 4))):
            x, src_rate = self.pool.take()
            if x is None:
                continue
            parts.append(_resample(x, src_rate, rate, self.factor))
            parts.append(np.zeros(int(rng.uniform(0.08, 0.35) * rate)))
        return np.concatenate(parts) if parts else np.zeros(1)


def _talk(rng, n, rate, pools, groups, near_languages=NEAR_LANGUAGES, pauses=(0.2, 1.4),
          level=1.0, far_languages=tuple(SPEAKERS)):
    """Lays the groups' turns on a circular timeline and returns (dry, send) per person."""
    people = []
    for g in groups:
        azimuth, distance, size = g
        members = []
        for _ in range(size):
            far = distance >= 3.0
            langs = list(far_languages) if far else near_languages
            members.append(Person(rng, pools, np.clip(azimuth + rng.normal(0, 0.08), -1, 1),
                                  distance * rng.uniform(0.85, 1.15), langs))
        t = int(rng.integers(0, n))
        end = t + n
        last = None
        tracks = [np.zeros(n) for _ in members]
        while t < end:
            choice = [i for i in range(len(members)) if i != last] or [0]
            who = choice[rng.integers(len(choice))]
            speech = members[who].utterance(rng, rate) * members[who].level
            h.add_circular(tracks[who], speech, t)
            t += speech.size + int(rng.uniform(*pauses) * rate)
            last = who
        people += list(zip(members, tracks))
    dry = np.zeros((2, n))
    send = np.zeros((2, n))
    lp = {}
    for person, track in people:
        d = person.distance
        # Distance: direct sound falls with distance and loses its top; the room stays.
        # The recordings reach 7 kHz, so the nearest talkers keep their consonants.
        cutoff = float(np.clip(7500.0 / d ** 0.5, 1500.0, 7000.0))
        key = round(cutoff, -2)
        if key not in lp:
            lp[key] = signal.butter(2, key, "lowpass", fs=rate, output="sos")
        direct = h.circular_sosfilt(track, lp[key]) * level / d
        left, right = h.pan_gains(person.azimuth)
        delay = int(abs(person.azimuth) * 0.0005 * rate)
        far_side = np.roll(direct, delay)
        if person.azimuth >= 0:
            dry[0] += left * far_side
            dry[1] += right * direct
        else:
            dry[0] += left * direct
            dry[1] += right * far_side
        send += 0.5 * track * level
    return dry, send


def _pools(rng):
    return {lang: Pool(rng, lang) for lang in SPEAKERS}


def _scene(rng, n, rate, groups, rt60, wet, room_tone, bright=1.0, pauses=(0.2, 1.4),
           far_languages=tuple(SPEAKERS)):
    dry, send = _talk(rng, n, rate, _pools(rng), groups, pauses=pauses,
                      far_languages=far_languages)
    ir = h.room_ir(rng, rate, rt60, bright=bright)
    return dry + wet * h.circular_convolve(send, ir) + room_tone


def _groups(rng, count, distances, sizes=(2, 4)):
    return [(rng.uniform(-1, 1), rng.uniform(*distances), int(rng.integers(*sizes)))
            for _ in range(count)]


def _ventilation(rng, n, rate, level, hum_hz=None):
    shape = lambda f: (h.band_shape(lo=40, hi=600, order=1)(f)
                       + 0.08 * h.band_shape(lo=600, hi=11000, order=1)(f))
    x = level * h.periodic_noise(rng, n, 2, shape, rate)
    if hum_hz:
        t = np.arange(n) / rate
        f = round(hum_hz * n / rate) * rate / n
        x += 0.15 * level * np.sin(2 * np.pi * f * t)
    return x


def _clinks(rng, n, rate, per_minute, level):
    """Cups, saucers and spoons: struck ceramic and metal, each a few ringing modes."""
    out = np.zeros((2, n))
    count = int(per_minute * n / rate / 60)
    for _ in range(count):
        start = int(rng.integers(0, n))
        strikes = int(rng.integers(1, 6)) if rng.random() < 0.3 else 1
        base = rng.uniform(1800, 3200)
        modes = base * np.array([1.0, 2.32, 3.91, 5.7]) * rng.uniform(0.97, 1.03, 4)
        modes = modes[modes < rate / 2 - 500]
        az = rng.uniform(-0.9, 0.9)
        for s in range(strikes):
            dur = rng.uniform(0.06, 0.25)
            m = int(dur * 4 * rate)
            t = np.arange(m) / rate
            x = sum(np.sin(2 * np.pi * f * t + rng.uniform(0, 6.3)) * np.exp(-t * (k + 1) / dur)
                    / (k + 1) for k, f in enumerate(modes))
            x = x * level * 10 ** (rng.normal(-4, 3) / 20)
            left, right = h.pan_gains(az)
            h.add_circular(out, np.stack([left * x, right * x]), start)
            start += int(rng.uniform(0.09, 0.25) * rate)
    return out


def _typing(rng, n, rate, desks, level):
    """Keyboards at a few desks: bursts of key strokes with a typist's uneven rhythm."""
    out = np.zeros((2, n))
    for _ in range(desks):
        az = rng.uniform(-1, 1)
        dist = rng.uniform(1.5, 5.0)
        t = int(rng.integers(0, n))
        end = t + n
        while t < end:
            burst = rng.uniform(1.5, 7.0)
            keys = int(burst * rng.uniform(4, 7))
            for _ in range(keys):
                m = int(0.012 * rate)
                tt = np.arange(m) / rate
                click = rng.standard_normal(m) * np.exp(-tt / 0.0015)
                thock = np.sin(2 * np.pi * rng.uniform(180, 320) * tt) * np.exp(-tt / 0.004)
                x = (0.6 * np.diff(click, prepend=0) + 0.4 * thock) * level / dist
                x *= 10 ** (rng.normal(0, 2.5) / 20)
                left, right = h.pan_gains(az)
                h.add_circular(out, np.stack([left * x, right * x]), t)
                t += int(rng.gamma(4.0, 0.04) * rate)
            t += int(rng.uniform(2.0, 12.0) * rate)
    return out


def _pages(rng, n, rate, per_minute, level):
    """Pages turned and books set down in a reading room."""
    out = np.zeros((2, n))
    for _ in range(int(per_minute * n / rate / 60)):
        m = int(rng.uniform(0.25, 0.6) * rate)
        t = np.linspace(0, 1, m)
        env = np.sin(np.pi * t) ** 2 * (1 + 2 * (rng.random(m) < 0.002))
        noise = rng.standard_normal(m)
        sos = signal.butter(2, [rng.uniform(1500, 2500), 9000], "bandpass", fs=rate, output="sos")
        x = signal.sosfilt(sos, noise) * env * level / rng.uniform(1.5, 4.0)
        left, right = h.pan_gains(rng.uniform(-1, 1))
        h.add_circular(out, np.stack([left * x, right * x]), int(rng.integers(0, n)))
    return out


def _dry_room_events(x, rng, rate, rt60, wet):
    ir = h.room_ir(rng, rate, rt60)
    return x + wet * h.circular_convolve(x, ir)


def coffee_house(rng, rate, seconds):
    n = int(seconds * rate) // 4096 * 4096
    groups = _groups(rng, 8, (1.5, 7.0))
    x = _scene(rng, n, rate, groups, rt60=0.9, wet=0.55,
               room_tone=_ventilation(rng, n, rate, 0.006))
    x += _dry_room_events(_clinks(rng, n, rate, 30, 0.05), rng, rate, 0.9, 0.4)
    return x


def open_office(rng, rate, seconds):
    n = int(seconds * rate) // 4096 * 4096
    groups = _groups(rng, 6, (2.5, 9.0), sizes=(2, 3))
    x = _scene(rng, n, rate, groups, rt60=0.6, wet=0.5,
               room_tone=_ventilation(rng, n, rate, 0.01, hum_hz=120.0),
               pauses=(0.4, 2.5))
    x += _dry_room_events(_typing(rng, n, rate, 4, 0.06), rng, rate, 0.6, 0.3)
    return x


def library(rng, rate, seconds):
    n = int(seconds * rate) // 4096 * 4096
    # Few people talk in a library, so a lone voice may be heard on its own: keep to
    # languages other than English throughout, and keep everyone at a distance.
    groups = _groups(rng, 4, (5.0, 12.0), sizes=(2, 3))
    x = _scene(rng, n, rate, groups, rt60=1.8, wet=0.9, bright=0.6,
               room_tone=_ventilation(rng, n, rate, 0.006), pauses=(1.0, 5.0),
               far_languages=NEAR_LANGUAGES)
    x += _dry_room_events(_pages(rng, n, rate, 14, 0.02), rng, rate, 1.8, 0.5)
    return x


def crowded_hall(rng, rate, seconds):
    n = int(seconds * rate) // 4096 * 4096
    groups = _groups(rng, 14, (2.0, 14.0), sizes=(2, 5))
    x = _scene(rng, n, rate, groups, rt60=1.6, wet=0.8,
               room_tone=_ventilation(rng, n, rate, 0.008), pauses=(0.1, 0.9))
    return x
