"""Pictures of the library tiles, 80 x 80 like the tiles: the folder tile, plain and under the
mouse, and the two pictures the transition tiles blend, which must differ clearly everywhere so
that the blend shows."""
import math
import os

from PIL import Image, ImageDraw

SIZE = 80
SS = 4  # drawn four times larger, then reduced for smooth edges


def _canvas(ground=(0, 0, 0, 0)):
    img = Image.new("RGBA", (SIZE * SS, SIZE * SS), ground)
    return img, ImageDraw.Draw(img)


def _reduce(img):
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def _s(*values):
    return [round(v * SS) for v in values]


def folder(lit):
    """A folder: its tab, the back sheet and the front flap, on a transparent ground."""
    back = (70, 140, 205, 255) if lit else (96, 100, 110, 255)
    front = (0, 122, 204, 255) if lit else (128, 133, 145, 255)
    edge = (160, 210, 250, 255) if lit else (170, 174, 184, 255)
    img, d = _canvas()
    d.rounded_rectangle(_s(10, 16, 36, 28), radius=3 * SS, fill=back)
    d.rounded_rectangle(_s(10, 22, 70, 64), radius=4 * SS, fill=back)
    d.polygon([tuple(_s(8, 32)), tuple(_s(72, 32)), tuple(_s(70, 64)), tuple(_s(10, 64))], fill=front)
    d.line(_s(8, 32, 72, 32), fill=edge, width=2 * SS)
    return _reduce(img)


def crossfade_a():
    """Warm: red to amber from the left, with light diagonal bands."""
    img = Image.new("RGB", (SIZE * SS, SIZE * SS))
    px = img.load()
    n = SIZE * SS
    for y in range(n):
        for x in range(n):
            u = x / n
            band = 0.5 + 0.5 * math.sin((x + y) / n * 6 * math.pi)
            r = 200 + 55 * band
            g = 40 + 140 * u + 30 * band
            b = 30 + 20 * band
            px[x, y] = (int(min(255, r)), int(min(255, g)), int(b))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def crossfade_b():
    """Cool: deep blue to cyan from the top, with a grid of pale dots."""
    img = Image.new("RGB", (SIZE * SS, SIZE * SS))
    px = img.load()
    n = SIZE * SS
    for y in range(n):
        v = y / n
        for x in range(n):
            px[x, y] = (10, int(60 + 140 * v), int(150 + 100 * v))
    d = ImageDraw.Draw(img)
    for cy in range(10, SIZE, 20):
        for cx in range(10, SIZE, 20):
            d.ellipse(_s(cx - 4, cy - 4, cx + 4, cy + 4), fill=(190, 240, 255))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def make(folder_path):
    os.makedirs(folder_path, exist_ok=True)
    pictures = {
        "thumbFolder.png": folder(False),
        "thumbFolderHovered.png": folder(True),
        "thumbCrossfadeA.png": crossfade_a(),
        "thumbCrossfadeB.png": crossfade_b(),
    }
    for name, picture in pictures.items():
        picture.save(os.path.join(folder_path, name), optimize=True)
