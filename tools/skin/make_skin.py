#!/usr/bin/python3
"""Draws Hushwell's skin from one description: palette, sizes and glyphs.

Writes, below the repository root given as the only argument:
  resources/*.bmp            the button faces, logo and panel backgrounds (24-bit BMP)
  resources/*@2x.bmp         the same at twice the pixels, for screens scaled by 2
  resources/dark/            the dark skin: the same names and sizes, light on dark
  src/mainwindow/HushwellIcon.xpm   the 32x32 icon built into the executable

Everything is drawn at SCALE times its output size and reduced with a Lanczos filter,
which gives smooth, anti-aliased edges without a vector library. The 2x set is drawn
from the same description, not enlarged from the 1x images, so it is as sharp. Restyle the skin by changing
PALETTE, SIZES or a glyph below and running tools/skin/make_skin.sh.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SCALE = 4

# The pixel densities written: 1 for "name.bmp", 2 for "name@2x.bmp". Sizes and
# coordinates below are in 1x pixels whatever the density.
DENSITIES = (1, 2)
density = 1

# ---- Palettes: one calm teal on white, warm gray for what is switched off; and the
# same skin for desktops that prefer dark, with the light and dark roles swapped.
PALETTES = {
    "light": {
        "paper": (255, 255, 255),       # the window behind everything
        "on_ink": (255, 255, 255),      # glyphs on filled faces
        "ink": (47, 111, 122),          # glyphs, text, filled primary buttons, focus rings
        "ink_deep": (30, 78, 88),       # pressed faces, glyphs of focused faces
        "tint": (231, 242, 243),        # resting face of secondary buttons
        "tint_focus": (218, 236, 238),  # focused face of secondary buttons
        "muted_face": (226, 229, 230),  # pressed-or-disabled face of the wide buttons
        "muted_ink": (132, 142, 146),
        "panel": (243, 246, 247),       # cluster panel background
        "panel_edge": (219, 226, 228),
        "strip": (240, 240, 240),       # master volume strip, the slider's own background
        "strip_edge": (222, 226, 228),
        "logo_wave": (120, 176, 184),
    },
    "dark": {
        "paper": (36, 40, 43),
        "on_ink": (24, 28, 30),
        "ink": (118, 196, 206),
        "ink_deep": (160, 220, 228),
        "tint": (50, 62, 66),
        "tint_focus": (58, 76, 81),
        "muted_face": (54, 58, 60),
        "muted_ink": (128, 136, 140),
        "panel": (45, 51, 54),
        "panel_edge": (66, 74, 77),
        "strip": (48, 53, 56),
        "strip_edge": (70, 77, 80),
        "logo_wave": (84, 142, 151),
    },
}
PALETTE = PALETTES["light"]

# ---- Sizes in pixels.
SIZES = {
    "logo": (132, 76),
    "small": (26, 26),       # close, help, mode
    "transport": (38, 38),   # play / pause
    "wide": (172, 32),       # clear all, delete, save
    "panel": (190, 252),
    "strip": (190, 30),
}

# Width of the focus ring on the focused faces, in 1x pixels: what the window's native
# controls draw too.
FOCUS_RING = 2.0

FONT_CANDIDATES = {
    "logo": ["/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"],
    "label": ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"],
}


def font(kind, px):
    for path in FONT_CANDIDATES[kind]:
        if os.path.exists(path):
            return ImageFont.truetype(path, px)
    raise SystemExit("no font for %s: install the packages in tools/skin/debian-packages.txt" % kind)


class Canvas:
    """An RGBA drawing at SCALE times the final size, in final-size coordinates."""

    def __init__(self, size, background=(255, 255, 255, 0)):
        self.size = size
        self.factor = SCALE * density
        self.image = Image.new("RGBA", (size[0] * self.factor, size[1] * self.factor), background)
        self.draw = ImageDraw.Draw(self.image)

    def s(self, v):
        return v * self.factor

    def output_size(self):
        return (self.size[0] * density, self.size[1] * density)

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1), self.s(y1)]

    def disc(self, cx, cy, r, fill):
        self.draw.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), fill=fill)

    def ring(self, cx, cy, r, width, fill):
        self.draw.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), outline=fill,
                          width=round(self.s(width)))

    def rounded(self, x0, y0, x1, y1, radius, fill=None, outline=None, width=1.0):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.s(radius), fill=fill,
                                    outline=outline, width=round(self.s(width)))

    def polygon(self, points, fill):
        self.draw.polygon([(self.s(x), self.s(y)) for x, y in points], fill=fill)

    def line(self, points, fill, width, rounded_ends=True):
        pts = [(self.s(x), self.s(y)) for x, y in points]
        w = round(self.s(width))
        self.draw.line(pts, fill=fill, width=w, joint="curve")
        if rounded_ends:
            for x, y in (pts[0], pts[-1]):
                r = w / 2
                self.draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)

    def arc(self, cx, cy, r, start, end, fill, width):
        self.draw.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill,
                      width=round(self.s(width)))

    def text(self, x, y, string, kind, px, fill, anchor="mm"):
        self.draw.text((self.s(x), self.s(y)), string, font=font(kind, round(self.s(px))),
                       fill=fill, anchor=anchor)

    def reduced(self):
        return self.image.resize(self.output_size(), Image.LANCZOS)

    def flat(self, background=None):
        """The drawing on an opaque background: BMP files carry no transparency."""
        background = background or PALETTE["paper"]
        under = Image.new("RGBA", self.output_size(), background + (255,))
        return Image.alpha_composite(under, self.reduced()).convert("RGB")


# ---- Glyphs: each draws into a square of side `size` centred at (cx, cy).

def glyph_play(c, cx, cy, size, ink):
    h = size * 0.5
    w = h * 0.9
    x0 = cx - w * 0.38
    c.polygon([(x0, cy - h / 2), (x0 + w, cy), (x0, cy + h / 2)], ink)


def glyph_pause(c, cx, cy, size, ink):
    h = size * 0.46
    bar = size * 0.13
    gap = size * 0.11
    for x in (cx - gap / 2 - bar, cx + gap / 2):
        c.rounded(x, cy - h / 2, x + bar, cy + h / 2, bar * 0.3, fill=ink)


def glyph_close(c, cx, cy, size, ink):
    d = size * 0.19
    w = size * 0.09
    c.line([(cx - d, cy - d), (cx + d, cy + d)], ink, w)
    c.line([(cx - d, cy + d), (cx + d, cy - d)], ink, w)


def glyph_help(c, cx, cy, size, ink):
    c.text(cx, cy + size * 0.03, "?", "label", size * 0.62, ink)


def glyph_expand(c, cx, cy, size, ink):
    """Advanced mode: a chevron pointing down, 'open up the window'."""
    d = size * 0.17
    w = size * 0.09
    c.line([(cx - d, cy - d * 0.45), (cx, cy + d * 0.55), (cx + d, cy - d * 0.45)], ink, w)


def glyph_shrink(c, cx, cy, size, ink):
    """Easy mode: a chevron pointing up, 'fold the window away'."""
    d = size * 0.17
    w = size * 0.09
    c.line([(cx - d, cy + d * 0.45), (cx, cy - d * 0.55), (cx + d, cy + d * 0.45)], ink, w)


def glyph_clear(c, cx, cy, size, ink):
    """Clear all: a circle with a slash through it."""
    r = size * 0.27
    w = size * 0.085
    c.ring(cx, cy, r, w, ink)
    k = r * 0.72
    c.line([(cx - k, cy + k), (cx + k, cy - k)], ink, w)


def glyph_save(c, cx, cy, size, ink):
    """Save: an arrow down into a tray."""
    w = size * 0.085
    top, bottom = cy - size * 0.30, cy + size * 0.06
    c.line([(cx, top), (cx, bottom)], ink, w)
    a = size * 0.15
    c.line([(cx - a, bottom - a), (cx, bottom), (cx + a, bottom - a)], ink, w)
    t = size * 0.27
    y = cy + size * 0.26
    c.line([(cx - t, cy + size * 0.12), (cx - t, y), (cx + t, y), (cx + t, cy + size * 0.12)], ink, w)


def glyph_delete(c, cx, cy, size, ink):
    """Delete: a waste bin."""
    w = size * 0.075
    half = size * 0.2
    top = cy - size * 0.17
    c.line([(cx - half - size * 0.06, top), (cx + half + size * 0.06, top)], ink, w)
    c.line([(cx - size * 0.08, top - size * 0.08), (cx + size * 0.08, top - size * 0.08)], ink, w)
    body = [(cx - half, top + size * 0.05), (cx - half * 0.8, cy + size * 0.3),
            (cx + half * 0.8, cy + size * 0.3), (cx + half, top + size * 0.05)]
    c.line(body, ink, w)
    for dx in (-0.07, 0.07):
        c.line([(cx + dx * size, top + size * 0.13), (cx + dx * size, cy + size * 0.2)], ink, w * 0.8)


# ---- Button faces.

def round_button(glyph, size, state):
    """The small round buttons: close, help, mode."""
    c = Canvas(size)
    cx, cy = size[0] / 2, size[1] / 2
    r = min(size) / 2 - 1
    if state == "pressed":
        c.disc(cx, cy, r, PALETTE["ink_deep"])
        ink = PALETTE["on_ink"]
    elif state == "focused":
        # The focus ring: two pixels of ink round the face, out to the image's edge,
        # clear against the white window and the face alike.
        c.disc(cx, cy, r, PALETTE["tint_focus"])
        c.ring(cx, cy, r + 1, FOCUS_RING, PALETTE["ink"])
        ink = PALETTE["ink_deep"]
    else:
        c.disc(cx, cy, r, PALETTE["tint"])
        ink = PALETTE["ink"]
    glyph(c, cx, cy, min(size), ink)
    return c.flat()


def transport_button(glyph, state):
    """Play and pause: the one filled button, the heart of the window."""
    size = SIZES["transport"]
    c = Canvas(size)
    cx, cy = size[0] / 2, size[1] / 2
    r = min(size) / 2 - 1
    if state == "focused":
        # A ring of ink at the image's edge with a white gap inside it: a filled
        # button cannot show a ring on its own colour.
        c.ring(cx, cy, r + 1, FOCUS_RING, PALETTE["ink"])
        c.disc(cx, cy, r - 3, PALETTE["ink"])
    else:
        c.disc(cx, cy, r - 0.5, PALETTE["ink"])
    glyph(c, cx, cy, min(size), PALETTE["on_ink"])
    return c.flat()


def wide_button(glyph, label, state):
    """Clear All, Delete Preset, Save Preset: a pill with a glyph and a label.
    The pressed face doubles as the disabled face, so it reads as switched off."""
    w, h = SIZES["wide"]
    c = Canvas((w, h))
    if state == "pressed":
        c.rounded(1, 1, w - 1, h - 1, h / 2 - 1, fill=PALETTE["muted_face"])
        ink = PALETTE["muted_ink"]
    elif state == "focused":
        c.rounded(0, 0, w, h, h / 2, fill=PALETTE["tint_focus"], outline=PALETTE["ink"],
                  width=FOCUS_RING)
        ink = PALETTE["ink_deep"]
    else:
        c.rounded(1, 1, w - 1, h - 1, h / 2 - 1, fill=PALETTE["tint"])
        ink = PALETTE["ink"]
    glyph(c, h * 0.62 + 4, h / 2, h * 0.95, ink)
    c.text(h * 0.62 + 4 + h * 0.55, h / 2 + 0.5, label, "label", 12.5, ink, anchor="lm")
    return c.flat()


def logo():
    w, h = SIZES["logo"]
    c = Canvas((w, h))
    # Three quiet waves above the name: sound, softened.
    for i, (amp, alpha) in enumerate([(5.0, 255), (3.6, 190), (2.4, 130)]):
        colour = PALETTE["logo_wave"] + (alpha,)
        if i == 0:
            colour = PALETTE["ink"] + (255,)
        y0 = 21 + i * 6.5
        points = []
        for k in range(0, 121):
            x = 30 + k * (72 / 120)
            envelope = math.sin(math.pi * k / 120)
            points.append((x, y0 + amp * envelope * math.sin(2 * math.pi * k / 40 + i * 0.9)))
        c.line(points, colour, 2.0 - i * 0.35)
    c.text(w / 2, 56, "Hushwell", "logo", 24, PALETTE["ink"])
    return c.flat()


def panel():
    w, h = SIZES["panel"]
    c = Canvas((w, h))
    c.rounded(0.5, 0.5, w - 0.5, h - 0.5, 12, fill=PALETTE["panel"], outline=PALETTE["panel_edge"],
              width=1.0)
    return c.flat()


def strip():
    w, h = SIZES["strip"]
    c = Canvas((w, h))
    c.rounded(0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 0.5, fill=PALETTE["strip"],
              outline=PALETTE["strip_edge"], width=1.0)
    return c.flat()


def app_icon(px):
    """The application icon: a teal rounded square with the logo's waves in white."""
    c = Canvas((px, px))
    m = px * 0.04
    c.rounded(m, m, px - m, px - m, px * 0.22, fill=PALETTE["ink"] + (255,))
    for i, (amp, width) in enumerate([(0.085, 0.085), (0.06, 0.07), (0.04, 0.06)]):
        y0 = px * (0.36 + i * 0.15)
        alpha = (255, 215, 170)[i]
        points = []
        for k in range(0, 81):
            x = px * (0.2 + 0.6 * k / 80)
            envelope = math.sin(math.pi * k / 80)
            points.append((x, y0 + px * amp * envelope * math.sin(2 * math.pi * k / 40 + i * 0.9)))
        c.line(points, (255, 255, 255, alpha), max(px * width, 1.2))
    return c.reduced()


def write_xpm(path, image, name, max_colours=30):
    """A C array in XPM format: one character per pixel, at most max_colours entries
    counting the transparent one."""
    rgba = image.convert("RGBA")
    opaque = Image.new("RGB", rgba.size, PALETTES["light"]["paper"])
    opaque.paste(rgba, mask=rgba.split()[3])
    quantised = opaque.quantize(colors=max_colours - 1, method=Image.Quantize.MEDIANCUT)
    palette = quantised.getpalette()
    used = sorted(set(quantised.getdata()))
    chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    code = {index: chars[i] for i, index in enumerate(used)}
    alpha = rgba.split()[3]
    w, h = rgba.size
    rows = []
    for y in range(h):
        row = ""
        for x in range(w):
            row += " " if alpha.getpixel((x, y)) < 128 else code[quantised.getpixel((x, y))]
        rows.append(row)
    lines = ['"%d %d %d 1",' % (w, h, len(used) + 1), '"  c None",']
    for index in used:
        r, g, b = palette[index * 3:index * 3 + 3]
        lines.append('"%s c #%02X%02X%02X",' % (code[index], r, g, b))
    lines += ['"%s",' % row for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as out:
        out.write("/* XPM */\n")
        out.write("/* Generated by tools/skin/make_skin.py: edit the generator, not this file. */\n")
        out.write("static const char* const %s[] = {\n" % name)
        out.write("\n".join(lines))
        out.write("\n};\n")


def write_skin(resources, suffix):
    """The skin at the current density, each file named name + suffix + ".bmp"."""
    def save(name, image):
        image.save(os.path.join(resources, name[:-len(".bmp")] + suffix + ".bmp"), format="BMP")

    save("HushwellLogo.bmp", logo())
    save("play.bmp", transport_button(glyph_play, "normal"))
    save("play_focused.bmp", transport_button(glyph_play, "focused"))
    save("pause.bmp", transport_button(glyph_pause, "normal"))
    save("pause_focused.bmp", transport_button(glyph_pause, "focused"))

    small = {"close": glyph_close, "help": glyph_help,
             "advanced": glyph_expand, "easy": glyph_shrink}
    for name, glyph in small.items():
        save(name + ".bmp", round_button(glyph, SIZES["small"], "normal"))
        save(name + "_pressed.bmp", round_button(glyph, SIZES["small"], "pressed"))
        save(name + "_focused.bmp", round_button(glyph, SIZES["small"], "focused"))

    wide = {"clear_all": (glyph_clear, "Clear All"),
            "delete_custom_preset": (glyph_delete, "Delete Preset"),
            "save_custom_preset": (glyph_save, "Save Preset")}
    for name, (glyph, label) in wide.items():
        save(name + ".bmp", wide_button(glyph, label, "normal"))
        save(name + "_pressed.bmp", wide_button(glyph, label, "pressed"))
        save(name + "_focused.bmp", wide_button(glyph, label, "focused"))

    save("gray_panel.bmp", panel())
    save("master_volume.bmp", strip())


def main():
    global density, PALETTE
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    resources = os.path.join(root, "resources")
    os.makedirs(resources, exist_ok=True)

    # The dark skin has the same names and sizes, in a folder of its own.
    for palette, folder in (("light", resources), ("dark", os.path.join(resources, "dark"))):
        PALETTE = PALETTES[palette]
        os.makedirs(folder, exist_ok=True)
        for density in DENSITIES:
            write_skin(folder, "" if density == 1 else "@%dx" % density)
    PALETTE = PALETTES["light"]
    density = 1

    write_xpm(os.path.join(root, "src", "mainwindow", "HushwellIcon.xpm"), app_icon(32),
              "hushwell_icon_xpm")


if __name__ == "__main__":
    main()
