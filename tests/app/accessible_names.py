#!/usr/bin/env python3
"""Starts Hushwell and reads its window the way a screen reader does, through the
accessibility bus (AT-SPI): every push button must have a name, and the main window's
buttons, sliders, lists and chooser the names they are known by. Run it inside
dbus-run-session, on a display, with the sound on SDL's dummy output.

Usage: accessible_names.py PATH-TO-HUSHWELL
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

EXPECTED = {
    pyatspi.ROLE_PUSH_BUTTON: {"About Hushwell", "Pause", "Advanced Mode", "Help", "Close", "Clear All",
                               "Delete Custom Preset", "Save Custom Preset"},
    pyatspi.ROLE_SLIDER: {"Master Volume", "Voices Volume", "Music Volume", "Sound Effects Volume"},
    pyatspi.ROLE_TABLE: {"Voices", "Music", "Sound Effects"},
    pyatspi.ROLE_COMBO_BOX: {"Presets"},
}


def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        role, name = node.getRole(), node.name
    except Exception:
        return
    found.setdefault(role, []).append(name)
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, found, depth + 1)


def main():
    home = tempfile.mkdtemp(prefix="hushwell-a11y.")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_RUNTIME_DIR=home, SDL_AUDIODRIVER="dummy")
    env.pop("NO_AT_BRIDGE", None)
    app = subprocess.Popen([sys.argv[1]], env=env)
    try:
        found = {}
        deadline = time.time() + 20
        while time.time() < deadline:
            found = {}
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.get_process_id() == app.pid:
                    walk(candidate, found)
            if all(names <= set(found.get(role, [])) for role, names in EXPECTED.items()):
                break
            time.sleep(0.5)
        failures = []
        buttons = found.get(pyatspi.ROLE_PUSH_BUTTON, [])
        if not buttons:
            failures.append("the window is not on the accessibility bus")
        unnamed = [n for n in buttons if not n]
        if unnamed:
            failures.append("%d of %d buttons have no name" % (len(unnamed), len(buttons)))
        for role, names in EXPECTED.items():
            missing = names - set(found.get(role, []))
            if missing:
                failures.append("%s missing: %s" % (role, sorted(missing)))
        for failure in failures:
            print(failure, file=sys.stderr)
        print("buttons:", sorted(buttons))
        if failures:
            for role, names in found.items():
                print(role, names, file=sys.stderr)
        return 1 if failures else 0
    finally:
        app.kill()
        app.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    sys.exit(main())
