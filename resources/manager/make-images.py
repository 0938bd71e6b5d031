#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Draws the manager's images (resources/manager/images/...) from simple
# shapes, so that they can be changed and redrawn without an image editor.
# Pure Python: shapes are signed distance functions, antialiased by their
# distance to the edge. The simple shapes also know their SVG element, so the
# application icon is written as a scalable image too.
#   python3 resources/manager/make-images.py
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (0x3F, 0x90, 0xFA)
DARK_BLUE = (0x1D, 0x5F, 0xC4)
GREY = (0x59, 0x59, 0x59)
GREEN = (0x2F, 0xB3, 0x5D)
ORANGE = (0xF5, 0x9A, 0x23)
WHITE = (0xFF, 0xFF, 0xFF)
LIGHT = (0xE4, 0xE7, 0xEA)
PALE_BLUE = (0xD6, 0xE8, 0xFF)


# --- shapes: f(x, y) -> signed distance (negative inside), in pixels ---------

def with_svg(f, element):
    # element: an SVG element with a {fill} placeholder for the colour.
    f.svg = element
    return f


def circle(cx, cy, r):
    return with_svg(lambda x, y: math.hypot(x - cx, y - cy) - r,
                    f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{{fill}}"/>')


def ring(cx, cy, r, w):
    return with_svg(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2,
                    f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="none" stroke="{{fill}}" '
                    f'stroke-width="{w:g}"/>')


def capsule(x0, y0, x1, y1, w):
    def f(x, y):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        t = 0 if ll == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - w / 2
    return with_svg(f, f'<line x1="{x0:g}" y1="{y0:g}" x2="{x1:g}" y2="{y1:g}" stroke="{{fill}}" '
                       f'stroke-width="{w:g}" stroke-linecap="round"/>')


def rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return with_svg(f, f'<rect x="{x0:g}" y="{y0:g}" width="{x1 - x0:g}" height="{y1 - y0:g}" '
                       f'rx="{r:g}" fill="{{fill}}"/>')


def polygon(points):
    # Convex polygon, points clockwise on screen (y down).
    edges = []
    for i, (ax, ay) in enumerate(points):
        bx, by = points[(i + 1) % len(points)]
        nx, ny = by - ay, -(bx - ax)
        ln = math.hypot(nx, ny)
        edges.append((ax, ay, nx / ln, ny / ln))

    def f(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return f


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def cut(shape, mask):
    # shape without mask
    return lambda x, y: max(shape(x, y), -mask(x, y))


def clip(shape, mask):
    return lambda x, y: max(shape(x, y), mask(x, y))


def above(yl):
    return lambda x, y: y - yl


def arc(cx, cy, r, w, a0, a1):
    # Ring segment between angles a0..a1 (degrees, 0 = right, clockwise).
    def f(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        inside = a0 <= a <= a1 if a0 <= a1 else (a >= a0 or a <= a1)
        if inside:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
        p1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - w / 2
    return f


# --- canvas ------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, shape, color, alpha=1.0, scale=1.0):
        for j in range(self.h):
            for i in range(self.w):
                d = shape((i + 0.5) / scale, (j + 0.5) / scale) * scale
                cov = max(0.0, min(1.0, 0.5 - d)) * alpha
                if cov <= 0:
                    continue
                p = self.px[j * self.w + i]
                a = cov + p[3] * (1 - cov)
                for k in range(3):
                    p[k] = (color[k] * cov + p[k] * p[3] * (1 - cov)) / a
                p[3] = a

    def save(self, rel):
        path = os.path.join(HERE, "images", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for j in range(self.h):
            raw.append(0)
            for i in range(self.w):
                p = self.px[j * self.w + i]
                raw += bytes((round(p[0]), round(p[1]), round(p[2]), round(p[3] * 255)))

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


# Shapes are drawn on a 16-unit grid and scaled to the image size.

def icon(rel, size, layers):
    c = Canvas(size, size)
    s = size / 16.0
    for shape, color in layers:
        c.fill(shape, color, scale=s)
    c.save(rel)


def svg_icon(rel, layers):
    # Only the simple shapes know their SVG element; a combined one stops here.
    body = "".join("\n  " + shape.svg.format(fill="#%02x%02x%02x" % color) for shape, color in layers)
    path = os.path.join(HERE, "images", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n'
                '<!-- Drawn by resources/manager/make-images.py -->\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 16 16">'
                + body + "\n</svg>\n")


# The sizes menus, docks and launchers look up in the icon theme.
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The box views ask for the state icons at up to 124 pixels, twice that on a
# doubled screen; a smaller image would stay small while the view grows.
STATE_ICON_SIZE = 256


def safe_layers(body=BLUE):
    return [
        (rrect(1.5, 2, 14.5, 14, 2), body),
        (rrect(2.8, 3.3, 13.2, 12.7, 1.2), WHITE),
        (rrect(3.6, 4.1, 12.4, 11.9, 0.8), body),
        (ring(8, 8, 2.3, 1.1), WHITE),
        (capsule(8, 5.7, 8, 6.6, 0.8), WHITE),
        (capsule(4, 14, 4, 15, 1.2), body),
        (capsule(12, 14, 12, 15, 1.2), body),
    ]


def lock_layers(color, open_):
    shackle = clip(ring(8, 6, 3, 1.6), above(6))
    if open_:
        shackle = clip(ring(8, 4.6, 3, 1.6), above(4.6))
        legs = union(capsule(5, 4.6, 5, 7.5, 1.6))
    else:
        legs = union(capsule(5, 6, 5, 8, 1.6), capsule(11, 6, 11, 8, 1.6))
    return [
        (union(shackle, legs), color),
        (rrect(3, 7.5, 13, 14.5, 1.5), color),
        (circle(8, 10.5, 1.2), WHITE),
        (capsule(8, 11, 8, 12.6, 0.9), WHITE),
    ]


def plus(color):
    return [(union(capsule(8, 3, 8, 13, 1.8), capsule(3, 8, 13, 8, 1.8)), color)]


def trash(color):
    return [
        (capsule(2.5, 4, 13.5, 4, 1.4), color),
        (capsule(6, 2.2, 10, 2.2, 1.4), color),
        (cut(rrect(3.8, 5.2, 12.2, 14.5, 1.5), rrect(5.2, 5.2, 10.8, 13.1, 0.6)), color),
        (capsule(8, 7, 8, 11.5, 1.1), color),
    ]


def key(color):
    return [
        (ring(5, 8, 2.8, 1.6), color),
        (capsule(7.8, 8, 14, 8, 1.6), color),
        (capsule(12.5, 8, 12.5, 11, 1.5), color),
        (capsule(10.2, 8, 10.2, 10.2, 1.5), color),
    ]


def main():
    # Logos.
    for rel, size in (("image/logo.png", 96), ("logo/dazidade@24x.png", 24), ("logo/24.png", 24),
                      ("theme/ondrel-vaultry.png", 48)):
        icon(rel, size, safe_layers())

    # The application icon in the hicolor theme.
    for size in APP_ICON_SIZES:
        icon(f"hicolor/{size}x{size}/apps/ondrel-vaultry.png", size, safe_layers())
    svg_icon("hicolor/scalable/apps/ondrel-vaultry.svg", safe_layers())

    # Box states (theme fallbacks).
    icon("theme/tevu-lock.png", STATE_ICON_SIZE, lock_layers(BLUE, False))
    icon("theme/tevu-tounlock.png", STATE_ICON_SIZE, lock_layers(GREEN, True))
    icon("theme/tevu-unlock.png", STATE_ICON_SIZE, safe_layers(GREY))

    # Window buttons (theme fallbacks).
    icon("theme/window-close-symbolic.png", 16,
         [(union(capsule(4, 4, 12, 12, 1.4), capsule(12, 4, 4, 12, 1.4)), GREY)])
    icon("theme/window-minimize-symbolic.png", 16, [(capsule(4, 8.5, 12, 8.5, 1.4), GREY)])
    icon("theme/open-menu-symbolic.png", 16,
         [(union(capsule(3.5, 4.5, 12.5, 4.5, 1.4), capsule(3.5, 8, 12.5, 8, 1.4),
                 capsule(3.5, 11.5, 12.5, 11.5, 1.4)), GREY)])

    # Tool buttons, normal and hovered.
    icon("image/icon_add.png", 16, plus(GREY))
    icon("image/icon_new_.png", 16, plus(BLUE))
    icon("image/icon_delete.png", 16, trash(GREY))
    icon("image/icon_delete_blue.png", 16, trash(BLUE))
    icon("image/icon_code.png", 16, key(GREY))
    icon("image/icon_code_blue.png", 16, key(BLUE))
    icon("newimage/new_16x16.png", 16, plus(GREY))
    icon("newimage/del_16x16.png", 16, trash(GREY))
    icon("newimage/passwordSet_16x16.png", 16, key(GREY))
    icon("image/search_icon_3x.png", 48,
         [(union(ring(6.8, 6.8, 4, 1.6), capsule(9.8, 9.8, 13.5, 13.5, 1.8)), GREY)])

    # Message types.
    icon("image/remind.png", 56,
         [(circle(8, 8, 7.5), BLUE), (circle(8, 4.8, 1.05), WHITE), (capsule(8, 7.3, 8, 11.8, 1.7), WHITE)])
    icon("image/question_icon.png", 56,
         [(circle(8, 8, 7.5), BLUE), (arc(8, 6.2, 2.4, 1.6, 180, 90), WHITE),
          (capsule(8, 8.6, 8, 9.6, 1.6), WHITE), (circle(8, 12, 1.0), WHITE)])
    icon("image/waring.png", 56,
         [(polygon([(8, 1.2), (15.2, 14.4), (0.8, 14.4)]), ORANGE),
          (capsule(8, 5.6, 8, 10, 1.6), WHITE), (circle(8, 12.3, 1.0), WHITE)])
    icon("image/finish.png", 56,
         [(circle(8, 8, 7.5), GREEN), (union(capsule(4.6, 8.2, 7, 10.6, 1.6), capsule(7, 10.6, 11.6, 5.6, 1.6)), WHITE)])

    # Welcome illustration: a large safe on a soft backdrop.
    w, h = 352, 241
    c = Canvas(w, h)
    c.fill(lambda x, y: math.hypot((x - w / 2) / 1.55, y - h * 0.58) - 92, PALE_BLUE)
    c.fill(circle(66, 58, 14), LIGHT)
    c.fill(circle(292, 74, 10), LIGHT)
    c.fill(circle(300, 180, 18), LIGHT)
    s = 9.0
    ox, oy = w / 2 - 8 * s, h / 2 - 8 * s
    for shape, color in safe_layers():
        c.fill(lambda x, y, sh=shape: sh((x - ox) / s, (y - oy) / s) * s, color)
    c.save("newimage/welcome.png")


if __name__ == "__main__":
    main()
