#!/usr/bin/python3
"""Checks that every sound file of a content tree loops without a click, gap or jump.

For each file the loop joint is rendered as a listener hears it: through hushwell-mix
when one is given (--mix PATH or the HUSHWELL_MIX environment variable), otherwise by
decoding the file and joining its end to its start, as a plain player does. Over the
second around the joint a linear predictor (order 24) is fitted by least squares; the
seam figure is the largest prediction error at the joint divided by the 99.9th
percentile of the error elsewhere in that second. Material that simply continues across
the joint scores about 1 or below; a click or step stands out far above. Every file must
score at most --limit (1.5).

With --repeats, every Sound Effects and Voices loop must also be free of audible
repeats: its spectrogram (band levels in dB, each band's mean taken away) is correlated
with itself shifted by 4 seconds up to half the loop, and the repeat figure, the largest
of those correlations, must be at most --repeat-limit (0.3). Natural ambience stays
under 0.2; a stretch laid out twice or a regular cycle of waves or gusts scores far
higher. Music is exempt: repetition is part of it; so is a ticking clock, whose
regular beat is what it is for (its figure is still printed).

With --shipping, every file must also be as Hushwell ships its loops: Ogg Vorbis,
45 to 120 seconds, stereo, 44.1 kHz (or 22.05 kHz for speech), and all of them together
under 45 MB; --shipping implies --repeats.

Usage: seam_check.py CONTENT_DIR [--mix PATH] [--limit 1.5] [--report] [--repeats]
                     [--repeat-limit 0.3] [--shipping]
Exit status 0 when every file passes, 1 when one fails, 2 on a usage or decoding error.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

CLUSTERS = ("Voices", "Music", "Sound_Effects")
SOUND_EXTENSIONS = (".ogg", ".mp3", ".wav")
ORDER = 24


def decode(path):
    """Returns (samples (channels, n) float64, rate)."""
    rate = int(subprocess.run(["soxi", "-r", str(path)], capture_output=True, text=True,
                              check=True).stdout.strip())
    raw = subprocess.run(["sox", "-D", str(path), "-t", "f32", "-e", "floating-point", "-b",
                          "32", "-"], capture_output=True, check=True).stdout
    channels = int(subprocess.run(["soxi", "-c", str(path)], capture_output=True, text=True,
                                  check=True).stdout.strip())
    data = np.frombuffer(raw, dtype="<f4").astype(np.float64).reshape(-1, channels).T
    return data, rate


def joint_by_join(path):
    """The second around the joint of a plain end-to-start join, and the joint index."""
    x, rate = decode(path)
    half = min(rate // 2, x.shape[1] // 2)
    window = np.concatenate([x[:, -half:], x[:, :half]], axis=1)
    return window, half, rate, 0


def joint_by_mixer(path, mixer):
    """The second around the first loop joint of a hushwell-mix render of the file."""
    x, rate = decode(path)
    length = x.shape[1] / rate
    seconds = math.ceil(length + 1.0)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "mix.wav")
        subprocess.run([mixer, "--music", str(path), "--music-volume", "10", "--master", "10",
                        "--seconds", str(seconds), "--out", out],
                       check=True, capture_output=True)
        y, out_rate = decode(out)
    joint = int(round(length * out_rate))
    half = out_rate // 2
    if joint + half > y.shape[1]:
        raise RuntimeError(f"render of {path} is too short to reach past its loop joint")
    # The resampler and the mixer may shift the joint by a few milliseconds.
    slack = int(0.005 * out_rate)
    return y[:, joint - half:joint + half], half, out_rate, slack


def lpc_residual(x, order=ORDER):
    """Least-squares forward prediction error of one channel over the whole window."""
    rows = np.lib.stride_tricks.sliding_window_view(x, order + 1)
    past, now = rows[:, :-1][:, ::-1], rows[:, -1]
    coef, *_ = np.linalg.lstsq(past, now, rcond=None)
    return now - past @ coef  # residual[i] predicts sample i + order


def seam_figure(window, joint, slack):
    """Largest joint error over the 99.9th percentile of the error elsewhere (all channels)."""
    worst = 0.0
    for channel in window:
        if not np.any(channel):
            continue
        err = np.abs(lpc_residual(channel))
        idx = np.arange(err.size) + ORDER  # sample index each error belongs to
        # A step at the joint shows in the predictions whose history spans it.
        near = (idx >= joint - slack) & (idx < joint + ORDER + slack)
        reference = np.percentile(err[~near], 99.9)
        if reference <= 0:
            continue
        worst = max(worst, float(err[near].max() / reference))
    return worst


# ---------------------------------------------------------------- repeats

REPEAT_CLUSTERS = ("Voices", "Sound_Effects")
# Loops whose regular cycle is the sound itself; their figure is reported, not limited.
REPEAT_EXEMPT = {"Ticking Clock": "a clock beats regularly"}
REPEAT_MIN_LAG = 4.0  # seconds; shorter lags are the sound's own texture, not a repeat
REPEAT_BANDS = 24
REPEAT_BAND_EDGES = (60.0, 10000.0)  # Hz; the same bands at every sample rate


def band_levels(x, rate):
    """Band levels in dB of a periodic signal (channels, n): (bands, frames), frames of
    about 46 ms every 23 ms, laid on the circle so the last frame spans the joint."""
    mono = x.mean(axis=0)
    frame = 1 << int(round(math.log2(0.046 * rate)))
    hop = frame // 2
    count = mono.size // hop
    wrapped = np.concatenate([mono, mono[:frame]])
    frames = np.lib.stride_tricks.sliding_window_view(wrapped, frame)[::hop][:count]
    power = np.abs(np.fft.rfft(frames * np.hanning(frame), axis=1)) ** 2
    freqs = np.fft.rfftfreq(frame, 1.0 / rate)
    edges = np.geomspace(*REPEAT_BAND_EDGES, REPEAT_BANDS + 1)
    bands = np.stack([power[:, (freqs >= lo) & (freqs < hi)].sum(axis=1)
                      for lo, hi in zip(edges[:-1], edges[1:])])
    # A floor far below the loop's level keeps silent frames from dominating.
    floor = 1e-9 * bands.mean() + 1e-30
    return 10.0 * np.log10(bands + floor), hop / rate


def repeat_figure(x, rate):
    """(figure, lag in seconds): the largest correlation of the loop's spectrogram with
    itself shifted round the loop by REPEAT_MIN_LAG up to half its length."""
    levels, step = band_levels(x, rate)
    dev = levels - levels.mean(axis=1, keepdims=True)
    energy = float(np.sum(dev ** 2))
    count = dev.shape[1]
    first, last = int(math.ceil(REPEAT_MIN_LAG / step)), count // 2
    if energy <= 0 or first > last:
        return 0.0, 0.0
    spectrum = np.fft.rfft(dev, axis=1)
    circular = np.fft.irfft(np.sum(np.abs(spectrum) ** 2, axis=0), n=count) / energy
    lag = first + int(np.argmax(circular[first:last + 1]))
    return float(circular[lag]), lag * step


SHIPPED_RATES = {"Voices": (44100, 22050), "Music": (44100,), "Sound_Effects": (44100,)}
SHIPPED_SECONDS = (45.0, 120.0)
SHIPPED_TOTAL_BYTES = 45_000_000


def soxi(flag, path):
    return subprocess.run(["soxi", flag, str(path)], capture_output=True, text=True,
                          check=True).stdout.strip()


def shipping_problems(path):
    """What keeps one file from being a loop Hushwell ships."""
    problems = []
    if soxi("-t", path) != "vorbis":
        problems.append("not Ogg Vorbis")
    seconds = float(soxi("-D", path))
    if not SHIPPED_SECONDS[0] <= seconds <= SHIPPED_SECONDS[1]:
        problems.append(f"{seconds:.1f} s long, outside {SHIPPED_SECONDS[0]:.0f}..{SHIPPED_SECONDS[1]:.0f} s")
    if soxi("-c", path) != "2":
        problems.append(f"{soxi('-c', path)} channels, not stereo")
    rate = int(soxi("-r", path))
    if rate not in SHIPPED_RATES[path.parent.name]:
        problems.append(f"{rate} Hz")
    return problems


def sound_files(content):
    for cluster in CLUSTERS:
        folder = content / cluster
        if not folder.is_dir():
            continue
        for f in sorted(folder.iterdir()):
            if f.is_file() and f.suffix.lower() in SOUND_EXTENSIONS:
                yield f


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("content", type=Path)
    parser.add_argument("--mix", default=os.environ.get("HUSHWELL_MIX"),
                        help="hushwell-mix executable to render the loops with")
    parser.add_argument("--limit", type=float, default=1.5)
    parser.add_argument("--report", action="store_true", help="print length, size, loudness")
    parser.add_argument("--repeats", action="store_true",
                        help="also require Sound Effects and Voices loops not to repeat within")
    parser.add_argument("--repeat-limit", type=float, default=0.3)
    parser.add_argument("--shipping", action="store_true",
                        help="also require the format, length, total size and no repeats")
    args = parser.parse_args(argv)
    args.repeats = args.repeats or args.shipping

    files = list(sound_files(args.content))
    if not files:
        print(f"no sound files under {args.content}", file=sys.stderr)
        return 2
    mixer = args.mix if args.mix and os.access(args.mix, os.X_OK) else None
    if args.mix and not mixer:
        print(f"hushwell-mix not found at {args.mix}; joining the decoded files instead")
    print(f"rendering joints with {'hushwell-mix ' + mixer if mixer else 'a plain end-to-start join'}")

    failed = 0
    for f in files:
        try:
            window, joint, rate, slack = (joint_by_mixer(f, mixer) if mixer
                                          else joint_by_join(f))
        except (subprocess.CalledProcessError, RuntimeError, ValueError) as e:
            print(f"ERROR {f}: {e}", file=sys.stderr)
            return 2
        figure = seam_figure(window, joint, slack)
        verdict = "ok" if figure <= args.limit else "FAIL"
        failed += verdict == "FAIL"
        line = f"{verdict:4} seam {figure:5.2f}  {f.relative_to(args.content)}"
        if args.report:
            sys.path.insert(0, str(Path(__file__).resolve().parent))
            import hwaudio
            x, r = decode(f)
            line += (f"  {x.shape[1] / r:6.2f} s  {f.stat().st_size / 1e6:5.2f} MB"
                     f"  {hwaudio.loudness_lufs(x, r):6.1f} LUFS  {r} Hz {x.shape[0]} ch")
        if args.repeats and f.parent.name in REPEAT_CLUSTERS:
            x, r = decode(f)
            repeat, lag = repeat_figure(x, r)
            line += f"  repeat {repeat:4.2f} at {lag:5.1f} s"
            exempt = REPEAT_EXEMPT.get(f.stem)
            if exempt:
                line += f" (not limited: {exempt})"
            elif repeat > args.repeat_limit and verdict == "ok":
                verdict, failed = "FAIL", failed + 1
                line = "FAIL" + line[4:] + f" (over {args.repeat_limit})"
        print(line)
        if args.shipping:
            for problem in shipping_problems(f):
                print(f"FAIL {f.relative_to(args.content)}: {problem}")
                failed += verdict == "ok"
                verdict = "FAIL"
    if args.shipping:
        total = sum(f.stat().st_size for f in files)
        print(f"{total / 1e6:.1f} MB in {len(files)} files")
        if total >= SHIPPED_TOTAL_BYTES:
            print(f"FAIL the loops take {total / 1e6:.1f} MB, over {SHIPPED_TOTAL_BYTES / 1e6:.0f} MB")
            failed += 1
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
