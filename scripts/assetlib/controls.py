"""Pictures of the check box, the text field's clear button, the on/off toggle switch and the
selectors' step buttons: white marks on a transparent ground that the widgets tint. Sizes are
twice the points they are drawn at."""
import math
import os

from .raster import Canvas, arc

WHITE = (1.0, 1.0, 1.0, 1.0)
SHADOW = (0.0, 0.0, 0.0, 0.35)

# The switch is drawn at 36 x 20 points.
SWITCH_W, SWITCH_H = 72, 40
KNOB_R = 15.0


def check_mark():
    """A tick filling most of the 14 x 14 point box."""
    c = Canvas(28, 28)
    c.stroke([(5.5, 14.5), (11.5, 20.5), (22.5, 7.5)], 3.6, WHITE)
    return c


def checked(on):
    """The check box's picture inside its 16 x 16 point box (drawn at 12 x 12): a frame, and
    the tick inside it when on."""
    c = Canvas(24, 24)
    frame = [(2.0, 2.0), (22.0, 2.0), (22.0, 22.0), (2.0, 22.0)]
    c.stroke(frame, 2.0, WHITE, closed=True)
    if on:
        c.stroke([(6.0, 12.5), (10.0, 16.5), (18.0, 7.5)], 3.0, WHITE)
    return c


def close_cross():
    """The clear button of a text field: a cross in a 10 x 10 point square."""
    c = Canvas(20, 20)
    c.stroke([(4.0, 4.0), (16.0, 16.0)], 2.4, WHITE)
    c.stroke([(16.0, 4.0), (4.0, 16.0)], 2.4, WHITE)
    return c


def pill(inset):
    r = SWITCH_H / 2.0 - inset
    left, right, cy = SWITCH_H / 2.0, SWITCH_W - SWITCH_H / 2.0, SWITCH_H / 2.0
    return (arc(right, cy, r, -math.pi / 2, math.pi / 2, 32) +
            arc(left, cy, r, math.pi / 2, 3 * math.pi / 2, 32))


def switch_ground():
    """The track; the widget tints it with its state colour."""
    c = Canvas(SWITCH_W, SWITCH_H)
    c.fill(pill(1.0), WHITE)
    return c


def switch_knob(on):
    """The knob at the right end when on, at the left end when off, with a soft shadow."""
    c = Canvas(SWITCH_W, SWITCH_H)
    cx = SWITCH_W - SWITCH_H / 2.0 if on else SWITCH_H / 2.0
    cy = SWITCH_H / 2.0
    c.fill(arc(cx, cy + 1.5, KNOB_R + 0.5, 0, 2 * math.pi, 48), SHADOW)
    c.fill(arc(cx, cy, KNOB_R, 0, 2 * math.pi, 48), WHITE)
    return c


def step_triangle():
    """A triangle pointing left, drawn 17.5 x 20 points in a 40-point step button (7/16 of the
    button's height wide, half of it high); a step up draws it mirrored."""
    c = Canvas(35, 40)
    c.fill([(2.0, 20.0), (33.0, 3.0), (33.0, 37.0)], WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "iconCheckbox.png": check_mark(),
        "bCheckedOn.png": checked(True),
        "bCheckedOff.png": checked(False),
        "bClose.png": close_cross(),
        "toggleSwitchBckg.png": switch_ground(),
        "toggleSwitchOn.png": switch_knob(True),
        "toggleSwitchOff.png": switch_knob(False),
        "bTriangle.png": step_triangle(),
    }
    for name, canvas in pictures.items():
        canvas.write_png(os.path.join(folder, name))
