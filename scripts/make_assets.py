#!/usr/bin/python3
"""Draws the application's pictures into assets/ and writes the shipped firmware library. Run again
after changing a picture here; the output is committed. Needs python3-pil and fonts-roboto (scripts/packages.txt)."""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import controls, cursors, devicepages, firmware, imagelibrary, instructions, library, mediatracks, panels, previewtools, statusbar, timelinetools  # noqa: E402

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


# ---- interface pictures: white marks on transparent ground (callers tint them), except the
# warning signs, which keep their amber. Drawn SS times larger, then reduced for smooth edges.
SS = 4
WHITE = (255, 255, 255, 255)
AMBER = (255, 178, 36, 255)
DARK = (24, 24, 24, 255)


def canvas(w, h):
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def reduce(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def px(v):
    """A line width in design units, as whole canvas pixels."""
    return max(1, int(round(v * SS)))


def s(*values):
    """Design units (pixels of the final picture) to canvas pixels."""
    return tuple(v * SS for v in values) if len(values) > 1 else values[0] * SS


def circle_png():
    """A white disc on a transparent square; drawn tinted for dots and ellipses."""
    n = 64
    img, d = canvas(n, n)
    d.ellipse(s(0.5, 0.5, n - 0.5, n - 0.5), fill=WHITE)
    return reduce(img, n, n)


def range_handle(start):
    """10 x 10: a handle of the time ruler's play range, in the range line's magenta. Its upright
    edge stands on the range end (left for the start, right for the end), its slope runs down
    into the range."""
    n = 10
    img, d = canvas(n, n)
    edge = 0 if start else n
    d.polygon([s(edge, 0), s(edge, n), s(n - edge, n)], fill=(255, 0, 204, 255))
    return reduce(img, n, n)


def warning_sign(w, h):
    img, d = canvas(w, h)
    d.polygon([(s(w / 2), s(0.6)), (s(w - 0.6), s(h - 0.6)), (s(0.6), s(h - 0.6))], fill=AMBER)
    cx = w / 2
    d.rounded_rectangle(s(cx - w * 0.07, h * 0.32, cx + w * 0.07, h * 0.68), radius=s(w * 0.05), fill=DARK)
    d.ellipse(s(cx - w * 0.075, h * 0.74, cx + w * 0.075, h * 0.74 + w * 0.15), fill=DARK)
    return reduce(img, w, h)


def lock(w, h):
    img, d = canvas(w, h)
    lw = px(w * 0.1)
    d.arc(s(w * 0.25, h * 0.06, w * 0.75, h * 0.62), 180, 360, fill=WHITE, width=lw)
    d.line(s(w * 0.25, h * 0.34, w * 0.25, h * 0.46), fill=WHITE, width=lw)
    d.line(s(w * 0.75 - 0.01, h * 0.34, w * 0.75 - 0.01, h * 0.46), fill=WHITE, width=lw)
    d.rounded_rectangle(s(w * 0.12, h * 0.44, w * 0.88, h * 0.94), radius=s(w * 0.1), outline=WHITE, width=lw)
    d.ellipse(s(w * 0.44, h * 0.6, w * 0.56, h * 0.72), fill=WHITE)
    return reduce(img, w, h)


def keep_size(w, h):
    """Four corner brackets round a square: the picture keeps its own size."""
    img, d = canvas(w, h)
    lw = px(w * 0.11)
    m, k = w * 0.08, w * 0.34
    for x, dx in ((m, 1), (w - m, -1)):
        for y, dy in ((m, 1), (h - m, -1)):
            d.line([s(x, y + dy * k), s(x, y), s(x + dx * k, y)], fill=WHITE, width=lw, joint="curve")
    d.rectangle(s(w * 0.36, h * 0.36, w * 0.64, h * 0.64), fill=WHITE)
    return reduce(img, w, h)


def fps(w, h):
    """A dial with its needle: a fixed frame rate."""
    img, d = canvas(w, h)
    lw = px(w * 0.09)
    d.arc(s(w * 0.06, h * 0.1, w * 0.94, h * 1.02), 160, 380, fill=WHITE, width=lw)
    cx, cy = w * 0.5, h * 0.58
    d.line([s(cx, cy), s(cx + w * 0.26, cy - h * 0.3)], fill=WHITE, width=lw)
    d.ellipse(s(cx - w * 0.09, cy - w * 0.09, cx + w * 0.09, cy + w * 0.09), fill=WHITE)
    for a in (200, 250, 290, 340):
        r1, r2 = w * 0.3, w * 0.38
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        d.line([s(cx + r1 * ca, cy + r1 * sa), s(cx + r2 * ca, cy + r2 * sa)], fill=WHITE, width=px(w * 0.06))
    return reduce(img, w, h)


def stabilize(w, h):
    """Cross hairs in a ring: a steadied picture."""
    img, d = canvas(w, h)
    lw = px(w * 0.09)
    d.ellipse(s(w * 0.18, h * 0.18, w * 0.82, h * 0.82), outline=WHITE, width=lw)
    for a, b in (((0.5, 0.02), (0.5, 0.34)), ((0.5, 0.66), (0.5, 0.98)),
                 ((0.02, 0.5), (0.34, 0.5)), ((0.66, 0.5), (0.98, 0.5))):
        d.line([s(a[0] * w, a[1] * h), s(b[0] * w, b[1] * h)], fill=WHITE, width=lw)
    return reduce(img, w, h)


def usb(w, h, frame=False):
    """The three-pronged plug mark."""
    img, d = canvas(w, h)
    lw = px(w * 0.07)
    cx = w * 0.5
    top, bottom = h * 0.12, h * 0.86
    d.line([s(cx, top + h * 0.08), s(cx, bottom)], fill=WHITE, width=lw)
    d.polygon([s(cx, top), s(cx - w * 0.1, top + h * 0.14), s(cx + w * 0.1, top + h * 0.14)], fill=WHITE)
    d.ellipse(s(cx - w * 0.1, bottom - w * 0.1, cx + w * 0.1, bottom + w * 0.1), fill=WHITE)
    d.line([s(cx, h * 0.66), s(cx - w * 0.24, h * 0.52), s(cx - w * 0.24, h * 0.38)], fill=WHITE, width=lw, joint="curve")
    d.ellipse(s(cx - w * 0.31, h * 0.3, cx - w * 0.17, h * 0.3 + w * 0.14), fill=WHITE)
    d.line([s(cx, h * 0.58), s(cx + w * 0.24, h * 0.44), s(cx + w * 0.24, h * 0.34)], fill=WHITE, width=lw, joint="curve")
    d.rectangle(s(cx + w * 0.17, h * 0.24, cx + w * 0.31, h * 0.24 + w * 0.14), fill=WHITE)
    if frame:
        d.rounded_rectangle(s(0.5, 0.5, w - 0.5, h - 0.5), radius=s(w * 0.18), outline=WHITE, width=px(w * 0.05))
    return reduce(img, w, h)


def remote(w, h, frame=False):
    """A hand-held controller with its aerial."""
    img, d = canvas(w, h)
    lw = px(w * 0.07)
    d.rounded_rectangle(s(w * 0.3, h * 0.3, w * 0.7, h * 0.9), radius=s(w * 0.08), outline=WHITE, width=lw)
    d.line([s(w * 0.6, h * 0.3), s(w * 0.6, h * 0.1)], fill=WHITE, width=lw)
    d.ellipse(s(w * 0.43, h * 0.42, w * 0.57, h * 0.56), fill=WHITE)
    d.rectangle(s(w * 0.42, h * 0.66, w * 0.58, h * 0.72), fill=WHITE)
    d.rectangle(s(w * 0.42, h * 0.76, w * 0.58, h * 0.82), fill=WHITE)
    if frame:
        d.rounded_rectangle(s(0.5, 0.5, w - 0.5, h - 0.5), radius=s(w * 0.18), outline=WHITE, width=px(w * 0.05))
    return reduce(img, w, h)


def waiting(w, h):
    """An hourglass."""
    img, d = canvas(w, h)
    lw = px(w * 0.08)
    x1, x2, y1, y2 = w * 0.24, w * 0.76, h * 0.1, h * 0.9
    d.line([s(x1 - w * 0.04, y1), s(x2 + w * 0.04, y1)], fill=WHITE, width=lw)
    d.line([s(x1 - w * 0.04, y2), s(x2 + w * 0.04, y2)], fill=WHITE, width=lw)
    d.line([s(x1, y1), s(x2, y2)], fill=WHITE, width=lw)
    d.line([s(x2, y1), s(x1, y2)], fill=WHITE, width=lw)
    d.line([s(x1, y1), s(x1, y1 + h * 0.06)], fill=WHITE, width=lw)
    d.line([s(x2, y1), s(x2, y1 + h * 0.06)], fill=WHITE, width=lw)
    d.polygon([s(w * 0.5, h * 0.56), s(w * 0.68, y2 - h * 0.04), s(w * 0.32, y2 - h * 0.04)], fill=WHITE)
    return reduce(img, w, h)


def not_in_range(w, h):
    """Radio waves crossed out."""
    img, d = canvas(w, h)
    lw = px(w * 0.07)
    cx, cy = w * 0.5, h * 0.72
    d.ellipse(s(cx - w * 0.07, cy - w * 0.07, cx + w * 0.07, cy + w * 0.07), fill=WHITE)
    for r in (0.22, 0.38):
        d.arc(s(cx - w * r, cy - w * r, cx + w * r, cy + w * r), 225, 315, fill=WHITE, width=lw)
    d.line([s(w * 0.14, h * 0.14), s(w * 0.86, h * 0.86)], fill=WHITE, width=lw)
    return reduce(img, w, h)


def battery(w, h):
    img, d = canvas(w, h)
    lw = px(h * 0.1)
    d.rounded_rectangle(s(w * 0.04, h * 0.18, w * 0.86, h * 0.82), radius=s(h * 0.12), outline=WHITE, width=lw)
    d.rectangle(s(w * 0.86, h * 0.36, w * 0.96, h * 0.64), fill=WHITE)
    d.rectangle(s(w * 0.14, h * 0.34, w * 0.56, h * 0.66), fill=WHITE)
    return reduce(img, w, h)


def signal(w, h):
    """Four rising bars."""
    img, d = canvas(w, h)
    bw = w * 0.16
    for i in range(4):
        x = w * 0.06 + i * w * 0.24
        top = h * (0.7 - i * 0.2)
        d.rounded_rectangle(s(x, top, x + bw, h * 0.94), radius=s(bw * 0.25), fill=WHITE)
    return reduce(img, w, h)


# File name and picture; sizes are twice the points they are drawn at, for high-density screens.
def ui_pictures():
    return {
        "circle.png": circle_png(),
        "alert.png": warning_sign(28, 26),
        "iconLockOutlined.png": lock(24, 24),
        "iconKeepOriginalSizeOutlined.png": keep_size(20, 20),
        "iconFpsOutlined.png": fps(26, 24),
        "iconStabilizeOutlined.png": stabilize(24, 24),
        "handleUsb.png": usb(32, 32),
        "handleRemote.png": remote(32, 32),
        "handleWaiting.png": waiting(32, 32),
        "handleWarning.png": warning_sign(32, 30),
        "handleNotInRange.png": not_in_range(32, 32),
        "filterUsb.png": usb(40, 40, frame=True),
        "filterRemote.png": remote(40, 40, frame=True),
        "serviceBattery.png": battery(40, 20),
        "iconSignal.png": signal(32, 32),
        "tri02.png": range_handle(True),
        "tri01.png": range_handle(False),
    }


def nope():
    """200 x 200: what an image element shows while its picture is missing: a crossed-out
    picture frame on a dark checkerboard, so nobody mistakes it for show content."""
    w = h = 200
    img = Image.new("RGB", (w * SS, h * SS))
    d = ImageDraw.Draw(img)
    cell = 25 * SS
    for y in range(0, h * SS, cell):
        for x in range(0, w * SS, cell):
            shade = 46 if (x // cell + y // cell) % 2 == 0 else 34
            d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(shade, shade, shade + 4))
    frame = [s(52), s(62), s(148), s(138)]
    d.rectangle(frame, outline=(200, 200, 204), width=s(5))
    d.polygon([(s(62), s(128)), (s(88), s(96)), (s(108), s(118)), (s(120), s(104)), (s(138), s(128))],
              fill=(120, 120, 126))
    d.ellipse([s(112), s(74), s(126), s(88)], fill=(120, 120, 126))
    d.line([s(40), s(40), s(160), s(160)], fill=(232, 64, 52), width=s(9))
    return img.resize((w, h), Image.LANCZOS)


def main():
    os.makedirs(ASSETS, exist_ok=True)
    splash().save(os.path.join(ASSETS, "splash.png"), optimize=True)
    ui_dir = os.path.join(ASSETS, "images", "ui")
    os.makedirs(ui_dir, exist_ok=True)
    for name, picture in ui_pictures().items():
        picture.save(os.path.join(ui_dir, name), optimize=True)
    controls.make(ui_dir)
    panels.make(ui_dir)
    devicepages.make(ui_dir)
    statusbar.make(ui_dir)
    mediatracks.make(ui_dir)
    timelinetools.make(ui_dir)
    previewtools.make(ui_dir)
    instructions.make(ui_dir, os.path.join(ASSETS, "images", "instructions"))
    cursors.make(os.path.join(ASSETS, "cursors"))
    library.make(os.path.join(ASSETS, "images", "library"))
    imagelibrary.make(ui_dir, ASSETS)
    nope().save(os.path.join(ASSETS, "images", "nope.png"), optimize=True)
    firmware.make(os.path.join(ASSETS, "firmware"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
