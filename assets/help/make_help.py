#!/usr/bin/env python3
"""Draws the six tool help pictures (242 x 545) that the help window shows beside the panel column.

Each picture is a card of instructions with a small diagram, drawn as SVG and rasterised with
ImageMagick; only the PNG is kept. Outside the card the picture is transparent. The window puts
its own white X mark at (202, 22), so the card's title band leaves that corner free.
"""
import math
import os
import subprocess

W, H = 242, 545
INK, ACCENT, CARD, SKIN, SOFT, MARK = "#2d3440", "#d9572b", "#fbf7ee", "#f0c39a", "#e8dfcc", "#1f7a8c"
FONT = "DejaVu Sans"


def text(x, y, s, size=12, weight="normal", fill=INK, anchor="start"):
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'fill="{fill}" text-anchor="{anchor}">{s}</text>')


def head(cx, cy, s=1.0, nose=1.0, eyes=1.0):
    """A plain head with a nose and eyes of the given sizes, centred at cx, cy."""
    g = f'<g transform="translate({cx} {cy}) scale({s})" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round">'
    g += f'<ellipse cx="0" cy="0" rx="40" ry="52" fill="{SKIN}"/>'
    g += f'<path d="M-40 -10 C-42 -62 42 -62 40 -10 C28 -34 -28 -34 -40 -10z" fill="{INK}"/>'
    for ex in (-15, 15):
        g += f'<circle cx="{ex}" cy="-6" r="{7 * eyes:.1f}" fill="#fff"/><circle cx="{ex}" cy="-5" r="{3 * eyes:.1f}" fill="{INK}"/>'
    g += f'<path d="M0 2 C{-8 * nose:.1f} {14 * nose:.1f} {-6 * nose:.1f} {20 * nose:.1f} 0 {20 * nose:.1f} C{6 * nose:.1f} {20 * nose:.1f} {8 * nose:.1f} {14 * nose:.1f} 0 2z" fill="{ACCENT}"/>'
    g += '<path d="M-16 32 Q0 42 16 32" fill="none"/>'
    return g + "</g>"


def tip(x, y, angle, colour=ACCENT):
    """An arrow head at x, y pointing along angle (radians, y down)."""
    pts = [(x, y)] + [(x - 11 * math.cos(angle + d), y - 11 * math.sin(angle + d)) for d in (0.45, -0.45)]
    return f'<polygon points="{" ".join(f"{px:.1f},{py:.1f}" for px, py in pts)}" fill="{colour}"/>'


def arrow(x1, y1, x2, y2, colour=ACCENT):
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{colour}" stroke-width="3"/>'
            + tip(x2, y2, math.atan2(y2 - y1, x2 - x1), colour))


def arc(cx, cy, r, a0, a1, colour=ACCENT):
    """A curved arrow round cx, cy from angle a0 to a1 (degrees, clockwise on screen)."""
    n = 16
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / n)), cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / n)))
           for k in range(n + 1)]
    (xa, ya), (xb, yb) = pts[-2], pts[-1]
    path = "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in pts)
    return (f'<path d="{path}" fill="none" stroke="{colour}" stroke-width="3" stroke-linejoin="round"/>'
            + tip(xb, yb, math.atan2(yb - ya, xb - xa), colour))


def mouse(x, y, button):
    """A small mouse with its left ("L") or right ("R") button pressed."""
    g = f'<g transform="translate({x} {y})" stroke="{INK}" stroke-width="1.5">'
    g += '<rect x="0" y="0" width="22" height="32" rx="11" fill="#fff"/>'
    lx = 0 if button == "L" else 11
    g += f'<path d="M{lx + 11 if button == "L" else lx} 0 ' + ("A11 11 0 0 0 0 11 L11 11z" if button == "L"
                                                                 else "A11 11 0 0 1 22 11 L11 11z") + f'" fill="{ACCENT}"/>'
    g += '<line x1="11" y1="0" x2="11" y2="11"/><line x1="0" y1="11" x2="22" y2="11"/>'
    return g + "</g>"


def brush(cx, cy, r=22):
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#000" stroke-width="1.5"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r - 1.5}" fill="none" stroke="#fff" stroke-width="1.5" stroke-dasharray="3 3"/>')


def card(title, diagram, steps, tip):
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}">'
    svg += f'<rect x="3" y="10" width="226" height="530" rx="14" fill="{CARD}" stroke="{INK}" stroke-width="2"/>'
    svg += f'<path d="M3 24 a14 14 0 0 1 14 -14 h198 a14 14 0 0 1 14 14 v34 h-226z" fill="{MARK}"/>'
    svg += text(16, 41, title, 16, "bold", "#fff")
    svg += f'<rect x="14" y="70" width="204" height="200" rx="8" fill="#fff" stroke="{SOFT}" stroke-width="2"/>'
    svg += diagram
    y = 298
    for n, lines in enumerate(steps, 1):
        svg += f'<circle cx="25" cy="{y - 4}" r="9" fill="{ACCENT}"/>' + text(25, y + 0.5, str(n), 11, "bold", "#fff", "middle")
        for line in lines:
            svg += text(40, y, line, 12)
            y += 16
        y += 10
    svg += f'<rect x="14" y="{H - 84}" width="204" height="62" rx="8" fill="{SOFT}"/>'
    ty = H - 64
    for line in tip:
        svg += text(24, ty, line, 11, fill=INK)
        ty += 15
    return svg + "</svg>"


def putty():
    d = head(76, 170) + head(166, 170, nose=1.0)
    d += f'<path d="M166 172 C158 190 150 206 176 214 C198 220 204 200 170 172z" fill="{ACCENT}" stroke="{INK}" stroke-width="2.5"/>'
    d += brush(76, 182) + arrow(88, 196, 112, 224)
    d += text(76, 100, "drag", 11, anchor="middle") + text(166, 100, "stretched", 11, anchor="middle")
    return card("Putty Brush", d, [
        ["Put the brush circle on the", "part you want to pull."],
        ["Hold the left mouse button", "and drag: the picture moves", "along with the mouse."],
        ["Let go and start again for", "the next stroke."],
    ], ["Size sets the circle; Effect", "makes the middle pull harder", "or softer. Edit, Undo restores."])


def warp():
    d = head(62, 175, eyes=1.7) + head(172, 175, eyes=0.6)
    d += brush(47, 169, 18) + brush(187, 169, 18)
    d += mouse(50, 222, "L") + mouse(160, 222, "R")
    d += text(62, 100, "left: grow", 11, anchor="middle") + text(172, 100, "right: shrink", 11, anchor="middle")
    return card("Warp Brush", d, [
        ["Put the brush circle over an", "eye, the nose or the chin."],
        ["Hold the left button to make", "it bigger, the right button", "to make it smaller."],
        ["The longer you hold, the more", "it grows or shrinks."],
    ], ["A bigger circle than the", "feature keeps the edges smooth.", "Edit, Undo restores."])


def twirl():
    d = head(116, 178)
    d += brush(116, 170, 44)
    d += arc(116, 170, 54, -90, 0) + arc(116, 170, 54, 90, 180)
    d += mouse(26, 226, "L") + mouse(184, 226, "R")
    d += text(116, 96, "left one way, right the other", 11, anchor="middle")
    return card("Twirl Brush", d, [
        ["Put the brush circle where", "the picture should turn."],
        ["Hold the left button to turn", "it one way, the right button", "to turn it back."],
        ["Hold still to keep turning;", "move to spread the swirl."],
    ], ["Small twirls make curly hair", "and crooked smiles.", "Edit, Undo restores."])


def wizard():
    d = f'<rect x="66" y="112" width="100" height="128" fill="{SOFT}"/>' + head(116, 176)
    d += f'<rect x="66" y="112" width="100" height="128" fill="none" stroke="{INK}" stroke-width="2" stroke-dasharray="6 4"/>'
    d += arrow(62, 104, 166, 236, MARK)
    d += f'<circle cx="62" cy="104" r="4" fill="{MARK}"/>'
    for (x, y) in ((101, 170), (131, 170), (116, 190), (104, 208), (128, 208)):
        d += f'<circle cx="{x}" cy="{y}" r="3.5" fill="#3bb273" stroke="#fff"/>'
    d += text(116, 94, "drag from corner to corner", 11, anchor="middle")
    return card("Caricature Wizard", d, [
        ["Drag a rectangle around the", "face, from the top of the", "head to the chin."],
        ["Let go: place the green points", "on the eyes, the nose and the", "corners of the mouth, or press", "Find face."],
        ["Pick a template and Apply."],
    ], ["Keep the rectangle tight: the", "templates fit the face to it.", "Edit, Undo restores."])


def faceswap():
    d = head(116, 176)
    d += f'<ellipse cx="116" cy="176" rx="48" ry="60" fill="none" stroke="{INK}" stroke-width="2" stroke-dasharray="6 4"/>'
    d += arrow(66, 114, 160, 232, MARK)
    d += text(116, 94, "drag an ellipse round the face", 11, anchor="middle")
    return card("Face Swap", d, [
        ["Hold the left button at one", "corner of the face and drag", "to the other."],
        ["Let go: the face becomes a", "layer of its own."],
        ["Pick a body or a scene; move", "and size the face with its", "frame."],
    ], ["Soft edge sets how gently the", "face blends into the new", "picture."])


def headonbody():
    d = head(116, 180)
    pts = [(116, 112), (150, 124), (164, 160), (160, 204), (138, 236), (94, 236), (72, 204), (68, 160), (82, 124)]
    d += f'<polyline points="{" ".join(f"{x},{y}" for x, y in pts + [pts[0]])}" fill="none" stroke="{INK}" stroke-width="2"/>'
    for i, (x, y) in enumerate(pts):
        d += f'<rect x="{x - 3}" y="{y - 3}" width="6" height="6" fill="{MARK if i else ACCENT}" stroke="#fff"/>'
    d += text(116, 94, "click round the head", 11, anchor="middle")
    return card("Head on Body", d, [
        ["Click point by point around", "the head and hair."],
        ["Close the outline by clicking", "the first point again, or", "double-click."],
        ["The head becomes a layer:", "pick a body to put it on."],
    ], ["More points follow the hair", "more closely. Soft edge blends", "the cut into the body."])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {"putty.png": putty, "warp.png": warp, "twirl.png": twirl, "WZ.Picture.png": wizard,
                "faceswap.png": faceswap, "HeadOnBody.png": headonbody}
    for name, draw in pictures.items():
        png = os.path.join(here, name)
        source = png[:-4] + ".svg"
        with open(source, "w") as f:
            f.write(draw())
        subprocess.run(["convert", "-background", "none", source, "-strip", "-depth", "8", f"PNG32:{png}"], check=True)
        os.remove(source)


if __name__ == "__main__":
    main()
