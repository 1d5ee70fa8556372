#!/usr/bin/python3
"""The content checks must catch the faults they exist for, and pass sound material.

Each case builds a tiny content tree in a temporary folder and runs a check on it as
CTest does, comparing its exit status with the expected one.
"""

import subprocess
import sys
import tempfile
import unittest
import wave
from pathlib import Path

import numpy as np

TOOLS = Path(__file__).resolve().parents[2] / "tools" / "content"
RATE = 22050


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def run(script, content, *options):
    return subprocess.run([sys.executable, str(TOOLS / script), str(content), *options],
                          capture_output=True, text=True)


def sine(cycles_per_loop, seconds=3.0):
    n = int(seconds * RATE)
    return 0.3 * np.sin(2 * np.pi * cycles_per_loop * np.arange(n) / n)


def brown(n, rng):
    """Brown noise by integration: its end lies far from its start."""
    x = np.cumsum(rng.standard_normal(n))
    x -= x.mean()
    return 0.3 * x / np.max(np.abs(x))


def periodic_brown(n, rng):
    spec = (rng.standard_normal(n // 2 + 1) + 1j * rng.standard_normal(n // 2 + 1))
    f = np.arange(n // 2 + 1)
    spec[0] = 0
    spec[1:] /= f[1:]
    x = np.fft.irfft(spec, n=n)
    return 0.3 * x / np.max(np.abs(x))


def periodic_white(n, rng):
    spec = rng.standard_normal(n // 2 + 1) + 1j * rng.standard_normal(n // 2 + 1)
    spec[0] = 0
    x = np.fft.irfft(spec, n=n)
    return x / np.std(x)


def swells(n, onsets, width):
    """An envelope of smooth swells centred at the onsets (in samples), round the loop."""
    idx = np.arange(n)
    env = np.full(n, 0.1)
    for at in onsets:
        d = np.minimum(np.abs(idx - at), n - np.abs(idx - at))
        env += np.exp(-0.5 * (d / width) ** 2)
    return env


def swelling_noise(seconds, onsets_s, rng):
    n = int(seconds * RATE)
    x = periodic_white(n, rng) * swells(n, [int(t * RATE) for t in onsets_s], 0.4 * RATE)
    return 0.2 * x / np.max(np.abs(x))


class SeamCheck(unittest.TestCase):
    def test_cases(self):
        rng = np.random.default_rng(7)
        n = 3 * RATE
        cases = [
            ("whole cycles per loop", sine(660), 0),
            ("half a cycle short: a step at the joint", sine(659.5), 1),
            ("periodic brown noise", periodic_brown(n, rng), 0),
            ("brown noise cut from a longer take", brown(n, rng), 1),
            ("a click in the last sample", np.concatenate([sine(660)[:-1], [0.3]]), 1),
        ]
        for label, signal, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as tmp:
                (Path(tmp) / "Sound_Effects").mkdir()
                write_wav(Path(tmp) / "Sound_Effects" / "loop.wav", signal)
                result = run("seam_check.py", tmp)
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)

    def test_shipping_rejects_what_hushwell_does_not_ship(self):
        # A seamless loop, but three seconds of mono WAV: fine as a loop, not as content.
        with tempfile.TemporaryDirectory() as tmp:
            (Path(tmp) / "Music").mkdir()
            write_wav(Path(tmp) / "Music" / "loop.wav", sine(660))
            plain = run("seam_check.py", tmp)
            self.assertEqual(plain.returncode, 0, plain.stdout)
            shipped = subprocess.run([sys.executable, str(TOOLS / "seam_check.py"), tmp,
                                      "--shipping"], capture_output=True, text=True)
            self.assertEqual(shipped.returncode, 1, shipped.stdout)
            for problem in ("not Ogg Vorbis", "3.0 s long", "1 channels", "22050 Hz"):
                self.assertIn(problem, shipped.stdout)

    def test_empty_tree_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(run("seam_check.py", tmp).returncode, 2)


class RepeatCheck(unittest.TestCase):
    def test_cases(self):
        rng = np.random.default_rng(11)
        stretch = swelling_noise(5.0, [0.6, 1.9, 3.7], rng)
        cycle = swelling_noise(15.0, [0.6, 5.6, 10.6], rng)
        cases = [
            ("one 5 s stretch laid out three times", "Sound_Effects/loop", np.tile(stretch, 3), 1),
            ("the same in Voices", "Voices/loop", np.tile(stretch, 3), 1),
            ("fresh noise swelling on a strict 5 s cycle", "Sound_Effects/loop", cycle, 1),
            ("swells at uneven times", "Sound_Effects/loop",
             swelling_noise(15.0, [0.6, 1.9, 3.7, 7.9, 8.6, 12.2], rng), 0),
            ("steady noise", "Sound_Effects/loop", swelling_noise(15.0, [], rng), 0),
            ("a repeated stretch in Music, where repeating is intended", "Music/loop",
             np.tile(stretch, 3), 0),
            ("a clock, whose strict cycle is its sound", "Sound_Effects/Ticking Clock", cycle, 0),
        ]
        for label, name, signal, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as tmp:
                (Path(tmp) / name).parent.mkdir()
                write_wav(Path(tmp) / f"{name}.wav", signal)
                result = run("seam_check.py", tmp, "--repeats")
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)
                if expected or "Clock" in name:
                    self.assertRegex(result.stdout, r"repeat 0\.[3-9][0-9] at +5\.0 s")


if __name__ == "__main__":
    unittest.main()
