"""Pictures of the preview panel's own buttons: fit to screen (four corner arrows pointing out)
and load video (a film frame with a plus). White on a transparent ground; the buttons tint them.
Sizes are twice the points they are drawn at, less the padding."""
import os

from .raster import Canvas

WHITE = (1.0, 1.0, 1.0, 1.0)


def fit_to_screen():
    c = Canvas(28, 28)
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx = 14.0 - sx * 10.0
        cy = 14.0 - sy * 10.0
        c.stroke([(cx, cy + sy * 7.0), (cx, cy), (cx + sx * 7.0, cy)], 2.6, WHITE)
        c.stroke([(cx, cy), (cx + sx * 6.0, cy + sy * 6.0)], 2.2, WHITE)
    c.outlined([(10.0, 10.0), (18.0, 10.0), (18.0, 18.0), (10.0, 18.0)], (0.0, 0.0, 0.0, 0.0), WHITE, 2.0)
    return c


def load_video():
    c = Canvas(62, 60)
    frame = [(6.0, 12.0), (46.0, 12.0), (46.0, 48.0), (6.0, 48.0)]
    c.outlined(frame, (0.0, 0.0, 0.0, 0.0), WHITE, 3.0)
    for x in (10.0, 18.0, 26.0, 34.0):
        c.fill([(x, 15.0), (x + 4.0, 15.0), (x + 4.0, 19.0), (x, 19.0)], WHITE)
        c.fill([(x, 41.0), (x + 4.0, 41.0), (x + 4.0, 45.0), (x, 45.0)], WHITE)
    c.fill([(20.0, 24.0), (32.0, 30.0), (20.0, 36.0)], WHITE)
    c.stroke([(53.0, 4.0), (53.0, 18.0)], 3.0, WHITE)
    c.stroke([(46.0, 11.0), (60.0, 11.0)], 3.0, WHITE)
    return c


def make(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "bFitToScreen.png": fit_to_screen(),
        "bLoadVideo.png": load_video(),
    }
    for name, picture in pictures.items():
        picture.write_png(os.path.join(folder, name))
