"""Pictures of the media track rows: the load button of the music row (31 x 30 points), white on
a transparent ground; the row tints it with its waveform colour."""
import math
import os

from .raster import Canvas

WHITE = (1.0, 1.0, 1.0, 1.0)


def oval(cx, cy, rx, ry, angle, steps=32):
    points = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        points.append((cx + x * math.cos(angle) - y * math.sin(angle),
                       cy + x * math.sin(angle) + y * math.cos(angle)))
    return points


def load_music():
    """A rounded frame holding a quaver, with a plus in the upper right corner."""
    c = Canvas(31, 30)
    c.stroke([(2.0, 4.0), (18.0, 4.0)], 1.5, WHITE)
    c.stroke([(2.0, 4.0), (2.0, 28.0), (29.0, 28.0), (29.0, 14.0)], 1.5, WHITE)
    c.fill(oval(11.5, 22.0, 4.2, 3.0, -0.45), WHITE)
    c.stroke([(15.0, 21.5), (15.0, 9.0)], 1.8, WHITE)
    c.stroke([(15.0, 9.5), (19.0, 12.0), (20.5, 16.0)], 1.8, WHITE)
    c.stroke([(25.0, 1.5), (25.0, 9.5)], 2.0, WHITE)
    c.stroke([(21.0, 5.5), (29.0, 5.5)], 2.0, WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    load_music().write_png(os.path.join(folder, "bLoadMusic.png"))
