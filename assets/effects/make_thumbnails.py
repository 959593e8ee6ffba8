#!/usr/bin/env python3
"""Makes the effect gallery's thumbnails (Effects/comic, art, frames, varia) by running our own
effects and filter plug-ins through mugwright-cli on the shipped sample photo, so each shows what
its button does. iSketch, which has no button, gets a neutral picture with its name.
  python3 assets/effects/make_thumbnails.py [path/to/mugwright-cli]   (default build/bin/)"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SIDE = 100   # thumbnail side
WORK = 256   # the side the effects run at before the thumbnail is reduced

# folder, file, how it is made: ("effect", name, options), ("comic", ...), ("filter", plug-in) or
# ("name", caption).
THUMBNAILS = [("comic", "%d.jpg" % (n + 1), ("effect", "comic-print", ["--preset", str(n)])) for n in range(6)] + [
    ("comic", "7.jpg", ("comic", 29, 3, 2, 15)),
    ("comic", "8.jpg", ("comic", 31, 3, 4, 15)),
    ("comic", "9.jpg", ("comic", 26, 3, 2, 1)),
    ("art", "classic.jpg", ("effect", "warhol-classic", [])),
    ("art", "random.jpg", ("effect", "warhol-random", ["--seed", "1"])),
    ("art", "isketch.jpg", ("name", "iSketch")),
    ("comic", "filter-comicgrain.jpg", ("filter", "Comic Grain...")),
    ("comic", "filter-posterize.jpg", ("filter", "Comic Posterize...")),
    ("comic", "filter-coolcomic.jpg", ("filter", "Cool Comic...")),
    ("comic", "filter-comicpaint.jpg", ("filter", "Comic Paint...")),
    ("frames", "filters-edgeeffects-beveler_100x100.jpg", ("filter", "Edge Beveler...")),
    ("frames", "filters-edgeeffects-fade_100x100.jpg", ("filter", "Edge Fade...")),
    ("frames", "filters-edgeeffects-softborder_100x100.jpg", ("filter", "Soft Border...")),
    ("frames", "filters-edgeeffects-sunrays_100x100.jpg", ("filter", "Sun Rays...")),
    ("frames", "filters-frames-3d_100x100.jpg", ("filter", "3D Frame...")),
    ("frames", "filters-frames-aztec_100x100.jpg", ("filter", "Aztec Frame...")),
    ("frames", "filters-frames-grainy_100x100.jpg", ("filter", "Grainy Frame...")),
    ("frames", "filters-frames-groovy_100x100.jpg", ("filter", "Groovy Frame...")),
    ("frames", "filters-frames-jungle_100x100.jpg", ("filter", "Jungle Frame...")),
    ("frames", "filters-frames-kaleidoscope_100x100.jpg", ("filter", "Kaleidoscope Frame...")),
    ("frames", "filters-frames-ocean_100x100.jpg", ("filter", "Ocean Frame...")),
    ("frames", "filters-frames-oval_100x100.jpg", ("filter", "Oval Matte...")),
    ("frames", "filters-frames-rainforrest_100x100.jpg", ("filter", "Rain Forrest Frame...")),
    ("frames", "filters-frames-transparent_100x100.jpg", ("filter", "Transparent Frame...")),
    ("varia", "effects-blackandwhite.jpg", ("effect", "bw", [])),
    ("varia", "effects-emboss.jpg", ("effect", "emboss", [])),
    ("varia", "effects-halftone.jpg", ("effect", "halftone", [])),
    ("varia", "effects-invert.jpg", ("effect", "invert", [])),
    ("varia", "effects-sepia.jpg", ("effect", "sepia", [])),
    ("varia", "effects-filters-funeffects-badtv.jpg", ("filter", "Bad TV...")),
    ("varia", "effects-filters-funeffects-pixelate.jpg", ("filter", "Pixelate...")),
    ("varia", "filters-coloreffects-popart.jpg", ("filter", "Pop Art...")),
]

# A 5 x 7 pixel font for the captions of the neutral pictures.
FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "R": "11110 10001 10001 11110 10100 10010 10001", "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100", "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "3": "11110 00001 00001 01110 00001 00001 11110", "-": "00000 00000 00000 11111 00000 00000 00000",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


def read_png(path):
    data = open(path, "rb").read()
    pos, idat, info = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            info = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = info
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise SystemExit("%s: only 8-bit RGB or RGBA without interlacing is read here" % path)
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return rows


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def resize(rows, side):
    # Area averaging: every output pixel is the mean of the input it covers.
    h, w = len(rows), len(rows[0])
    out = []
    for j in range(side):
        y0, y1 = j * h / side, (j + 1) * h / side
        line = []
        for i in range(side):
            x0, x1 = i * w / side, (i + 1) * w / side
            acc, total = [0.0, 0.0, 0.0], 0.0
            for y in range(int(y0), min(h, int(y1 + 0.999999))):
                wy = min(y + 1, y1) - max(y, y0)
                for x in range(int(x0), min(w, int(x1 + 0.999999))):
                    wgt = wy * (min(x + 1, x1) - max(x, x0))
                    if wgt <= 0:
                        continue
                    px = rows[y][x]
                    for c in range(3):
                        acc[c] += px[c] * wgt
                    total += wgt
            line.append(tuple(int(round(a / total)) for a in acc))
        out.append(line)
    return out


def caption_picture(text):
    rows = [[(200, 204, 210)] * SIDE for _ in range(SIDE)]
    for y in range(SIDE):
        for x in range(SIDE):
            if x < 3 or y < 3 or x >= SIDE - 3 or y >= SIDE - 3:
                rows[y][x] = (120, 126, 136)
    words = text.upper().split()
    # Twice the font's size unless a word would not fit.
    scale = 2 if max(len(w) for w in words) * 12 <= SIDE - 12 else 1
    lines = []
    for word in words:
        if lines and (len(lines[-1]) + 1 + len(word)) * 6 * scale <= SIDE - 8:
            lines[-1] += " " + word
        else:
            lines.append(word)
    top = (SIDE - len(lines) * 9 * scale) // 2
    for n, line in enumerate(lines):
        left = (SIDE - (len(line) * 6 - 1) * scale) // 2
        for k, ch in enumerate(line):
            glyph = FONT[ch].split()
            for gy in range(7):
                for gx in range(5):
                    if glyph[gy][gx] == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                rows[top + n * 9 * scale + gy * scale + dy][left + (k * 6 + gx) * scale + dx] = (40, 44, 52)
    return rows


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "mugwright-cli")
    with tempfile.TemporaryDirectory() as tmp:
        sample = os.path.join(tmp, "sample.png")
        write_png(sample, resize(read_png(os.path.join(ROOT, "assets", "samples", "astronaut.png")), WORK))
        for folder, name, how in THUMBNAILS:
            os.makedirs(os.path.join(HERE, folder), exist_ok=True)
            small = os.path.join(tmp, "small.png")
            if how[0] == "name":
                write_png(small, caption_picture(how[1]))
            else:
                done = os.path.join(tmp, "done.png")
                if how[0] == "filter":
                    args = ["filter", how[1], sample, done]
                elif how[0] == "comic":
                    args = ["effect", "comic", sample, done, "--mask-radius", str(how[1]), "--black-level",
                            str(how[2]), "--line-width", str(how[3]), "--posterize", str(how[4])]
                else:
                    args = ["effect", how[1], sample, done] + how[2]
                subprocess.run([cli] + args, check=True)
                write_png(small, resize(read_png(done), SIDE))
            subprocess.run([cli, "convert", small, os.path.join(HERE, folder, name)], check=True)


if __name__ == "__main__":
    main()
