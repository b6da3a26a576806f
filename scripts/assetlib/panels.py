"""Pictures of the element option panels: the crossfade panel's six toggles (three transition
types, the flip, two curve shapes), the open and closed lock of the repeats lock and the colour
swap button, and the image panel's reset button and its keep-size, warp-edit and aspect
toggles. White marks on a transparent ground, tinted by the toggles; drawn at 40 x 40 for
a 20 x 20 point toggle."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)
N = 40


def fade():
    """Crossfade: one ramp rising while the other falls."""
    c = Canvas(N, N)
    c.stroke([(5.0, 32.0), (35.0, 8.0)], 3.0, WHITE)
    c.stroke([(5.0, 8.0), (35.0, 32.0)], 3.0, WHITE)
    return c


def ramp():
    """Ramp: a hard edge sweeping across, a filled wedge."""
    c = Canvas(N, N)
    c.fill([(5.0, 33.0), (35.0, 7.0), (35.0, 33.0)], WHITE)
    return c


def arrow():
    """Arrow: the new picture pushes in as a chevron."""
    c = Canvas(N, N)
    c.stroke([(10.0, 7.0), (26.0, 20.0), (10.0, 33.0)], 4.0, WHITE)
    c.stroke([(20.0, 7.0), (36.0, 20.0), (20.0, 33.0)], 2.0, WHITE)
    return c


def flip():
    """Flip: two arrows pointing opposite ways."""
    c = Canvas(N, N)
    c.stroke([(6.0, 13.0), (32.0, 13.0)], 2.6, WHITE)
    c.fill([(34.0, 13.0), (27.0, 8.0), (27.0, 18.0)], WHITE)
    c.stroke([(8.0, 27.0), (34.0, 27.0)], 2.6, WHITE)
    c.fill([(6.0, 27.0), (13.0, 22.0), (13.0, 32.0)], WHITE)
    return c


def sine():
    """Sine: the smooth S of an eased curve."""
    c = Canvas(N, N)
    pts = [(5.0 + 30.0 * t / 24.0, 32.0 - 24.0 * (0.5 - 0.5 * math.cos(math.pi * t / 24.0))) for t in range(25)]
    c.stroke(pts, 3.0, WHITE)
    return c


def exponential():
    """Exp: a curve that starts flat and shoots up."""
    c = Canvas(N, N)
    pts = [(5.0 + 30.0 * t / 24.0, 32.0 - 24.0 * (math.exp(3.0 * t / 24.0) - 1.0) / (math.exp(3.0) - 1.0))
           for t in range(25)]
    c.stroke(pts, 3.0, WHITE)
    return c


def lock(closed):
    """A padlock; open, the shackle is lifted off its right post."""
    c = Canvas(N, N)
    lift = 0.0 if closed else 5.0
    shackle = arc(20.0, 15.0 - lift, 8.0, math.pi, 2 * math.pi, 16)
    c.stroke([(12.0, 19.0 - lift)] + shackle + ([(28.0, 19.0)] if closed else [(28.0, 13.0 - lift)]), 3.0, WHITE)
    c.fill([(9.0, 19.0), (31.0, 19.0), (31.0, 35.0), (9.0, 35.0)], WHITE)
    return c


def swap():
    """Two bent arrows chasing each other: exchange the two colours."""
    c = Canvas(N, N)
    c.stroke([(8.0, 16.0), (8.0, 10.0), (30.0, 10.0)], 3.0, WHITE)
    c.fill([(35.0, 10.0), (28.0, 4.0), (28.0, 16.0)], WHITE)
    c.stroke([(32.0, 24.0), (32.0, 30.0), (10.0, 30.0)], 3.0, WHITE)
    c.fill([(5.0, 30.0), (12.0, 24.0), (12.0, 36.0)], WHITE)
    return c


def reset():
    """A circular arrow: put the section back to its defaults."""
    c = Canvas(N, N)
    c.stroke(arc(20.0, 20.0, 12.0, -0.35 * math.pi, 1.35 * math.pi, 28), 3.4, WHITE)
    end = (20.0 + 12.0 * math.cos(-0.35 * math.pi), 20.0 + 12.0 * math.sin(-0.35 * math.pi))
    c.fill([(end[0] + 6.0, end[1] - 1.0), (end[0] - 5.0, end[1] - 5.0), (end[0] - 1.0, end[1] + 6.0)], WHITE)
    return c


def keep_original_size():
    """A pixel grid in a frame: one picture row per LED, nothing scaled."""
    c = Canvas(N, N)
    c.stroke([(6.0, 6.0), (34.0, 6.0), (34.0, 34.0), (6.0, 34.0)], 2.6, WHITE, closed=True)
    for i in range(3):
        for j in range(3):
            x, y = 11.0 + i * 7.0, 11.0 + j * 7.0
            c.fill([(x, y), (x + 4.0, y), (x + 4.0, y + 4.0), (x, y + 4.0)], WHITE)
    return c


def edit_warp():
    """A bent grid line with handles at its ends and top: shape the warp on the preview."""
    c = Canvas(N, N)
    c.stroke(arc(20.0, 34.0, 16.0, 1.15 * math.pi, 1.85 * math.pi, 20), 2.6, WHITE)
    c.stroke(arc(20.0, 40.0, 11.0, 1.2 * math.pi, 1.8 * math.pi, 16), 2.0, WHITE)
    ends = [(20.0 + 16.0 * math.cos(a * math.pi), 34.0 + 16.0 * math.sin(a * math.pi)) for a in (1.15, 1.5, 1.85)]
    for x, y in ends:
        c.fill([(x - 3.5, y - 3.5), (x + 3.5, y - 3.5), (x + 3.5, y + 3.5), (x - 3.5, y + 3.5)], WHITE)
    return c


def aspect_ratio():
    """A frame with arrows on its diagonal: width and height scale together."""
    c = Canvas(N, N)
    c.stroke([(5.0, 9.0), (35.0, 9.0), (35.0, 31.0), (5.0, 31.0)], 2.4, WHITE, closed=True)
    c.stroke([(12.0, 26.0), (28.0, 14.0)], 2.4, WHITE)
    c.fill([(30.0, 12.0), (22.0, 13.0), (27.0, 19.0)], WHITE)
    c.fill([(10.0, 28.0), (18.0, 27.0), (13.0, 21.0)], WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "iconTransFade.png": fade(),
        "iconTransRamp.png": ramp(),
        "iconTransArrow.png": arrow(),
        "iconTransFlip.png": flip(),
        "iconTransSine.png": sine(),
        "iconTransLog.png": exponential(),
        "iconLockUnlocked.png": lock(False),
        "iconLockLocked.png": lock(True),
        "bSwapCols.png": swap(),
        "bReset.png": reset(),
        "iconKeepOriginalSize.png": keep_original_size(),
        "iconEditWarp.png": edit_warp(),
        "iconAspectRatio.png": aspect_ratio(),
    }
    for name, canvas in pictures.items():
        canvas.write_png(os.path.join(folder, name))
