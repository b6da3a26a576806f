#!/usr/bin/python3
"""Draws the application's pictures into assets/. Run again after changing a picture here;
the output is committed. Needs python3-pil and fonts-roboto (scripts/packages.txt)."""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
FONT_DIR = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"


def font(weight, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, f"Roboto-{weight}.ttf"), size)


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return int(r * 255), int(g * 255), int(b * 255)


def splash():
    """700 x 400: a spinning prop's light trail beside the name. The version text is drawn
    by the application at the bottom left, so that corner stays empty."""
    w, h, ss = 700, 400, 3  # drawn three times larger, then reduced for smooth edges
    img = Image.new("RGB", (w * ss, h * ss))
    px = img.load()
    for y in range(h * ss):
        for x in range(0, w * ss):
            d = math.hypot(x - 0.28 * w * ss, y - 0.5 * h * ss) / (w * ss)
            v = int(max(0.0, 46 - 60 * d))
            px[x, y] = (v // 2 + 10, v // 2 + 10, v + 14)

    # The trail: a ring of LED dots turning through the colour wheel, brighter towards its head.
    glow = Image.new("RGB", img.size)
    gd = ImageDraw.Draw(glow)
    cx, cy = 0.28 * w * ss, 0.5 * h * ss
    for ring, (radius, turns, size) in enumerate([(120, 0.86, 9), (92, 0.72, 7), (64, 0.58, 5)]):
        steps = 140
        for i in range(steps):
            a = i / steps
            ang = -math.pi / 2 + a * turns * 2 * math.pi + ring * 0.9
            x = cx + radius * ss * math.cos(ang)
            y = cy + radius * ss * math.sin(ang)
            r = size * ss * (0.35 + 0.65 * a)
            col = hsv((a * 0.8 + ring * 0.17) % 1.0, 0.85, 0.25 + 0.75 * a)
            gd.ellipse([x - r, y - r, x + r, y + r], fill=col)
    blurred = glow.filter(ImageFilter.GaussianBlur(6 * ss))
    img = Image.composite(glow, img, glow.convert("L").point(lambda v: 255 if v > 8 else 0))
    img = Image.blend(img, Image.eval(blurred, lambda v: min(255, v * 2)), 0.25)
    img = img.resize((w, h), Image.LANCZOS)

    d = ImageDraw.Draw(img)
    d.text((352, 150), "Kestrelon", font=font("Medium", 46), fill=(242, 242, 242))
    d.text((352, 204), "Choreon", font=font("Light", 46), fill=(0, 160, 232))
    d.text((354, 268), "light shows for flow props", font=font("Regular", 17), fill=(150, 150, 156))
    return img


def main():
    os.makedirs(ASSETS, exist_ok=True)
    splash().save(os.path.join(ASSETS, "splash.png"), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
