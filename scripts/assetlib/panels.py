"""Pictures of the element option panels: the crossfade panel's six toggles (three transition
types, the flip, two curve shapes), the open and closed lock of the repeats lock and the colour
swap button. White marks on a transparent ground, tinted by the toggles; drawn at 40 x 40 for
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
    }
    for name, canvas in pictures.items():
        canvas.write_png(os.path.join(folder, name))
