"""Pictures of the device configurator and the service dialog: the LED chip that marks where an
output's first segment starts ("rqChip.png", in its own colours), the brightness warning sign
("warning.png") and the firmware update icon ("bUpdate.png"), both white marks on a transparent
ground that the buttons tint. Each is drawn at 36 x 36 for an 18 x 18 point square."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)
N = 36


def circle(cx, cy, r, steps=32):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def chip():
    """A square LED package seen from above: pale body, dark window, the three dies in red,
    green and blue, and the solder pads on two sides."""
    c = Canvas(N, N)
    pad = (0.78, 0.78, 0.80, 1.0)
    for y in (8.0, 16.0, 24.0):
        c.fill([(2.0, y), (6.0, y), (6.0, y + 4.0), (2.0, y + 4.0)], pad)
        c.fill([(30.0, y), (34.0, y), (34.0, y + 4.0), (30.0, y + 4.0)], pad)
    c.fill([(5.0, 4.0), (31.0, 4.0), (31.0, 32.0), (5.0, 32.0)], (0.93, 0.93, 0.90, 1.0))
    c.fill(circle(18.0, 18.0, 10.5), (0.16, 0.16, 0.18, 1.0))
    c.fill(circle(18.0, 18.0, 9.0), (0.98, 0.96, 0.86, 1.0))
    for (dx, dy), color in zip([(-4.0, 2.5), (0.0, -4.0), (4.0, 2.5)],
                               [(0.95, 0.12, 0.12, 1.0), (0.12, 0.80, 0.20, 1.0), (0.15, 0.35, 0.98, 1.0)]):
        x, y = 18.0 + dx, 18.0 + dy
        c.fill([(x - 2.0, y - 2.0), (x + 2.0, y - 2.0), (x + 2.0, y + 2.0), (x - 2.0, y + 2.0)], color)
    return c


def warning():
    """A triangle outline with an exclamation mark."""
    c = Canvas(N, N)
    c.stroke([(18.0, 4.0), (33.0, 31.0), (3.0, 31.0)], 3.0, WHITE, closed=True)
    c.fill([(16.4, 12.0), (19.6, 12.0), (19.0, 23.0), (17.0, 23.0)], WHITE)
    c.fill(circle(18.0, 26.8, 1.9, 16), WHITE)
    return c


def update():
    """An arrow rising out of a circular arrow: put newer firmware on the device."""
    c = Canvas(N, N)
    c.stroke(arc(18.0, 19.0, 13.0, -0.30 * math.pi, 1.30 * math.pi, 30), 2.6, WHITE)
    end = (18.0 + 13.0 * math.cos(-0.30 * math.pi), 19.0 + 13.0 * math.sin(-0.30 * math.pi))
    c.fill([(end[0] + 5.5, end[1] - 1.5), (end[0] - 4.5, end[1] - 4.5), (end[0] - 0.5, end[1] + 5.5)], WHITE)
    c.stroke([(18.0, 27.0), (18.0, 12.0)], 3.0, WHITE)
    c.fill([(18.0, 8.0), (24.0, 15.0), (12.0, 15.0)], WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, canvas in {"rqChip.png": chip(), "warning.png": warning(), "bUpdate.png": update()}.items():
        canvas.write_png(os.path.join(folder, name))
