"""The 13 mouse cursor pictures. Each is drawn at the size of the rectangle in which the
application draws it; the mouse position (hot spot) sits at minus that rectangle's corner."""
import math
import os

from .raster import Canvas, arc, transform

WHITE = (1.0, 1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0, 1.0)
ORANGE = (0.96, 0.55, 0.16, 1.0)
BLUE = (0.25, 0.55, 0.95, 1.0)
YELLOW = (1.0, 0.86, 0.2, 1.0)
DARK = (0.2, 0.2, 0.22, 1.0)
TRACK = (0.42, 0.5, 0.62, 1.0)


def double_arrow(length, head_len=5.0, head_half=4.5, shaft_half=1.6):
    """A two-headed arrow along x, centred on the origin."""
    h = length / 2.0
    return [(-h, 0), (-h + head_len, -head_half), (-h + head_len, -shaft_half), (h - head_len, -shaft_half),
            (h - head_len, -head_half), (h, 0), (h - head_len, head_half), (h - head_len, shaft_half),
            (-h + head_len, shaft_half), (-h + head_len, head_half)]


def arrow_cursor(c, angle, centre, length, **kw):
    c.outlined(transform(double_arrow(length, **kw), angle, offset=centre), WHITE, BLACK, 1.1)


def pointer(c):
    """A small arrow pointer with its tip at the top-left corner."""
    shape = [(0.6, 0.6), (0.6, 10.0), (3.0, 7.8), (4.8, 11.4), (6.5, 10.6), (4.8, 7.1), (8.0, 7.1)]
    c.outlined(shape, WHITE, BLACK, 1.0)


def swatch_box():
    return [(9.5, 5.5), (18.4, 5.5), (18.4, 14.4), (9.5, 14.4)]


def c_hori():
    c = Canvas(20, 14)
    arrow_cursor(c, 0.0, (10, 7), 18.6)
    return c


def c_verti():
    c = Canvas(13, 19)
    arrow_cursor(c, math.pi / 2, (6.5, 9.5), 17.6, head_half=4.6)
    return c


def c_diagonal():
    c = Canvas(20, 20)
    arrow_cursor(c, math.pi / 4, (10, 10), 25.0)
    return c


def c_text():
    c = Canvas(9, 18)
    beam = [[(1.5, 1.5), (3.5, 1.5), (4.5, 2.5), (5.5, 1.5), (7.5, 1.5)],
            [(4.5, 2.5), (4.5, 15.5)],
            [(1.5, 16.5), (3.5, 16.5), (4.5, 15.5), (5.5, 16.5), (7.5, 16.5)]]
    for line in beam:
        c.stroke(line, 3.0, BLACK)
    for line in beam:
        c.stroke(line, 1.2, WHITE)
    return c


def track_bar(c, x1, x2):
    c.outlined([(x1, 6.5), (x2, 6.5), (x2, 13.5), (x1, 13.5)], TRACK, BLACK, 1.0)
    for y in (8.5, 10.0, 11.5):
        c.stroke([(x1 + 2.0, y), (x2 - 2.0, y)], 0.7, WHITE)


def c_drag_track(duplicate):
    c = Canvas(32, 20)
    arrow_cursor(c, math.pi / 2, (10, 10), 18.6, head_half=4.6)
    if duplicate:
        track_bar(c, 15.5, 23.5)
        plus = [(26.0, 10.0), (31.0, 10.0)], [(28.5, 7.5), (28.5, 12.5)]
        for line in plus:
            c.stroke(line, 3.4, BLACK)
        for line in plus:
            c.stroke(line, 1.4, WHITE)
    else:
        track_bar(c, 15.5, 31.0)
    return c


def c_conv_solid():
    c = Canvas(19, 15)
    c.outlined(swatch_box(), ORANGE, BLACK, 1.0)
    pointer(c)
    return c


def c_conv_gradient():
    c = Canvas(19, 15)
    steps = 9
    x1, x2 = 9.5, 18.4
    for i in range(steps):
        t = i / (steps - 1)
        col = tuple(ORANGE[k] * (1 - t) + BLUE[k] * t for k in range(3)) + (1.0,)
        a = x1 + (x2 - x1) * i / steps
        b = x1 + (x2 - x1) * (i + 1) / steps
        c.fill([(a, 5.5), (b + 0.05, 5.5), (b + 0.05, 14.4), (a, 14.4)], col)
    c.stroke(swatch_box(), 1.0, BLACK, closed=True)
    pointer(c)
    return c


def c_conv_flash():
    c = Canvas(19, 15)
    c.outlined(swatch_box(), DARK, BLACK, 1.0)
    bolt = [(15.2, 6.2), (11.2, 10.4), (13.6, 10.4), (12.4, 13.8), (16.6, 9.2), (14.2, 9.2)]
    c.fill(bolt, YELLOW)
    pointer(c)
    return c


def crossfade_box(c, x1, y1, x2, y2):
    c.outlined([(x1, y1), (x2, y1), (x2, y2), (x1, y2)], DARK, BLACK, 1.0)
    c.fill([(x1 + 0.5, y2 - 0.5), (x2 - 0.5, y1 + 0.5), (x2 - 0.5, y2 - 0.5)], BLUE)
    c.stroke([(x1 + 0.5, y1 + 0.5), (x2 - 0.5, y2 - 0.5)], 1.2, ORANGE)
    c.stroke([(x1 + 0.5, y2 - 0.5), (x2 - 0.5, y1 + 0.5)], 1.2, WHITE)


def c_conv_crossfade():
    c = Canvas(19, 15)
    crossfade_box(c, 9.5, 5.5, 18.4, 14.4)
    pointer(c)
    return c


def c_drag_crossfade():
    c = Canvas(34, 22)
    crossfade_box(c, 19.5, 9.5, 33.4, 21.4)
    arrow_cursor(c, 0.0, (10, 7), 18.6)
    return c


def c_hand():
    c = Canvas(17, 20)
    fingers = [[(4.2, 10.0), (4.2, 4.6)], [(7.1, 9.5), (7.1, 2.2)], [(10.0, 9.5), (10.0, 2.6)],
               [(12.9, 10.0), (12.9, 4.8)], [(3.6, 13.5), (1.8, 9.4)]]
    palm = [(2.6, 10.5), (14.6, 10.5), (14.6, 14.5), (12.6, 18.8), (5.0, 18.8), (2.6, 15.0)]
    for f in fingers:
        c.stroke(f, 4.0, BLACK)
    c.fill(palm, BLACK)
    c.stroke(palm, 2.0, BLACK, closed=True)
    for f in fingers:
        c.stroke(f, 2.1, WHITE)
    c.fill(palm, WHITE)
    for x in (7.1, 10.0):
        c.stroke([(x, 11.2), (x, 13.4)], 0.6, (0.55, 0.55, 0.55, 1.0))
    return c


def c_rotation():
    c = Canvas(22, 22)
    start, end = math.radians(-40), math.radians(235)
    ring = arc(11, 11, 7.2, start, end, 40)
    c.stroke(ring, 4.0, BLACK)
    c.stroke(ring, 2.0, WHITE)
    # Head at the start of the ring, pointing along the turn.
    tip_angle = start - math.radians(22)
    tip = (11 + 7.2 * math.cos(tip_angle), 11 + 7.2 * math.sin(tip_angle))
    base = (11 + 7.2 * math.cos(start + math.radians(8)), 11 + 7.2 * math.sin(start + math.radians(8)))
    nx, ny = math.cos(start), math.sin(start)
    head = [tip, (base[0] + nx * 4.0, base[1] + ny * 4.0), (base[0] - nx * 4.0, base[1] - ny * 4.0)]
    c.outlined(head, WHITE, BLACK, 1.0)
    c.outlined(arc(11, 11, 1.3, 0, 2 * math.pi, 12)[:-1], WHITE, BLACK, 0.8)
    return c


# In type order: the application loads them as cursor types 0 to 12.
CURSORS = [
    ("cHori.png", c_hori),
    ("cVerti.png", c_verti),
    ("cDiagonalA.png", c_diagonal),
    ("cText.png", c_text),
    ("cDragTrack.png", lambda: c_drag_track(False)),
    ("cDragTrackDup.png", lambda: c_drag_track(True)),
    ("cConvSolid.png", c_conv_solid),
    ("cConvGradient.png", c_conv_gradient),
    ("cConvFlash.png", c_conv_flash),
    ("cConvCrossfade.png", c_conv_crossfade),
    ("cDragCrossfade.png", c_drag_crossfade),
    ("cHand.png", c_hand),
    ("cRotation.png", c_rotation),
]


def make(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in CURSORS:
        draw().write_png(os.path.join(out_dir, name))
