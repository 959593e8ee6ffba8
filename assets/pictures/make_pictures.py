#!/usr/bin/env python3
"""Draws the splash picture (504 x 317) and the about box's picture (128 x 128).

Each picture is drawn as SVG and rasterised with ImageMagick; only the PNG is kept. The splash's rounded corners are
pure blue, which the splash window treats as transparent: they are stamped in from a mask drawn
without anti-aliasing, so no half-blue pixel is left along the edge.
"""
import math
import os
import subprocess

INK, ACCENT, SUN, CREAM, SKIN, BLUE = "#2d3440", "#d9572b", "#f6c453", "#f3efe6", "#f0c39a", "#0000ff"


def face(x, y, s):
    """A caricature head: a huge grin, a bulb of a nose and eyes too big for it, centred at x, y."""
    g = f'<g transform="translate({x} {y}) scale({s})" stroke="{INK}" stroke-width="3" stroke-linejoin="round">'
    g += f'<ellipse cx="-58" cy="6" rx="14" ry="20" fill="{SKIN}"/><ellipse cx="58" cy="6" rx="14" ry="20" fill="{SKIN}"/>'
    g += f'<path d="M-52 -10 C-60 -80 60 -80 52 -10 C62 40 30 78 0 78 C-30 78 -62 40 -52 -10z" fill="{SKIN}"/>'
    g += f'<path d="M-48 -30 C-40 -78 42 -80 50 -28 C30 -52 10 -40 0 -56 C-12 -38 -30 -52 -48 -30z" fill="{INK}"/>'
    for ex in (-22, 22):
        g += f'<circle cx="{ex}" cy="-8" r="16" fill="#fff"/><circle cx="{ex + 4}" cy="-5" r="6" fill="{INK}"/>'
        g += f'<path d="M{ex - 16} -30 q16 -10 32 0" fill="none" stroke-width="4"/>'
    g += f'<path d="M-6 2 C-24 30 -20 42 0 42 C20 42 24 30 6 2z" fill="{ACCENT}"/>'
    g += f'<path d="M-34 48 C-20 70 20 70 34 48 C20 54 -20 54 -34 48z" fill="#fff"/>'
    g += f'<path d="M-4 50v9M8 50v9M-16 49v8M20 49v8" stroke-width="2"/>'
    return g + "</g>"


def splash():
    w, h = 504, 317
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}">'
    svg += f'<rect width="{w}" height="{h}" fill="{SUN}"/>'
    for i in range(12):  # rays behind the head
        a, b = i * math.pi / 6, i * math.pi / 6 + 0.22
        svg += (f'<path d="M140 170 L{140 + 400 * math.cos(a):.1f} {170 + 400 * math.sin(a):.1f} '
                f'L{140 + 400 * math.cos(b):.1f} {170 + 400 * math.sin(b):.1f}z" fill="#f8d27a" stroke="none"/>')
    svg += f'<circle cx="140" cy="170" r="104" fill="{CREAM}" stroke="{INK}" stroke-width="4"/>'
    svg += face(140, 172, 1.18)
    svg += f'<rect x="270" y="0" width="234" height="{h}" fill="{CREAM}"/>'
    svg += f'<path d="M270 0v{h}" stroke="{INK}" stroke-width="4"/>'
    svg += f'<text x="387" y="150" font-family="DejaVu Sans" font-weight="bold" font-size="33" fill="{INK}" text-anchor="middle">Mugwright</text>'
    svg += f'<path d="M300 168h174" stroke="{ACCENT}" stroke-width="5" stroke-linecap="round"/>'
    svg += (f'<text x="387" y="200" font-family="DejaVu Sans" font-size="13" fill="{INK}" '
            'text-anchor="middle">caricatures and funny photos</text>')
    svg += f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="20" fill="none" stroke="{INK}" stroke-width="4"/>'
    return svg + "</svg>\n", (w, h, 20)


def about():
    w = h = 128
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}">'
    svg += f'<rect x="2" y="2" width="124" height="124" rx="16" fill="{SUN}" stroke="{INK}" stroke-width="3"/>'
    svg += face(64, 66, 0.62)
    return svg + "</svg>\n", None


def render(here, name, svg, corners):
    source, png = os.path.join(here, name + ".svg"), os.path.join(here, name + ".png")
    with open(source, "w") as f:
        f.write(svg)
    subprocess.run(["convert", "-background", "none", source, png], check=True)
    if corners:
        w, h, r = corners
        mask = os.path.join(here, name + "-mask.png")
        subprocess.run(["convert", "-size", f"{w}x{h}", "xc:black", "+antialias", "-fill", "white", "-draw",
                        f"roundrectangle 0,0 {w - 1},{h - 1} {r},{r}", mask], check=True)
        subprocess.run(["convert", "-size", f"{w}x{h}", f"xc:{BLUE}", png, mask, "-composite",
                        "-alpha", "off", "-define", "png:color-type=2", png], check=True)
        os.remove(mask)
    subprocess.run(["convert", png, "-strip", "-depth", "8", png], check=True)
    os.remove(source)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    render(here, "splash", *splash())
    render(here, "about", *about())


if __name__ == "__main__":
    main()
