#!/usr/bin/python3
"""Checks the factory presets of a content tree.

Every "*.hwp" in CONTENT_DIR/Presets must read as Hushwell reads presets, be marked as a
factory preset, be written byte for byte in Hushwell's own preset layout, keep its
volumes in 0..10, select at least one sound, and name only entries that the content
tree's cluster folders provide.

Usage: preset_check.py CONTENT_DIR
Exit status 0 when every preset passes, 1 otherwise.
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import presets  # noqa: E402


def check(path, entries):
    """Returns a list of problems with one preset file."""
    data = path.read_bytes()
    parsed = presets.read(data)
    if parsed is None:
        return ["does not read as a preset"]
    factory, clusters, reverb = parsed
    problems = []
    if not factory:
        problems.append("is not marked isFactoryPreset=\"true\"")
    if data != presets.preset_text(clusters, reverb, factory=True):
        problems.append("is not laid out exactly as Hushwell writes presets")
    if not any(names for names, _ in clusters):
        problems.append("selects no sound at all")
    for element, folder, (names, volume), available in zip(
            presets.CLUSTER_ELEMENTS, presets.CLUSTER_FOLDERS, clusters, entries):
        if not 0 <= volume <= 10:
            problems.append(f"{element} volume {volume} is outside 0..10")
        for name in names:
            if name not in available:
                problems.append(f"{element} names '{name}', which {folder}/ does not hold")
    return problems


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    content = Path(argv[0])
    files = sorted((content / "Presets").glob("*.hwp"))
    if not files:
        print(f"no presets in {content / 'Presets'}", file=sys.stderr)
        return 1
    entries = [presets.entry_names(content / folder) for folder in presets.CLUSTER_FOLDERS]
    failed = 0
    for f in files:
        problems = check(f, entries)
        for p in problems:
            print(f"FAIL {f.name}: {p}")
        if not problems:
            print(f"ok   {f.name}")
        failed += bool(problems)
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
