#!/usr/bin/env python3
"""Draws the about dialog's logo: 313 x 53 pixels, 12 frames, looping for ever.

A moon circles the name along a tilted orbit; the frames share one palette so the
animation needs no local colour tables. Needs ImageMagick and the DejaVu fonts.
Usage: scripts/make-logo.py OUT.gif
"""
import math
import os
import subprocess
import sys
import tempfile

W, H, FRAMES = 313, 53, 12
SKY = "#12306e"
ORBIT = "#5b8fd8"
MOON = "#ffd54a"
FONT = "DejaVu-Sans-Bold"


def moon_at(i):
    # An ellipse around the whole name; the moon passes behind it on the upper half.
    a = 2 * math.pi * i / FRAMES
    cx, cy, rx, ry = 150, 27, 138, 19
    return cx + rx * math.cos(a), cy + ry * math.sin(a), math.sin(a) < 0


def frame(i, path):
    x, y, behind = moon_at(i)
    moon = f"circle {x:.1f},{y:.1f} {x + 5.5:.1f},{y:.1f}"
    cmd = ["convert", "-size", f"{W}x{H}", f"xc:{SKY}",
           "-fill", "none", "-stroke", ORBIT, "-strokewidth", "1.5",
           "-draw", "ellipse 150,27 138,19 0,360", "-stroke", "none"]
    if behind:
        cmd += ["-fill", MOON, "-draw", moon]
    cmd += ["-font", FONT, "-pointsize", "34", "-fill", "white",
            "-gravity", "center", "-annotate", "+-16+0", "Orbelin",
            "-pointsize", "15", "-fill", MOON, "-annotate", "+82+8", "2.0",
            "-gravity", "northwest"]
    if not behind:
        cmd += ["-fill", MOON, "-draw", moon]
    subprocess.run(cmd + [path], check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as tmp:
        names = [os.path.join(tmp, f"f{i:02}.png") for i in range(FRAMES)]
        for i, name in enumerate(names):
            frame(i, name)
        # One shared 64-colour palette, no dithering: flat areas compress well.
        subprocess.run(["convert", "-delay", "10", "-loop", "0", *names,
                        "+dither", "-colors", "64", "-layers", "OptimizeTransparency",
                        "+map", sys.argv[1]], check=True)


if __name__ == "__main__":
    main()
