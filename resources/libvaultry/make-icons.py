#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the library's small fallback icons as PNG files.

Used where the desktop's icon theme lacks a name. Plain Python (zlib only),
so the images can be regenerated anywhere: ./make-icons.py [OUTDIR]
Each icon is a set of shapes rendered with 4x4 supersampling.
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling per axis


def png(path, size, pixels):
    w, h = size
    raw = b"".join(b"\x00" + bytes(v for px in pixels[y * w:(y + 1) * w] for v in px)
                   for y in range(h))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# Shapes: functions (x, y) -> True when the point is covered. Coordinates in
# icon pixels, origin top left.
def line(ax, ay, bx, by, width):
    return lambda x, y: seg_dist(x, y, ax, ay, bx, by) <= width / 2


def polyline(points, width):
    segs = [line(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: any(s(x, y) for s in segs)


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def eye_outline(cx, cy, hw, hh, width):
    # Two arcs meeting at the corners of the eye.
    r = (hw * hw + hh * hh) / (2 * hh)
    top = (cx, cy + r - hh)
    bottom = (cx, cy - r + hh)

    def covered(x, y):
        if abs(x - cx) > hw + width:
            return False
        d1 = abs(math.hypot(x - top[0], y - top[1]) - r)
        d2 = abs(math.hypot(x - bottom[0], y - bottom[1]) - r)
        return (d1 <= width / 2 and y <= cy + 0.5) or (d2 <= width / 2 and y >= cy - 0.5)
    return covered


def triangle(ax, ay, bx, by, cx, cy):
    def sign(px, py, qx, qy, rx, ry):
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)

    def covered(x, y):
        d1 = sign(x, y, ax, ay, bx, by)
        d2 = sign(x, y, bx, by, cx, cy)
        d3 = sign(x, y, cx, cy, ax, ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return covered


def render(size, layers):
    """layers: list of (shape, (r, g, b, a)); later layers paint over earlier ones."""
    w, h = size
    out = []
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    col = (0, 0, 0, 0)
                    for shape, c in layers:
                        if shape(x, y):
                            col = c
                    a = col[3] / 255.0
                    acc[0] += col[0] * a
                    acc[1] += col[1] * a
                    acc[2] += col[2] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            out.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
    return out


GREY = (89, 89, 89, 255)
BLUE = (55, 144, 250, 255)
ORANGE = (246, 140, 39, 255)
WHITE = (255, 255, 255, 255)

ICONS = {
    # Password hidden: closed eye with lashes.
    "eyesdown.png": ((21, 21), [
        (polyline([(3, 9), (6.5, 12), (10.5, 13.2), (14.5, 12), (18, 9)], 1.6), GREY),
        (line(6, 12, 4.5, 15, 1.4), GREY),
        (line(10.5, 13.2, 10.5, 16.5, 1.4), GREY),
        (line(15, 12, 16.5, 15, 1.4), GREY),
    ]),
    # Password shown: open eye.
    "eyesup.png": ((21, 21), [
        (eye_outline(10.5, 10.5, 8, 5, 1.6), GREY),
        (disc(10.5, 10.5, 2.8), GREY),
    ]),
    "down.png": ((21, 21), [(polyline([(6, 8.5), (10.5, 13), (15, 8.5)], 1.8), GREY)]),
    "icon_up.png": ((21, 21), [(polyline([(6, 12.5), (10.5, 8), (15, 12.5)], 1.8), GREY)]),
    "close.png": ((16, 16), [(line(4, 4, 12, 12, 1.6), GREY), (line(12, 4, 4, 12, 1.6), GREY)]),
    "minimize.png": ((16, 16), [(line(4, 8.5, 12, 8.5, 1.6), GREY)]),
    "menu.png": ((16, 16), [(line(3.5, 4.5, 12.5, 4.5, 1.5), GREY),
                            (line(3.5, 8, 12.5, 8, 1.5), GREY),
                            (line(3.5, 11.5, 12.5, 11.5, 1.5), GREY)]),
    "return_icon1818px.png": ((18, 18), [(polyline([(10.5, 4), (5.5, 9), (10.5, 14)], 1.8), GREY),
                                         (line(5.5, 9, 14, 9, 1.8), GREY)]),
    "iconwarning-24x24.png": ((24, 24), [
        (triangle(12, 2.5, 22.5, 21, 1.5, 21), ORANGE),
        (rect(11, 8.5, 13, 15), WHITE),
        (disc(12, 17.8, 1.2), WHITE),
    ]),
    # The safe: a blue rounded box with a white dial.
    "logo.png": ((48, 48), [
        (lambda x, y: 5 <= x <= 43 and 7 <= y <= 41 and
         min(x - 5, 43 - x, y - 7, 41 - y) >= 0 and
         not (min(x - 5, 43 - x) < 5 and min(y - 7, 41 - y) < 5 and
              math.hypot(min(x - 5, 43 - x) - 5, min(y - 7, 41 - y) - 5) > 5), BLUE),
        (ring(24, 24, 9, 2.6), WHITE),
        (disc(24, 24, 2.4), WHITE),
        (line(24, 24, 30, 18, 2.2), WHITE),
        (rect(8, 16, 10, 32), WHITE),
    ]),
}


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "images")
    os.makedirs(outdir, exist_ok=True)
    for name, (size, layers) in sorted(ICONS.items()):
        png(os.path.join(outdir, name), size, render(size, layers))


if __name__ == "__main__":
    main()
