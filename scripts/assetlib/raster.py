"""A tiny anti-aliased rasteriser and PNG writer for the pictures we draw ourselves.

Shapes are given in picture points (floats, y down); each pixel is sampled on a grid and the
covered share becomes its alpha. Layers are composed with the usual "over" rule.
"""
import math
import struct
import zlib

SAMPLES = 6


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]

    def _paint(self, covers, color, bounds):
        """covers(x, y) -> bool for a sample point; color is (r, g, b, a) in 0..1."""
        x0, y0, x1, y1 = bounds
        x0 = max(0, int(math.floor(x0)) - 1)
        y0 = max(0, int(math.floor(y0)) - 1)
        x1 = min(self.width, int(math.ceil(x1)) + 1)
        y1 = min(self.height, int(math.ceil(y1)) + 1)
        step = 1.0 / SAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if covers(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    self._over(px, py, color, hits / (SAMPLES * SAMPLES))

    def _over(self, x, y, color, coverage):
        r, g, b, a = color
        a *= coverage
        dr, dg, db, da = self.pixels[y][x]
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
        self.pixels[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), out_a)

    def fill(self, polygon, color):
        xs = [p[0] for p in polygon]
        ys = [p[1] for p in polygon]
        self._paint(lambda x, y: inside(polygon, x, y), color, (min(xs), min(ys), max(xs), max(ys)))

    def stroke(self, points, width, color, closed=False):
        segs = list(zip(points, points[1:]))
        if closed:
            segs.append((points[-1], points[0]))
        half = width / 2.0
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        bounds = (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half)
        self._paint(lambda x, y: any(seg_dist(a, b, x, y) <= half for a, b in segs), color, bounds)

    def outlined(self, polygon, fill_color, line_color, width=1.0):
        """A filled shape with an outline centred on its edge."""
        self.fill(polygon, fill_color)
        self.stroke(polygon, width, line_color, closed=True)

    def write_png(self, path):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for r, g, b, a in row:
                raw += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def inside(polygon, x, y):
    """Even-odd rule."""
    result = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                result = not result
    return result


def seg_dist(a, b, x, y):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def transform(points, angle=0.0, scale=(1.0, 1.0), offset=(0.0, 0.0)):
    c, s = math.cos(angle), math.sin(angle)
    out = []
    for x, y in points:
        x *= scale[0]
        y *= scale[1]
        out.append((x * c - y * s + offset[0], x * s + y * c + offset[1]))
    return out


def arc(cx, cy, r, start, end, steps=24):
    return [(cx + r * math.cos(start + (end - start) * i / steps), cy + r * math.sin(start + (end - start) * i / steps))
            for i in range(steps + 1)]
