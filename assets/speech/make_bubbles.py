#!/usr/bin/env python3
"""Draws the eleven speech bubbles of the Speech Bubbles panel as PNGs with transparent
surroundings: a white body with a black outline, anti-aliased from signed distances.
Run from anywhere: python3 assets/speech/make_bubbles.py (writes beside this script)."""
import math
import os
import struct
import zlib

W, H = 240, 180
LINE = 4.0  # outline width in pixels


def ellipse(cx, cy, rx, ry):
    # An approximate signed distance (exact for circles), negative inside.
    def d(x, y):
        k = math.hypot((x - cx) / rx, (y - cy) / ry)
        return (k - 1.0) * min(rx, ry)
    return d


def polygon(points):
    def d(x, y):
        best = 1e9
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -best if inside else best
    return d


def rounded_rect(x0, y0, x1, y1, r):
    def d(x, y):
        qx = abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r)
        qy = abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r)
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def union(*parts):
    return lambda x, y: min(p(x, y) for p in parts)


def corner(name):
    # The corner a tail or a trail of thought points to: "tl", "tr", "bl", "br".
    return (18.0 if name[1] == "l" else W - 18.0), (12.0 if name[0] == "t" else H - 12.0)


def talk(where):
    body = ellipse(W / 2, H / 2, 100, 62)
    tx, ty = corner(where)
    # The tail leaves the body between two points on its rim towards the corner.
    a = math.atan2(ty - H / 2, tx - W / 2)
    spread = 0.28
    p1 = (W / 2 + 90 * math.cos(a - spread), H / 2 + 52 * math.sin(a - spread))
    p2 = (W / 2 + 90 * math.cos(a + spread), H / 2 + 52 * math.sin(a + spread))
    return [union(body, polygon([p1, (tx, ty), p2]))]


def thought(where):
    tx, ty = corner(where)
    # Three shrinking bubbles from the cloud towards the corner, each drawn on its own.
    shapes = [union(*[ellipse(W / 2 + 70 * math.cos(t), H / 2 + 38 * math.sin(t), 26, 22)
                        for t in [i * 2 * math.pi / 10 for i in range(10)]] + [ellipse(W / 2, H / 2, 74, 42)])]
    for f, r in [(0.62, 10.0), (0.80, 7.0), (0.95, 4.5)]:
        x = W / 2 + (tx - W / 2) * f
        y = H / 2 + (ty - H / 2) * f
        shapes.append(ellipse(x, y, r, r))
    return shapes


def burst():
    points = []
    n = 14
    for i in range(2 * n):
        r = 1.0 if i % 2 == 0 else 0.68
        wob = 1.0 + 0.08 * math.sin(i * 2.3)
        t = i * math.pi / n
        points.append((W / 2 + 112 * r * wob * math.cos(t), H / 2 + 84 * r * wob * math.sin(t)))
    return [polygon(points)]


BUBBLES = {
    "thought_bl.png": thought("bl"), "thought_tr.png": thought("tr"),
    "thought_tl.png": thought("tl"), "thought_br.png": thought("br"),
    "talk_br.png": talk("br"), "talk_bl.png": talk("bl"), "talk_tr.png": talk("tr"), "talk_tl.png": talk("tl"),
    "textbox.png": [rounded_rect(8, 8, W - 8, H - 8, 14)],
    "oval.png": [ellipse(W / 2, H / 2, 112, 82)],
    "burst.png": burst(),
}


def render(shapes):
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            # Each shape composes over the ones before it: white inside, black along the rim.
            r = a = 0.0
            for shape in shapes:
                d = shape(x + 0.5, y + 0.5)
                cover = max(0.0, min(1.0, 0.5 - (d - LINE / 2)))
                white = max(0.0, min(1.0, 0.5 - (d + LINE / 2)))
                if cover == 0:
                    continue
                c = 255.0 * white / cover
                r = c * cover + r * (1 - cover)
                a = cover + a * (1 - cover)
            # r holds the premultiplied grey; write it straight.
            v = int(round(r / a)) if a > 0 else 0
            row += bytes((v, v, v, int(round(a * 255))))
        rows.append(b"\0" + bytes(row))
    return b"".join(rows)


def write_png(path, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in BUBBLES.items():
        write_png(os.path.join(here, name), render(shapes))
