#!/usr/bin/env python3
"""Start-up to sound: how long a fresh user waits for the first preset to be heard.

Runs the built executable (build/bin/hushwell) several times on the current display
(DISPLAY must be set; xdotool finds the window), each time as a new user with the
sound recorded by SDL's disk output, and reports per run:

  device   the sound device opened (the recording file appears): the window's start-up
           has loaded the presets, filled the lists and started the engine
  window   the main window is visible
  sound    the first sample above 1e-3 is in the recording

in two set-ups: "first start" (no settings file: the first factory preset plays) and
"silent preset" (a remembered custom preset that selects nothing, so the same start-up
runs without starting any track).

    DISPLAY=:1 bench/startup_sound.py [runs]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXECUTABLE = os.path.join(ROOT, "build", "bin", "hushwell")
SILENCE = ('<HushwellPreset isFactoryPreset="false"><Voices><volume>10</volume></Voices>'
           '<Music><volume>10</volume></Music><SoundEffects><volume>10</volume></SoundEffects>'
           '</HushwellPreset>')


def window_shown(pid):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Hushwell$"],
                            capture_output=True, text=True)
    return bool(result.stdout.strip())


def run_once(silent, limit=20.0):
    scratch = tempfile.mkdtemp(prefix="hushwell-startup.")
    try:
        env = dict(os.environ)
        for name in ("home", "config", "run", "data"):
            os.makedirs(os.path.join(scratch, name), mode=0o700, exist_ok=True)
        env.update(HOME=os.path.join(scratch, "home"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   XDG_RUNTIME_DIR=os.path.join(scratch, "run"), XDG_DATA_HOME=os.path.join(scratch, "data"),
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(scratch, "sound.raw"), NO_AT_BRIDGE="1")
        if silent:
            presets = os.path.join(scratch, "data", "Hushwell", "Hushwell_Content", "Presets")
            os.makedirs(presets)
            with open(os.path.join(presets, "0000 Silence.hwp"), "w") as f:
                f.write(SILENCE)
            with open(os.path.join(presets, "Hushwell_EasyModeSettings.xml"), "w") as f:
                f.write("<preset>0000 Silence</preset><masterVolume>5</masterVolume>")
        recording = env["SDL_DISKAUDIOFILE"]
        started = time.monotonic()
        process = subprocess.Popen([EXECUTABLE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        device = window = sound = None
        offset = 0
        last_window_check = 0.0
        while time.monotonic() - started < limit:
            now = time.monotonic() - started
            if device is None and os.path.exists(recording):
                device = now
            if window is None and now - last_window_check > 0.05:
                last_window_check = now
                if window_shown(process.pid):
                    window = time.monotonic() - started
            if device is not None and sound is None:
                with open(recording, "rb") as f:
                    f.seek(offset)
                    data = f.read()
                usable = len(data) - len(data) % 4
                for (value,) in struct.iter_unpack("<f", data[:usable]):
                    if abs(value) > 1e-3:
                        sound = time.monotonic() - started
                        break
                offset += usable
            if window is not None and (sound is not None or (silent and now > 3.0)):
                break
            time.sleep(0.005)
        process.kill()
        process.wait()
        return device, window, sound
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def show(value):
    return "   -  " if value is None else f"{value:6.3f}"


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print(f"{'set-up':<14} {'run':>3} {'device':>7} {'window':>7} {'sound':>7}   (seconds from exec)")
    for label, silent in (("first start", False), ("silent preset", True)):
        for run in range(1, runs + 1):
            device, window, sound = run_once(silent)
            print(f"{label:<14} {run:>3} {show(device)} {show(window)} {show(sound)}")


if __name__ == "__main__":
    main()
