#!/usr/bin/python3
"""Draws the picture collections shipped beside the program (assets/Graphics/...).

    assets/make_collections.py SKIMAGE_DATA_DIR

SKIMAGE_DATA_DIR is the data folder of Debian's python3-skimage package (for example from
`apt-get download python3-skimage && dpkg-deb -x python3-skimage_*.deb x`, then
x/usr/lib/python3/dist-packages/skimage/data): the photo backgrounds come from there; every
other picture is drawn here. Needs python3-pil. The pictures are committed, so the build
only copies them.
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "Graphics")
FONTS = "/usr/share/fonts/truetype/dejavu/"


def font(size, bold=True, serif=False, condensed=False):
    name = "DejaVu" + ("Serif" if serif else "Sans") + ("Condensed" if condensed else "")
    name += "-Bold" if bold else ""
    return ImageFont.truetype(FONTS + name + ".ttf", size)


def folder(*parts):
    path = os.path.join(OUT, *parts)
    os.makedirs(path, exist_ok=True)
    return path


def save_png(img, *parts):
    img.save(os.path.join(folder(*parts[:-1]), parts[-1]), optimize=True)


def fitted(d, text, size, width, **kw):
    """The font of that size, or smaller, in which the text fits the width."""
    f = font(size, **kw)
    while size > 10 and d.textlength(text, font=f) > width:
        size -= 4
        f = font(size, **kw)
    return f


def centred_text(d, cx, y, text, f, fill, stroke=0, stroke_fill=None):
    w = d.textlength(text, font=f)
    d.text((cx - w / 2, y), text, font=f, fill=fill, stroke_width=stroke, stroke_fill=stroke_fill)


# ---------------------------------------------------------------- photo backgrounds

def photo_backgrounds(data):
    out = folder("Backgrounds", "Photo backgrounds")

    def keep(name, img, size=None):
        img = img.convert("RGB")
        if size:
            img = ImageOps.fit(img, size, Image.LANCZOS)
        img.save(os.path.join(out, name), quality=85, optimize=True)

    keep("Deep space.jpg", Image.open(os.path.join(data, "hubble_deep_field.jpg")))
    keep("Launch pad.jpg", Image.open(os.path.join(data, "rocket.jpg")))
    keep("Coffee table.jpg", Image.open(os.path.join(data, "coffee.png")))
    keep("Cat on the sofa.jpg", Image.open(os.path.join(data, "chelsea.png")))

    def tinted(name, black, white, size=(1024, 768)):
        g = Image.open(os.path.join(data, name)).convert("L")
        g = g.resize((g.width * 2, g.height * 2), Image.LANCZOS)
        return ImageOps.fit(ImageOps.colorize(g, black, white), size, Image.LANCZOS)

    keep("Brick wall.jpg", tinted("brick.png", (60, 18, 10), (235, 160, 120)))
    keep("Lawn.jpg", tinted("grass.png", (10, 40, 5), (170, 230, 90)))
    keep("Gravel path.jpg", tinted("gravel.png", (40, 35, 30), (225, 215, 195)))


# ---------------------------------------------------------------- bodies and scenes

SKIN = (236, 188, 150)


def scene(w, h, sky, ground, seed):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / h
        d.line([(0, y), (w, y)], fill=tuple(int(sky[0][i] * (1 - t) + sky[1][i] * t) for i in range(3)))
    d.rectangle([0, int(h * 0.78), w, h], fill=ground)
    rnd = random.Random(seed)
    for _ in range(6):
        x, y, r = rnd.randint(0, w), rnd.randint(20, int(h * 0.35)), rnd.randint(30, 70)
        for dx in (-r, 0, r):
            d.ellipse([x + dx - r, y - r * 0.6, x + dx + r, y + r * 0.6], fill=(255, 255, 255))
    return img, d


def body(d, cx, top, suit, trim, pose="stand", width=1.0, skin=SKIN, head=False):
    """A figure whose neck starts at (cx, top); head=True draws a head-shaped skin oval."""
    sw = int(150 * width)  # half the shoulder width
    d.rectangle([cx - 28, top, cx + 28, top + 60], fill=skin)  # neck
    d.rounded_rectangle([cx - sw, top + 45, cx + sw, top + 420], radius=70, fill=suit)  # torso
    if pose == "flex":
        for s in (-1, 1):
            d.line([(cx + s * sw, top + 90), (cx + s * (sw + 120), top + 160)], fill=suit, width=80)
            d.line([(cx + s * (sw + 120), top + 160), (cx + s * (sw + 110), top + 20)], fill=skin, width=70)
            d.ellipse([cx + s * (sw + 110) - 45, top - 35, cx + s * (sw + 110) + 45, top + 45], fill=skin)
    elif pose == "hips":
        for s in (-1, 1):
            d.line([(cx + s * sw, top + 90), (cx + s * (sw + 90), top + 230)], fill=suit, width=70)
            d.line([(cx + s * (sw + 90), top + 230), (cx + s * (sw - 10), top + 330)], fill=suit, width=65)
            d.ellipse([cx + s * (sw - 10) - 35, top + 295, cx + s * (sw - 10) + 35, top + 365], fill=skin)
    else:
        for s in (-1, 1):
            d.line([(cx + s * (sw + 10), top + 90), (cx + s * (sw + 40), top + 380)], fill=suit, width=70)
            d.ellipse([cx + s * (sw + 40) - 35, top + 360, cx + s * (sw + 40) + 35, top + 430], fill=skin)
    d.rectangle([cx - sw + 20, top + 400, cx - 10, top + 700], fill=trim)  # legs
    d.rectangle([cx + 10, top + 400, cx + sw - 20, top + 700], fill=trim)
    d.rounded_rectangle([cx - sw, top + 680, cx - 5, top + 730], radius=20, fill=(40, 30, 25))
    d.rounded_rectangle([cx + 5, top + 680, cx + sw, top + 730], radius=20, fill=(40, 30, 25))
    if head:
        d.ellipse([cx - 95, top - 230, cx + 95, top + 20], fill=skin)


def bodies():
    w, h = 800, 1000
    sunny = ((110, 170, 240), (200, 230, 255))
    dusk = ((60, 40, 110), (250, 150, 110))
    # (file, sky, ground, suit, trim, pose, width, extras)
    headless = [
        ("Bodybuilder.png", sunny, (225, 200, 140), SKIN, (30, 60, 160), "flex", 1.2, "trunks"),
        ("Business suit.png", ((170, 180, 190), (230, 235, 240)), (120, 120, 125), (40, 45, 60), (40, 45, 60), "stand", 1.0, "tie"),
        ("Cowboy.png", dusk, (190, 130, 70), (150, 90, 50), (60, 80, 140), "hips", 1.0, "vest"),
        ("Superhero.png", ((20, 30, 80), (90, 120, 200)), (60, 60, 70), (200, 30, 40), (30, 50, 170), "hips", 1.1, "cape"),
        ("Astronaut suit.png", ((5, 5, 20), (30, 30, 60)), (150, 150, 150), (235, 235, 235), (210, 210, 210), "stand", 1.15, "badge"),
        ("Chef.png", ((240, 230, 210), (250, 245, 235)), (150, 110, 80), (250, 250, 250), (50, 50, 50), "hips", 1.05, "apron"),
    ]
    for i, (name, sky, ground, suit, trim, pose, width, extra) in enumerate(headless):
        for collection, with_head in (("Head on body", False), ("Face swap", True)):
            img, d = scene(w, h, sky, ground, seed=i)
            top = 280
            cx = w // 2
            if extra == "cape":
                d.polygon([(cx - 160, top + 60), (cx + 160, top + 60), (cx + 260, top + 720), (cx - 260, top + 720)], fill=(150, 20, 30))
            body(d, cx, top, suit, trim, pose, width, head=with_head)
            sw = int(150 * width)
            if extra == "tie":
                d.polygon([(cx - 45, top + 45), (cx, top + 120), (cx + 45, top + 45)], fill=(250, 250, 250))
                d.polygon([(cx - 14, top + 70), (cx + 14, top + 70), (cx + 22, top + 300), (cx, top + 330), (cx - 22, top + 300)], fill=(170, 20, 40))
            elif extra == "trunks":
                d.rectangle([cx - sw + 20, top + 380, cx + sw - 20, top + 470], fill=(30, 60, 160))
                d.rectangle([cx - sw + 20, top + 470, cx + sw - 20, top + 700], fill=SKIN)
                d.line([(cx, top + 470), (cx, top + 700)], fill=(200, 150, 115), width=8)
            elif extra == "vest":
                for s in (-1, 1):
                    d.polygon([(cx + s * 30, top + 50), (cx + s * sw, top + 60), (cx + s * sw, top + 400), (cx + s * 30, top + 400)], fill=(90, 60, 35))
                d.rectangle([cx - sw, top + 370, cx + sw, top + 400], fill=(60, 40, 20))
                d.ellipse([cx - 30, top + 365, cx + 30, top + 405], fill=(230, 190, 60))
            elif extra == "cape":
                d.polygon([(cx - 70, top + 150), (cx + 70, top + 150), (cx, top + 260)], fill=(250, 210, 40))
                d.rectangle([cx - sw, top + 370, cx + sw, top + 400], fill=(250, 210, 40))
            elif extra == "badge":
                d.ellipse([cx - sw + 30, top + 100, cx - sw + 110, top + 180], fill=(30, 60, 160))
                d.rectangle([cx + 30, top + 120, cx + sw - 30, top + 230], fill=(120, 120, 130))
                for k in range(3):
                    d.ellipse([cx + 45 + k * 30, top + 150, cx + 65 + k * 30, top + 170], fill=((220, 40, 40), (40, 200, 60), (240, 200, 40))[k])
            elif extra == "apron":
                d.rounded_rectangle([cx - 100, top + 160, cx + 100, top + 620], radius=20, fill=(235, 235, 240))
                for k in range(3):
                    d.ellipse([cx - 8, top + 80 + k * 40, cx + 8, top + 96 + k * 40], fill=(60, 60, 60))
                if with_head:
                    d.rounded_rectangle([cx - 100, top - 380, cx + 100, top - 200], radius=60, fill=(252, 252, 252))
                    d.rectangle([cx - 95, top - 230, cx + 95, top - 190], fill=(240, 240, 240))
            img.save(os.path.join(folder("Backgrounds", collection), name), optimize=True)


# ---------------------------------------------------------------- overlays

def transparent(w, h):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def frames():
    out = ("Overlays", "Default")
    w, h = 1000, 800
    # Gold frame: bands of gold with a bevel, a transparent window.
    img, d = transparent(w, h)
    for k in range(70):
        t = abs(35 - k) / 35
        c = (int(230 - 90 * t), int(180 - 80 * t), int(60 - 30 * t), 255)
        d.rectangle([k, k, w - 1 - k, h - 1 - k], outline=c)
    for k in range(70, 80):
        d.rectangle([k, k, w - 1 - k, h - 1 - k], outline=(90, 60, 20, 255))
    for x, y in ((40, 40), (w - 40, 40), (40, h - 40), (w - 40, h - 40)):
        d.ellipse([x - 24, y - 24, x + 24, y + 24], fill=(255, 225, 120, 255), outline=(120, 80, 20, 255), width=4)
    save_png(img, *out, "Gold frame.png")
    # Wooden frame with a grain.
    img, d = transparent(w, h)
    rnd = random.Random(3)
    for k in range(60):
        c = (120 + rnd.randint(-15, 15), 75 + rnd.randint(-10, 10), 35, 255)
        d.rectangle([k, k, w - 1 - k, h - 1 - k], outline=c)
    d.rectangle([60, 60, w - 61, h - 61], outline=(60, 35, 15, 255), width=6)
    save_png(img, *out, "Wooden frame.png")
    # Instant photo: white card, square window, caption.
    img, d = transparent(800, 960)
    d.rectangle([0, 0, 799, 959], fill=(250, 250, 245, 255))
    d.rectangle([50, 50, 749, 749], fill=(0, 0, 0, 0))
    centred_text(d, 400, 810, "Best day ever!", font(54, bold=False, serif=True), (60, 60, 90, 255))
    save_png(img, *out, "Instant photo.png")
    # Film strip.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w, 110], fill=(20, 20, 20, 255))
    d.rectangle([0, h - 110, w, h], fill=(20, 20, 20, 255))
    for x in range(20, w, 70):
        d.rounded_rectangle([x, 30, x + 40, 80], radius=6, fill=(0, 0, 0, 0))
        d.rounded_rectangle([x, h - 80, x + 40, h - 30], radius=6, fill=(0, 0, 0, 0))
    d.text((30, 86), "MW 400   24", font=font(18), fill=(240, 170, 40, 255))
    save_png(img, *out, "Film strip.png")
    # Oval vignette: soft white around an oval window.
    mask = Image.new("L", (w, h), 255)
    ImageDraw.Draw(mask).ellipse([120, 80, w - 120, h - 80], fill=0)
    mask = mask.filter(ImageFilter.GaussianBlur(40))
    img = Image.new("RGBA", (w, h), (252, 248, 240, 255))
    img.putalpha(mask)
    save_png(img, *out, "Oval vignette.png")
    # Hearts border.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w - 1, h - 1], outline=(230, 80, 120, 255), width=70)

    def heart(x, y, s, c):
        d.ellipse([x - s, y - s, x, y], fill=c)
        d.ellipse([x, y - s, x + s, y], fill=c)
        d.polygon([(x - s, y - s / 2), (x + s, y - s / 2), (x, y + s)], fill=c)

    for x in range(35, w, 90):
        heart(x, 35, 22, (255, 230, 240, 255))
        heart(x, h - 35, 22, (255, 230, 240, 255))
    for y in range(125, h - 90, 90):
        heart(35, y, 22, (255, 230, 240, 255))
        heart(w - 35, y, 22, (255, 230, 240, 255))
    save_png(img, *out, "Hearts.png")


def magazine_covers():
    out = ("Overlays", "Magazine covers")
    w, h = 800, 1040
    covers = [
        ("Mugshot.png", "MUGSHOT", (220, 30, 40), ["EXCLUSIVE:", "The face that", "broke the internet"], "No. 12  SPRING"),
        ("The Weekly Grin.png", "THE WEEKLY GRIN", (250, 200, 20), ["50 WAYS", "to smile", "like you mean it"], "Issue 418"),
        ("Stargaze.png", "STARGAZE", (120, 60, 200), ["Who wore it", "better?", "We decide!"], "Special edition"),
        ("Putty.png", "PUTTY", (20, 150, 120), ["Stretch yourself:", "the new", "caricature craze"], "Monthly  $4.99"),
        ("Zany Times.png", "ZANY TIMES", (240, 110, 20), ["Person of", "the Year", "(obviously)"], "Collector's issue"),
    ]
    for name, title, colour, lines, tag in covers:
        img, d = transparent(w, h)
        f = fitted(d, title, 150, w - 40, condensed=True)
        centred_text(d, w / 2, 20, title, f, colour + (255,), stroke=5, stroke_fill=(255, 255, 255, 255))
        d.rectangle([0, 210, w, 250], fill=colour + (230,))
        d.text((20, 214), tag, font=font(26), fill=(255, 255, 255, 255))
        y = 640
        for k, line in enumerate(lines):
            f = font(64 if k == 0 else 48)
            d.text((30, y), line, font=f, fill=(255, 255, 255, 255), stroke_width=4, stroke_fill=(0, 0, 0, 255))
            y += 74 if k == 0 else 60
        # Bar code.
        d.rectangle([w - 180, h - 130, w - 30, h - 30], fill=(255, 255, 255, 255))
        rnd = random.Random(name)
        x = w - 170
        while x < w - 40:
            bw = rnd.choice((2, 3, 5))
            d.rectangle([x, h - 120, x + bw - 1, h - 50], fill=(0, 0, 0, 255))
            x += bw + rnd.choice((2, 3))
        save_png(img, *out, name)


def posters():
    out = ("Overlays", "Posters")
    w, h = 800, 1100
    paper = (236, 220, 180, 255)

    def window(d, box):
        d.rectangle(box, fill=(0, 0, 0, 0), outline=(60, 40, 20, 255), width=8)

    # Wanted.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w, h], fill=paper)
    centred_text(d, w / 2, 30, "WANTED", fitted(d, "WANTED", 170, w - 60, serif=True), (70, 40, 20, 255))
    centred_text(d, w / 2, 220, "DEAD OR ALIVE", font(50, serif=True), (70, 40, 20, 255))
    window(d, [120, 300, w - 120, 820])
    centred_text(d, w / 2, 850, "for stealing every heart in town", font(34, bold=False, serif=True), (70, 40, 20, 255))
    centred_text(d, w / 2, 920, "REWARD $5,000", font(84, serif=True), (120, 30, 20, 255))
    save_png(img, *out, "Wanted.png")
    # Employee of the month.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w, h], fill=(20, 50, 120, 255))
    d.rectangle([30, 30, w - 30, h - 30], outline=(240, 200, 60, 255), width=10)
    centred_text(d, w / 2, 70, "EMPLOYEE", font(110), (240, 200, 60, 255))
    centred_text(d, w / 2, 190, "OF THE MONTH", font(64), (255, 255, 255, 255))
    d.ellipse([140, 300, w - 140, 860], fill=(0, 0, 0, 0), outline=(240, 200, 60, 255), width=12)
    centred_text(d, w / 2, 900, "Always on time. Mostly.", font(40, bold=False), (255, 255, 255, 255))
    save_png(img, *out, "Employee of the month.png")
    # Vote.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w, h], fill=(200, 30, 40, 255))
    d.rectangle([0, 0, w, 260], fill=(20, 40, 110, 255))
    centred_text(d, w / 2, 40, "VOTE", font(190), (255, 255, 255, 255))
    d.rectangle([90, 300, w - 90, 860], fill=(0, 0, 0, 0))
    centred_text(d, w / 2, 880, "FOR MORE NAPS", font(70), (255, 255, 255, 255))
    centred_text(d, w / 2, 970, "and free cake on Fridays", font(40, bold=False), (255, 230, 230, 255))
    save_png(img, *out, "Vote.png")
    # Circus.
    img, d = transparent(w, h)
    for k in range(16):
        c = (220, 30, 40, 255) if k % 2 == 0 else (250, 240, 220, 255)
        d.polygon([(w / 2, 0), (k * w / 16, 200), ((k + 1) * w / 16, 200)], fill=c)
    d.rectangle([0, 200, w, h], fill=(250, 200, 40, 255))
    d.ellipse([110, 250, w - 110, 850], fill=(0, 0, 0, 0), outline=(220, 30, 40, 255), width=16)
    centred_text(d, w / 2, 870, "THE AMAZING", font(56), (220, 30, 40, 255))
    centred_text(d, w / 2, 940, "HUMAN PRETZEL", font(80), (120, 20, 120, 255))
    save_png(img, *out, "Circus.png")
    # Film premiere.
    img, d = transparent(w, h)
    d.rectangle([0, 0, w, h], fill=(10, 10, 15, 255))
    d.rectangle([40, 40, w - 40, 820], fill=(0, 0, 0, 0))
    centred_text(d, w / 2, 850, "ATTACK OF THE", font(50), (200, 200, 210, 255))
    centred_text(d, w / 2, 910, "GIANT GRIN", font(110), (250, 190, 30, 255))
    centred_text(d, w / 2, 1040, "COMING SOON TO A SCREEN NEAR YOU", font(24, bold=False), (180, 180, 190, 255))
    save_png(img, *out, "Premiere.png")


def banknotes():
    out = ("Overlays", "Banknotes")
    w, h = 1200, 560
    notes = [(1, (60, 130, 70)), (5, (70, 90, 160)), (10, (170, 90, 40)), (20, (130, 60, 130)), (100, (40, 110, 120))]
    for value, ink in notes:
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        paper = tuple(int(255 - (255 - c) * 0.25) for c in ink) + (255,)
        d.rectangle([0, 0, w, h], fill=paper)
        # Guilloche: rosettes of thin curves.
        for cx, cy in ((170, 280), (w - 170, 280)):
            for k in range(36):
                a = k * math.pi / 18
                pts = [(cx + (110 + 40 * math.sin(6 * t + a)) * math.cos(t), cy + (110 + 40 * math.sin(6 * t + a)) * math.sin(t))
                       for t in [i * math.pi / 90 for i in range(181)]]
                d.line(pts, fill=ink + (110,), width=1)
        for y in range(20, h - 20, 9):
            d.line([(20, y), (w - 20, y + 6)], fill=ink + (40,), width=1)
        d.rectangle([12, 12, w - 13, h - 13], outline=ink + (255,), width=8)
        d.rectangle([30, 30, w - 31, h - 31], outline=ink + (255,), width=2)
        # The portrait window.
        d.ellipse([w / 2 - 170, 60, w / 2 + 170, h - 60], fill=(0, 0, 0, 0), outline=ink + (255,), width=10)
        centred_text(d, w / 2, 36, "BANK OF MUGWRIGHT", font(34, serif=True), ink + (255,))
        d.text((60, 50), str(value), font=font(90, serif=True), fill=ink + (255,))
        d.text((w - 60 - d.textlength(str(value), font=font(90, serif=True)), h - 150), str(value), font=font(90, serif=True), fill=ink + (255,))
        centred_text(d, 170, 470, "NOT LEGAL TENDER", font(20), ink + (255,))
        centred_text(d, w - 170, 60, ["ONE", "FIVE", "TEN", "TWENTY", "ONE HUNDRED"][notes.index((value, ink))] + " GRINS",
                     font(26, serif=True), ink + (255,))
        d.text((60, h - 70), "MW %07d" % (value * 1234567 % 9999999), font=font(24), fill=(170, 30, 30, 255))
        save_png(img, *out, "%d Grins.png" % value)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    photo_backgrounds(sys.argv[1])
    bodies()
    frames()
    magazine_covers()
    posters()
    banknotes()


if __name__ == "__main__":
    main()
