#!/usr/bin/env python3
"""Writes the business grid's sort-arrow strip "THEME_SORTARROWS" (src/platform/gfx/resources):
144 x 16 pixels, nine 16 x 16 arrows side by side: up, down, left and right in black, the same
four greyed, and a small up-and-down pair. Only white, silver ($C0C0C0), grey ($808080) and black
are used, because the grid maps these four to the system colours when it loads the strip; white
is the background and the top-left pixel, so it becomes the transparent colour. Edges are shaded
by coverage (four by four samples a pixel). Opaque 24-bit RGB PNG. Run it again only to change
the pictures.
"""
import os, struct, sys, zlib

WHITE, SILVER, GREY, BLACK = (255, 255, 255), (192, 192, 192), (128, 128, 128), (0, 0, 0)


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


UP = triangle(8, 4, 13, 11, 3, 11)
DOWN = triangle(3, 5, 13, 5, 8, 12)
LEFT = triangle(4, 8, 11, 3, 11, 13)
RIGHT = triangle(5, 3, 12, 8, 5, 13)
PAIR_UP = triangle(8, 1.5, 12, 6.5, 4, 6.5)
PAIR_DOWN = triangle(4, 9.5, 12, 9.5, 8, 14.5)


def pair(x, y):
    return PAIR_UP(x, y) or PAIR_DOWN(x, y)


# (shape, inked) per image: black arrows shade through grey and silver, greyed ones through silver.
IMAGES = [(UP, True), (DOWN, True), (LEFT, True), (RIGHT, True),
          (UP, False), (DOWN, False), (LEFT, False), (RIGHT, False), (pair, True)]


def shade(coverage, inked):
    if inked:
        return BLACK if coverage >= 0.75 else GREY if coverage >= 0.45 else SILVER if coverage >= 0.2 else WHITE
    return GREY if coverage >= 0.7 else SILVER if coverage >= 0.3 else WHITE


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    size = 16
    rows = [[] for _ in range(size)]
    for shape, inked in IMAGES:
        for py in range(size):
            for px in range(size):
                hits = sum(shape(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4) for sx in range(4) for sy in range(4))
                rows[py] += shade(hits / 16, inked)
    for row in rows:  # the top-left pixel is the background, whatever a shape does
        assert len(row) == 3 * size * len(IMAGES)
    assert tuple(rows[0][:3]) == WHITE
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "gfx", "resources")
    with open(os.path.join(folder, "THEME_SORTARROWS.png"), "wb") as f:
        f.write(png(size * len(IMAGES), size, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
