"""Pictures of the status bar: the music and video mute toggles (drawn at 20 x 20 points) and
the funnel of the view drop-down. White on a transparent ground; the bar tints them. Sizes are
twice the points they are drawn at."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)


def note():
    """A quaver: an oval head, a stem and a flag."""
    c = Canvas(40, 40)
    c.fill(transform_ellipse(16.0, 28.0, 6.5, 4.8, -0.45), WHITE)
    c.stroke([(21.5, 27.0), (21.5, 8.0)], 2.6, WHITE)
    c.stroke([(21.5, 8.5), (27.0, 12.0), (29.0, 17.5)], 2.6, WHITE)
    return c


def transform_ellipse(cx, cy, rx, ry, angle, steps=32):
    points = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        points.append((cx + x * math.cos(angle) - y * math.sin(angle),
                       cy + x * math.sin(angle) + y * math.cos(angle)))
    return points


def camera():
    """A film camera's body with the lens cone on its right."""
    c = Canvas(40, 40)
    c.fill([(6.0, 13.0), (25.0, 13.0), (25.0, 27.0), (6.0, 27.0)], WHITE)
    c.fill([(25.0, 20.0), (34.0, 14.0), (34.0, 26.0)], WHITE)
    c.fill(arc(11.0, 9.5, 3.5, 0, 2 * math.pi, 24), WHITE)
    c.fill(arc(20.0, 9.5, 3.5, 0, 2 * math.pi, 24), WHITE)
    return c


def funnel():
    """The view filter: a funnel narrowing into a short spout."""
    c = Canvas(28, 28)
    c.fill([(3.0, 5.0), (25.0, 5.0), (16.5, 15.0), (16.5, 23.5), (11.5, 20.5), (11.5, 15.0)], WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "bToggleAudio.png": note(),
        "bToggleVideo.png": camera(),
        "bFilter.png": funnel(),
    }
    for name, picture in pictures.items():
        picture.write_png(os.path.join(folder, name))
