#!/usr/bin/python3
"""Generates Hushwell's factory content: every loop and every factory preset.

Setup (Debian packages, once):  tools/install-deps.sh tools/content/debian-packages.txt
Run from the repository root:   tools/content/generate.py [--out content] [--only NAME...]

Every sound is made from a fixed seed, so a run gives the same material each time.
Loudness is matched within each cluster before encoding; the figures are printed.
"""

import argparse
import os
import subprocess
import sys
import time
import zlib
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))

import effects  # noqa: E402
import indoors  # noqa: E402
import hwaudio as h  # noqa: E402
import music  # noqa: E402
import places  # noqa: E402
import presets  # noqa: E402
import seam_check  # noqa: E402
import voices  # noqa: E402

# A loop is periodic, so it may start anywhere in its cycle. The encoder's error at the
# two ends of the file differs with the start point; keep a start whose joint scores
# at most this (the check's limit is 1.5), trying up to ROTATIONS start points. The
# joint is scored both as a plain player joins it and, when a built hushwell-mix is
# found, as Hushwell renders it, and the worse of the two counts.
SEAM_GOAL = 1.0
ROTATIONS = 16


def find_mixer():
    given = os.environ.get("HUSHWELL_MIX")
    if given:
        return given if os.access(given, os.X_OK) else None
    root = Path(__file__).resolve().parents[2]
    built = sorted(root.glob("build*/bin/hushwell-mix"), key=lambda p: p.stat().st_mtime)
    return str(built[-1]) if built else None


def seam_figure(path, mixer):
    window, joint, _, slack = seam_check.joint_by_join(path)
    figure = seam_check.seam_figure(window, joint, slack)
    if mixer:
        try:
            window, joint, _, slack = seam_check.joint_by_mixer(path, mixer)
            figure = max(figure, seam_check.seam_figure(window, joint, slack))
        except (subprocess.CalledProcessError, RuntimeError) as e:
            print(f"  hushwell-mix could not render {path.name}: {e}")
    return figure

# Integrated loudness of every file in a cluster (LUFS). Music sits a little higher:
# its quiet passages and long decays read lower than steady noise at the same figure.
TARGET_LUFS = {"Voices": -25.0, "Music": -24.0, "Sound_Effects": -25.0}

# cluster, entry name, maker, sample rate, seconds, oggenc quality
SOUNDS = [
    ("Voices", "Coffee House", voices.coffee_house, 22050, 90, 5),
    ("Voices", "Open Office", voices.open_office, 22050, 90, 5),
    ("Voices", "Library", voices.library, 22050, 90, 5),
    ("Voices", "Crowded Hall", voices.crowded_hall, 22050, 90, 5),
    ("Music", "Still Water", music.still_water, 44100, 96, 6),
    ("Music", "Slow Horizon", music.slow_horizon, 44100, 80, 5),
    ("Music", "Glass Garden", music.glass_garden, 44100, 96, 6),
    ("Music", "Evening Piano", music.evening_piano, 44100, 96, 6),
    ("Sound_Effects", "Rain", effects.rain, 44100, 60, 5),
    ("Sound_Effects", "Heavy Rain", effects.heavy_rain, 44100, 60, 5),
    ("Sound_Effects", "Stream", effects.stream, 44100, 60, 5),
    ("Sound_Effects", "Ocean Waves", effects.ocean_waves, 44100, 80, 5),
    ("Sound_Effects", "Wind", effects.wind, 44100, 80, 5),
    ("Sound_Effects", "Fan", effects.fan, 44100, 50, 5),
    ("Sound_Effects", "Pink Noise", effects.pink_noise, 44100, 50, 5),
    ("Sound_Effects", "Brown Noise", effects.brown_noise, 44100, 50, 6),
    ("Sound_Effects", "Fireplace", effects.fireplace, 44100, 60, 5),
    ("Sound_Effects", "Forest Birds", effects.forest_birds, 44100, 75, 5),
    ("Sound_Effects", "Thunderstorm", effects.thunderstorm, 44100, 90, 5),
    ("Sound_Effects", "Night Insects", effects.night_insects, 44100, 80, 5),
    ("Sound_Effects", "Train Interior", places.train_interior, 44100, 90, 5),
    ("Sound_Effects", "City Street", places.city_street, 44100, 90, 5),
    ("Sound_Effects", "Keyboard Typing", indoors.keyboard_typing, 44100, 90, 5),
    ("Sound_Effects", "Ticking Clock", indoors.ticking_clock, 44100, 60, 5),
    ("Sound_Effects", "Airplane Cabin", places.airplane_cabin, 44100, 80, 5),
]


def make(out, cluster, name, maker, rate, seconds, quality, mixer):
    # A seed per sound, so regenerating one sound leaves the others as they were.
    seed = zlib.crc32(f"{cluster}/{name}".encode())
    rng = np.random.default_rng(seed)
    started = time.time()
    x = maker(rng, rate, seconds)
    x = h.normalise(x, rate, TARGET_LUFS[cluster])
    peak = float(np.max(np.abs(x)))
    if peak > 0.95:
        # A rare loud event: soften the whole file rather than clip it.
        x *= 0.95 / peak
    folder = out / cluster
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"{name}.ogg"
    best = None
    for k in range(ROTATIONS):
        shift = k * x.shape[1] // ROTATIONS
        h.encode_ogg(path, np.roll(x, -shift, axis=1), rate, quality, serial=seed >> 1)
        figure = seam_figure(path, mixer)
        if best is None or figure < best[0]:
            best = (figure, shift)
        if figure <= SEAM_GOAL:
            break
    if best[1] != shift:
        h.encode_ogg(path, np.roll(x, -best[1], axis=1), rate, quality, serial=seed >> 1)
    repeat = ""
    if cluster in seam_check.REPEAT_CLUSTERS:
        figure, lag = seam_check.repeat_figure(x, rate)
        repeat = f"repeat {figure:.2f} at {lag:.1f} s, "
    print(f"{cluster}/{name}.ogg: seam {best[0]:.2f} (start {best[1] / rate:.2f} s), {repeat}"
          f"{x.shape[1] / rate:.2f} s, "
          f"{h.loudness_lufs(x, rate):.1f} LUFS, peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS, "
          f"{(folder / (name + '.ogg')).stat().st_size / 1e6:.2f} MB, "
          f"made in {time.time() - started:.0f} s", flush=True)


def main(argv):
    parser = argparse.ArgumentParser(description="Generates Hushwell's factory content.")
    parser.add_argument("--out", type=Path, default=Path("content"))
    parser.add_argument("--only", nargs="*", help="entry names to make (default: all)")
    parser.add_argument("--no-presets", action="store_true")
    args = parser.parse_args(argv)

    known = {s[1] for s in SOUNDS}
    for name in args.only or []:
        if name not in known:
            parser.error(f"unknown sound '{name}'; known: {', '.join(sorted(known))}")
    mixer = find_mixer()
    print(f"joints scored by plain join{' and ' + mixer if mixer else ''}")
    for cluster, name, maker, rate, seconds, quality in SOUNDS:
        if args.only and name not in args.only:
            continue
        make(args.out, cluster, name, maker, rate, seconds, quality, mixer)
    if not args.no_presets:
        presets.write_all(args.out / "Presets")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
