"""Pictures of the timeline toolbar: play, pause, stop, undo, redo, zoom out and in (drawn at
20 x 20 points less their padding) and the brightness sun of the brightness selector. White on a
transparent ground; the buttons tint them. Sizes are twice the points they are drawn at."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)


def play():
    c = Canvas(32, 32)
    c.fill([(9.0, 5.0), (27.0, 16.0), (9.0, 27.0)], WHITE)
    return c


def pause():
    c = Canvas(32, 32)
    c.fill([(8.0, 6.0), (13.0, 6.0), (13.0, 26.0), (8.0, 26.0)], WHITE)
    c.fill([(19.0, 6.0), (24.0, 6.0), (24.0, 26.0), (19.0, 26.0)], WHITE)
    return c


def stop():
    c = Canvas(32, 32)
    c.fill([(7.0, 7.0), (25.0, 7.0), (25.0, 25.0), (7.0, 25.0)], WHITE)
    return c


def turn(mirrored):
    """A three-quarter arc with an arrow head at its start: undo, or redo when mirrored."""
    c = Canvas(28, 28)
    points = arc(14.0, 15.0, 8.0, math.pi * 1.05, math.pi * 2.6, 28)
    head = [(2.5, 9.0), (11.0, 8.0), (6.0, 16.0)]
    if mirrored:
        points = [(28.0 - x, y) for x, y in points]
        head = [(28.0 - x, y) for x, y in head]
    c.stroke(points, 2.6, WHITE)
    c.fill(head, WHITE)
    return c


def minus():
    c = Canvas(28, 28)
    c.stroke([(6.0, 14.0), (22.0, 14.0)], 3.0, WHITE)
    return c


def plus():
    c = Canvas(28, 28)
    c.stroke([(6.0, 14.0), (22.0, 14.0)], 3.0, WHITE)
    c.stroke([(14.0, 6.0), (14.0, 22.0)], 3.0, WHITE)
    return c


def sun():
    """A disc with eight short rays."""
    c = Canvas(32, 32)
    c.fill(arc(16.0, 16.0, 6.0, 0.0, 2 * math.pi, 28), WHITE)
    for i in range(8):
        a = i * math.pi / 4
        c.stroke([(16.0 + 9.5 * math.cos(a), 16.0 + 9.5 * math.sin(a)),
                  (16.0 + 13.5 * math.cos(a), 16.0 + 13.5 * math.sin(a))], 2.4, WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "bPlay.png": play(),
        "bPause.png": pause(),
        "bStop.png": stop(),
        "bUndo.png": turn(False),
        "bRedo.png": turn(True),
        "bMinus.png": minus(),
        "bPlus.png": plus(),
        "iconBrightness.png": sun(),
    }
    for name, picture in pictures.items():
        picture.write_png(os.path.join(folder, name))
