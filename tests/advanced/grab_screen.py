#!/usr/bin/python3
"""Grabs a rectangle of the X screen as another client sees it and writes it as a
binary PPM: grab_screen.py X Y WIDTH HEIGHT OUT.ppm (device pixels).

Taken from outside the window's process on purpose: what counts is what the X server
shows, after GTK has drawn its focus rings, not what the toolkit would draw."""

import sys

from Xlib import X, display


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    out = sys.argv[5]
    screen = display.Display().screen()
    if screen.root_depth not in (24, 32):
        sys.exit("unsupported screen depth %d" % screen.root_depth)
    image = screen.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    # 24- and 32-bit ZPixmaps come as 4 bytes a pixel, blue first, on little-endian X
    # servers (Xvfb on this machine).
    stride = len(data) // height
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[row * stride:row * stride + width * 4]
        target = row * width * 3
        rgb[target + 0:target + width * 3:3] = line[2::4]
        rgb[target + 1:target + width * 3:3] = line[1::4]
        rgb[target + 2:target + width * 3:3] = line[0::4]
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(bytes(rgb))


if __name__ == "__main__":
    main()
