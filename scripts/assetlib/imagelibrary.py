"""The image pages' header icons (back arrow, magnifier; white marks the widgets tint, twice the
points they are drawn at) and the default image library: a dozen light patterns for flow props,
some taller than 1000 pixels, with one sub-folder, packed as "defaultLib.zip". The archive is
written with fixed entry times so that running the script again gives the same bytes."""
import io
import math
import os
import random
import zipfile

from PIL import Image, ImageDraw

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)


def back_arrow():
    """A left-pointing arrow in the 19 x 19 point room of the 25-point back button."""
    c = Canvas(38, 38)
    c.stroke([(22.0, 8.0), (11.0, 19.0), (22.0, 30.0)], 4.0, WHITE)
    c.stroke([(12.0, 19.0), (30.0, 19.0)], 4.0, WHITE)
    return c


def magnifier():
    """A lens with its handle towards the lower right, for the search field."""
    c = Canvas(30, 30)
    c.stroke(arc(12.5, 12.5, 8.0, 0, 2 * math.pi, 40), 3.0, WHITE, closed=True)
    c.stroke([(18.5, 18.5), (26.0, 26.0)], 3.6, WHITE)
    return c


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return int(r * 255), int(g * 255), int(b * 255)


def per_pixel(w, h, colour):
    img = Image.new("RGB", (w, h))
    img.putdata([colour(x, y) for y in range(h) for x in range(w)])
    return img


def rainbow_stripes():
    return per_pixel(240, 144, lambda x, y: hsv(((x + y * 0.5) / 80.0) % 1.0, 1.0, 1.0))


def fire_flicker():
    rnd = random.Random(11)
    heights = [0.5 + 0.45 * math.sin(x / 9.0) * math.sin(x / 23.0 + 1) + 0.1 * rnd.random() for x in range(300)]

    def colour(x, y):
        t = 1.0 - y / 120.0
        flame = max(0.0, 1.0 - t / max(0.05, heights[x]))
        return int(255 * min(1.0, flame * 1.6)), int(255 * flame * flame), int(60 * flame ** 4)
    return per_pixel(300, 120, colour)


def ocean_waves():
    def colour(x, y):
        v = 0.5 + 0.5 * math.sin(x / 14.0 + 3 * math.sin(y / 17.0))
        return int(10 + 30 * v), int(80 + 140 * v), int(160 + 95 * v)
    return per_pixel(400, 96, colour)


def checker_pulse():
    img = Image.new("RGB", (128, 128))
    d = ImageDraw.Draw(img)
    for j in range(8):
        for i in range(8):
            if (i + j) % 2 == 0:
                d.rectangle([i * 16, j * 16, i * 16 + 15, j * 16 + 15], fill=hsv(j / 8.0, 0.9, 1.0))
    return img


def zigzag():
    img = Image.new("RGB", (240, 72))
    d = ImageDraw.Draw(img)
    for band, colour in enumerate([(255, 40, 120), (40, 200, 255), (255, 220, 0)]):
        points = [(x, 12 + band * 22 + (10 if (x // 20) % 2 else 0)) for x in range(0, 241, 20)]
        d.line(points, fill=colour, width=6, joint="curve")
    return img


def starfield():
    """Tall: 1100 pixels, for the long pixel props."""
    w, h = 320, 1100
    img = Image.new("RGB", (w, h), (2, 2, 12))
    d = ImageDraw.Draw(img)
    rnd = random.Random(5)
    for _ in range(700):
        x, y, r = rnd.uniform(0, w), rnd.uniform(0, h), rnd.choice([1, 1, 1, 2, 3])
        d.ellipse([x - r, y - r, x + r, y + r], fill=hsv(rnd.random(), 0.3, 0.7 + 0.3 * rnd.random()))
    return img


def spiral_bands():
    """Tall: 1200 pixels of slanted colour bands."""
    w, h = 256, 1200
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for k in range(-w // 24 - 2, h // 24 + 4):
        y = k * 24
        d.polygon([(0, y), (w, y - 80), (w, y - 68), (0, y + 12)], fill=hsv((k * 0.07) % 1.0, 0.85, 1.0))
    return img


def plasma():
    def colour(x, y):
        v = math.sin(x / 16.0) + math.sin(y / 11.0) + math.sin((x + y) / 19.0) + math.sin(math.hypot(x - 150, y - 100) / 9.0)
        return hsv((v / 8.0 + 0.5) % 1.0, 0.8, 0.95)
    return per_pixel(300, 200, colour)


def hearts():
    img = Image.new("RGB", (240, 60))
    d = ImageDraw.Draw(img)
    for i in range(6):
        cx = 20 + i * 40
        colour = (255, 30 + 30 * i, 90)
        d.ellipse([cx - 14, 14, cx, 30], fill=colour)
        d.ellipse([cx, 14, cx + 14, 30], fill=colour)
        d.polygon([(cx - 14, 23), (cx + 14, 23), (cx, 46)], fill=colour)
    return img


def dots_grid():
    img = Image.new("RGB", (160, 80))
    d = ImageDraw.Draw(img)
    for j in range(4):
        for i in range(8):
            d.ellipse([i * 20 + 4, j * 20 + 4, i * 20 + 16, j * 20 + 16], fill=hsv((i + j) / 11.0, 1.0, 1.0))
    return img


def triangles():
    img = Image.new("RGB", (200, 100))
    d = ImageDraw.Draw(img)
    for i in range(10):
        up = i % 2 == 0
        x = i * 20
        d.polygon([(x, 90 if up else 10), (x + 20, 10 if up else 90), (x + 40, 90 if up else 10)],
                  fill=hsv(i / 10.0, 0.9, 1.0))
    return img


def diamonds():
    """Tall: 1080 pixels of stacked diamonds."""
    w, h = 180, 1080
    img = Image.new("RGB", (w, h), (8, 8, 8))
    d = ImageDraw.Draw(img)
    for j in range(h // 60):
        for i in range(w // 60):
            cx, cy = i * 60 + 30, j * 60 + 30
            d.polygon([(cx, cy - 28), (cx + 28, cy), (cx, cy + 28), (cx - 28, cy)], fill=hsv((j * 0.05 + i * 0.2) % 1.0, 0.75, 1.0))
    return img


def hexagons():
    img = Image.new("RGB", (210, 120), (0, 0, 0))
    d = ImageDraw.Draw(img)
    for j in range(4):
        for i in range(8):
            cx = i * 30 + (15 if j % 2 else 0)
            cy = j * 30 + 15
            d.polygon([(cx + 14 * math.cos(a * math.pi / 3), cy + 14 * math.sin(a * math.pi / 3)) for a in range(6)],
                      outline=(0, 255, 180), width=3)
    return img


PATTERNS = {
    "Rainbow Stripes.png": rainbow_stripes,
    "Fire Flicker.png": fire_flicker,
    "Ocean Waves.png": ocean_waves,
    "Checker Pulse.png": checker_pulse,
    "Zigzag.png": zigzag,
    "Starfield.png": starfield,
    "Spiral Bands.png": spiral_bands,
    "Plasma.png": plasma,
    "Hearts.png": hearts,
    "Dots Grid.png": dots_grid,
    "Geometric/Triangles.png": triangles,
    "Geometric/Diamonds.png": diamonds,
    "Geometric/Hexagons.png": hexagons,
}


def default_library(path):
    stamp = (2024, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo("Geometric/", date_time=stamp), b"")
        for name, draw in PATTERNS.items():
            data = io.BytesIO()
            draw().save(data, format="PNG", optimize=True)
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = 0o644 << 16
            archive.writestr(info, data.getvalue())


def make(ui_folder, assets_folder):
    os.makedirs(ui_folder, exist_ok=True)
    back_arrow().write_png(os.path.join(ui_folder, "iconBack.png"))
    magnifier().write_png(os.path.join(ui_folder, "iconSearch.png"))
    default_library(os.path.join(assets_folder, "defaultLib.zip"))
