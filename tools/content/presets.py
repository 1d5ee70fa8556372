"""Factory presets: mixes of the factory loops that people would choose.

A preset file is written exactly as Hushwell writes its own presets, except that the
root carries isFactoryPreset="true", which makes Hushwell refuse to replace or delete
it. The reader below takes a file apart by the same plain text search as Hushwell's.
"""

from pathlib import Path

CLUSTER_ELEMENTS = ("Voices", "Music", "SoundEffects")
CLUSTER_FOLDERS = ("Voices", "Music", "Sound_Effects")
SOUND_EXTENSIONS = (".ogg", ".mp3", ".wav")
PLAYLIST_EXTENSIONS = (".m3u", ".pls", ".asx", ".wax")
ROOT = '<HushwellPreset isFactoryPreset='

# name: (Voices entries, volume), (Music entries, volume), (Sound Effects entries, volume)
FACTORY = {
    "Open Office": ((["Open Office"], 8), ([], 4), (["Pink Noise"], 3)),
    "Coffee House": ((["Coffee House"], 8), (["Glass Garden"], 3), (["Rain"], 2)),
    "Rainy Afternoon": (([], 5), (["Still Water"], 4), (["Rain", "Fireplace"], 5)),
    "Deep Focus": (([], 5), (["Slow Horizon"], 3), (["Brown Noise"], 7)),
    "Forest Stream": (([], 5), ([], 4), (["Stream", "Forest Birds", "Wind"], 5)),
    "Seaside": (([], 5), (["Slow Horizon"], 2), (["Ocean Waves", "Wind"], 5)),
    "Reading Room": ((["Library"], 8), ([], 4), (["Rain"], 3)),
    "Stormy Night": (([], 5), ([], 4), (["Heavy Rain", "Wind", "Fireplace"], 5)),
    "Busy Hall": ((["Crowded Hall"], 8), ([], 4), (["Fan"], 2)),
    "Night Train": (([], 5), ([], 4), (["Train Interior", "Rain"], 5)),
    "Cabin in a Storm": (([], 5), ([], 4), (["Thunderstorm", "Fireplace"], 6)),
    "City Cafe": ((["Coffee House"], 7), (["Evening Piano"], 3), (["City Street"], 3)),
    "Summer Night": (([], 5), ([], 4), (["Night Insects", "Stream"], 6)),
    "Writing Desk": (([], 5), ([], 4), (["Keyboard Typing", "Ticking Clock", "Rain"], 5)),
    "Long Flight": (([], 5), (["Slow Horizon"], 3), (["Airplane Cabin"], 7)),
    "Rainy Evening": (([], 5), (["Evening Piano"], 7), (["Rain"], 4)),
}
# Volumes are set so that every factory mix plays at about the same loudness
# (-26 to -28 LUFS at full master volume), so changing preset never jumps in level.
REVERB_LEVEL = 10


def preset_text(clusters, reverb_level=REVERB_LEVEL, factory=True):
    """The bytes of a preset file for clusters = ((names, volume),) * 3."""
    flag = "true" if factory else "false"
    lines = ['<?xml version="1.0"?>\n', f'<HushwellPreset isFactoryPreset="{flag}" version="1.0">\n']
    for element, (names, volume) in zip(CLUSTER_ELEMENTS, clusters):
        lines.append(f"\t<{element}>\n")
        lines += [f"\t\t<fileName>{name}</fileName>\n" for name in names]
        lines.append(f"\t\t<volume>{int(volume)}</volume>\n")
        if element == "Voices":
            lines.append(f"\t\t<reverbLevel>{int(reverb_level)}</reverbLevel>\n")
        lines.append(f"\t</{element}>\n")
    lines.append("</HushwellPreset>\n")
    return "".join(lines).encode("utf-8")


def write_all(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, clusters in FACTORY.items():
        (folder / f"{name}.hwp").write_bytes(preset_text(clusters))
        print(f"Presets/{name}.hwp")


# ---------------------------------------------------------------- reading

def _atoi(text):
    text = text.lstrip(b" \t\n\v\f\r")
    sign, i = 1, 0
    if text[:1] in (b"+", b"-"):
        sign = -1 if text[:1] == b"-" else 1
        i = 1
    digits = b""
    while i < len(text) and text[i:i + 1].isdigit():
        digits += text[i:i + 1]
        i += 1
    return sign * int(digits) if digits else 0


def _read_value(data, pos, limit, element):
    """Returns (ok, value, new position)."""
    open_tag, close_tag = f"<{element}>".encode(), f"</{element}>".encode()
    start = data.find(open_tag, pos)
    if start < 0 or start >= limit:
        return True, 10, pos
    body = start + len(open_tag)
    end = data.find(close_tag, body)
    if end < 0 or end >= limit or end == body:
        return False, None, pos
    return True, _atoi(data[body:end]), end + len(close_tag)


def read(data):
    """Parses preset bytes as Hushwell does. Returns (factory, clusters, reverb) or None."""
    at = data.find(ROOT.encode())
    if at < 0:
        return None
    pos = at + len(ROOT) + 1
    factory = data[pos:pos + 1] == b"t"
    clusters, reverb = [], None
    for element in CLUSTER_ELEMENTS:
        open_tag, close_tag = f"<{element}>".encode(), f"</{element}>".encode()
        start, limit = data.find(open_tag, pos), data.find(close_tag, pos)
        if start < 0 or limit < 0 or start >= limit:
            return None
        names, cursor, value_from = [], start, start
        while True:
            a = data.find(b"<fileName>", cursor)
            if a < 0 or a >= limit:
                break
            b = data.find(b"</fileName>", a + len(b"<fileName>"))
            if b < 0 or b >= limit:
                break
            value_from = b + len(b"</fileName>")
            text = data[a + len(b"<fileName>"):b]
            if not text:
                break
            names.append(text.decode("utf-8", "replace"))
            cursor = value_from
        ok, volume, value_from = _read_value(data, value_from, limit, "volume")
        if not ok:
            return None
        if element == "Voices":
            ok, reverb, value_from = _read_value(data, value_from, limit, "reverbLevel")
            if not ok:
                return None
        clusters.append((names, volume))
        pos = limit + len(close_tag)
    return factory, clusters, reverb


def entry_names(folder):
    """The list entries a content folder gives, named as Hushwell names them."""
    names = set()
    if not Path(folder).is_dir():
        return names
    for f in Path(folder).iterdir():
        if not f.is_file() or f.name.startswith("."):
            continue
        dot = f.name.rfind(".")
        base = f.name[:dot] if dot > 0 else f.name
        ext = f.name[dot:].lower() if dot > 0 else ""
        if ext in SOUND_EXTENSIONS:
            names.add(base)
        elif ext in PLAYLIST_EXTENSIONS:
            names.add("_playlist_" + base)
    return names
