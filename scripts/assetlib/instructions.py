"""The accordion's open and close marks, and the numbered instruction pictures of the firmware
and pairing screens: simple line drawings of the remote, the props, cables and states, grey
and white on a transparent ground. Each picture is drawn at the size its page shows it, so it is
never stretched: the drawing is laid out on a 96 x 72 grid and scaled to fit, centred."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)
GREY = (0.55, 0.55, 0.58, 1.0)
DARK = (0.25, 0.25, 0.27, 1.0)
GREEN = (0.25, 0.8, 0.35, 1.0)
RED = (0.9, 0.27, 0.22, 1.0)
BLUE = (0.0, 0.48, 0.8, 1.0)

W, H = 96, 72


def accordion_mark(opened):
    """A 12 x 12 point triangle (drawn at 24 x 24): pointing right while closed (click to open),
    down while open (click to close)."""
    c = Canvas(24, 24)
    if opened:
        c.fill([(5.0, 8.0), (19.0, 8.0), (12.0, 17.0)], WHITE)
    else:
        c.fill([(8.0, 5.0), (17.0, 12.0), (8.0, 19.0)], WHITE)
    return c


def rect(x1, y1, x2, y2):
    return [(x1, y1), (x2, y1), (x2, y2), (x1, y2)]


def circle(cx, cy, r, steps=32):
    return arc(cx, cy, r, 0, 2 * math.pi, steps)[:-1]


def remote(c, x, y, scale=1.0, buttons=3):
    w, h = 22 * scale, 40 * scale
    c.outlined(rect(x, y, x + w, y + h), DARK, GREY, 1.5)
    for i in range(buttons):
        c.fill(circle(x + w / 2, y + 9 * scale + i * 10 * scale, 3 * scale), WHITE)


def prop(c, x, y, lit=None):
    """A pixel prop seen from the side: a handle and a lit head."""
    c.outlined(rect(x, y + 14, x + 8, y + 48), DARK, GREY, 1.5)
    c.outlined(rect(x - 2, y, x + 10, y + 14), lit or DARK, GREY, 1.5)


def cube(c, x, y):
    c.outlined([(x, y + 8), (x + 16, y), (x + 32, y + 8), (x + 32, y + 28), (x + 16, y + 36), (x, y + 28)], DARK,
               GREY, 1.5)
    c.stroke([(x, y + 8), (x + 16, y + 16), (x + 32, y + 8)], 1.5, GREY)
    c.stroke([(x + 16, y + 16), (x + 16, y + 36)], 1.5, GREY)


def power(c, cx, cy, r=9):
    c.stroke(arc(cx, cy, r, -math.pi / 2 + 0.6, 3 * math.pi / 2 - 0.6, 24), 2.2, WHITE)
    c.stroke([(cx, cy - r - 2), (cx, cy)], 2.2, WHITE)


def cable(c, x1, y1, x2, y2):
    c.stroke([(x1, y1), ((x1 + x2) / 2, y1), ((x1 + x2) / 2, y2), (x2, y2)], 2.0, WHITE)
    c.fill(rect(x2 - 3, y2 - 4, x2 + 5, y2 + 4), GREY)


def computer(c, x, y):
    """A laptop: a screen over a flat base."""
    c.outlined(rect(x + 4, y, x + 36, y + 22), DARK, GREY, 1.5)
    c.fill([(x, y + 24), (x + 40, y + 24), (x + 37, y + 28), (x + 3, y + 28)], GREY)


def arrow(c, x1, y, x2):
    c.stroke([(x1, y), (x2, y)], 2.4, WHITE)
    d = 6 if x2 > x1 else -6
    c.fill([(x2 + d, y), (x2, y - 5), (x2, y + 5)], WHITE)


def waves(c, cx, cy):
    for r in (8, 14, 20):
        c.stroke(arc(cx, cy, r, -0.7, 0.7, 12), 1.8, WHITE)


def tick(c):
    c.fill(circle(W / 2, H / 2, 28), GREEN)
    c.stroke([(W / 2 - 13, H / 2), (W / 2 - 3, H / 2 + 10), (W / 2 + 14, H / 2 - 10)], 5.0, WHITE)


def cross(c):
    c.fill(circle(W / 2, H / 2, 28), RED)
    c.stroke([(W / 2 - 11, H / 2 - 11), (W / 2 + 11, H / 2 + 11)], 5.0, WHITE)
    c.stroke([(W / 2 + 11, H / 2 - 11), (W / 2 - 11, H / 2 + 11)], 5.0, WHITE)


# The size each page shows a picture at (points); the file has exactly these pixels.
SIZES = [
    (233, 229), (322, 188), (51, 50), (51, 50), (266, 136), (212, 122), (230, 190), (454, 154),
    (518, 115), (294, 124), (518, 115), (308, 178), (308, 178), (127, 182), (216, 80), (170, 125),
    (187, 99), (97, 111), (181, 107), (336, 111), (38, 38),
]


class Fitted:
    """Draws grid coordinates onto a canvas of another size: one uniform scale, centred."""

    def __init__(self, width, height, grid=(W, H)):
        self.canvas = Canvas(width, height)
        self.scale = min(width / grid[0], height / grid[1])
        self.dx = (width - grid[0] * self.scale) / 2
        self.dy = (height - grid[1] * self.scale) / 2

    def _map(self, points):
        return [(self.dx + x * self.scale, self.dy + y * self.scale) for x, y in points]

    def fill(self, polygon, color):
        self.canvas.fill(self._map(polygon), color)

    def stroke(self, points, width, color, closed=False):
        self.canvas.stroke(self._map(points), max(1.0, width * self.scale), color, closed)

    def outlined(self, polygon, fill_color, line_color, width=1.0):
        self.canvas.outlined(self._map(polygon), fill_color, line_color, max(1.0, width * self.scale))


def picture(number):
    if number == 13:
        # Tall: the remote above, its cable running down into the computer.
        c = Fitted(*SIZES[number], grid=(64, 92))
        remote(c, 21, 4)
        c.stroke([(32, 44), (32, 56), (32, 62)], 2.0, WHITE)
        c.fill(rect(29, 58, 35, 64), GREY)
        computer(c, 12, 62)
        return c.canvas
    c = Fitted(*SIZES[number])
    if number == 0:
        remote(c, 37, 16)
    elif number == 1:
        remote(c, 32, 8, 1.4, 4)
    elif number == 2:
        tick(c)
    elif number == 3:
        cross(c)
    elif number == 4:
        remote(c, 14, 16)
        arrow(c, 42, 36, 50)
        computer(c, 56, 22)
    elif number == 5:
        remote(c, 20, 16)
        power(c, 66, 38)
    elif number == 6:
        prop(c, 24, 12)
        power(c, 66, 38)
    elif number == 7:
        prop(c, 12, 12)
        arrow(c, 64, 36, 30)
        remote(c, 66, 16)
    elif number == 8:
        prop(c, 24, 12, BLUE)
        c.stroke([(52, 30), (60, 38), (76, 22)], 4.0, GREEN)
    elif number == 9:
        prop(c, 24, 12)
        power(c, 66, 38)
        c.fill(circle(66, 62, 3), GREEN)
    elif number == 10:
        prop(c, 24, 12, BLUE)
        c.stroke([(52, 30), (60, 38), (76, 22)], 4.0, GREEN)
        c.fill(circle(28, 62, 3), GREEN)
    elif number == 11:
        prop(c, 24, 12, RED)
        c.fill(rect(50, 30, 80, 42), DARK)
        c.stroke(rect(50, 30, 80, 42), 1.5, GREY, closed=True)
    elif number == 12:
        cube(c, 20, 18)
        c.fill(circle(36, 34, 4), RED)
        c.fill(rect(62, 30, 84, 42), DARK)
    elif number == 13:
        remote(c, 14, 16)
        cable(c, 36, 50, 80, 36)
    elif number == 14:
        prop(c, 20, 12)
        cable(c, 28, 56, 50, 40)
        computer(c, 54, 24)
    elif number == 15:
        remote(c, 10, 16)
        waves(c, 48, 36)
        prop(c, 74, 12)
    elif number == 16:
        remote(c, 20, 16)
        c.fill(circle(31, 25, 4.5), BLUE)
        waves(c, 60, 36)
    elif number == 17:
        prop(c, 40, 12, GREEN)
        for a in range(8):
            ang = a * math.pi / 4
            c.stroke([(44 + 12 * math.cos(ang), 19 + 12 * math.sin(ang)),
                      (44 + 17 * math.cos(ang), 19 + 17 * math.sin(ang))], 1.6, GREEN)
    elif number == 18:
        c.stroke(arc(W / 2, H / 2, 22, -math.pi * 0.9, math.pi * 0.6, 32), 4.0, WHITE)
        c.fill([(W / 2 + 22 * math.cos(math.pi * 0.6) - 7, H / 2 + 22 * math.sin(math.pi * 0.6) - 2),
                (W / 2 + 22 * math.cos(math.pi * 0.6) + 7, H / 2 + 22 * math.sin(math.pi * 0.6) + 2),
                (W / 2 + 22 * math.cos(math.pi * 0.6) - 2, H / 2 + 22 * math.sin(math.pi * 0.6) + 9)], WHITE)
    elif number == 19:
        remote(c, 16, 16)
        prop(c, 52, 12, BLUE)
        prop(c, 70, 12, GREEN)
    elif number == 20:
        c.stroke(arc(W / 2, H / 2, 24, 0, 2 * math.pi, 48), 5.0, DARK)
        c.stroke(arc(W / 2, H / 2, 24, -math.pi / 2, math.pi * 0.9, 36), 5.0, BLUE)
    return c.canvas


NAMES = [
    "ufwimgRemote.png", "ufwimgRemotePro.png", "ufwimgSuccess.png", "ufwimgFailed.png",
    "ufwimgRemoteConnect.png", "ufwimgRemoteTurnOn.png", "ufwimgUnitTurnOn.png",
    "ufwimgUnitMoveCloser.png", "ufwimgUnitAfterTamrel.png", "ufwimgZpoiTurnOn.png",
    "ufwimgZpoiAfterTamrel.png", "ufwimgZpoiBootmode.png", "ufwimgCubeBootmode.png",
    "ufwimgCnnctRemote.png", "ufwimgCnnctZpoi.png", "ufwimgPair.png", "ufwimgStartPair.png",
    "ufwimgBlinkingGreen.png", "ufwimgUpdateAgain.png", "ufwimgIntro.png", "ufwimgProgressIcon.png",
]


def make(ui_folder, instructions_folder):
    os.makedirs(ui_folder, exist_ok=True)
    os.makedirs(instructions_folder, exist_ok=True)
    accordion_mark(False).write_png(os.path.join(ui_folder, "bAccordionOpen.png"))
    accordion_mark(True).write_png(os.path.join(ui_folder, "bAccordionClose.png"))
    for number, name in enumerate(NAMES):
        picture(number).write_png(os.path.join(instructions_folder, name))
