#!/usr/bin/env python3
"""Writes the record-indicator images of the data-aware grid (src/platform/gfx/resources):
"DBGARROW", "DBEDIT", "DBINSERT", "DBMULTIDOT" and "DBMULTIARROW", 13 x 13 pixels, and their
"_20X" variants at twice the size. Each picture is drawn from shapes in a 13-unit square and
sampled four times per pixel, so both sizes show the same figure. Black on transparent, 32-bit
RGBA PNG. Run it again only to change the pictures.
"""
import os, struct, sys, zlib

def arrow(x, y):      # a right-pointing triangle in the middle of the cell
    return 3.5 <= x <= 9.5 and abs(y - 6.5) <= (9.5 - x) * 0.75

def ibeam(x, y):      # the edit caret: an I-beam
    stem = 6.0 <= x <= 7.0 and 2.0 <= y <= 11.0
    bars = (4.0 <= x <= 9.0) and (2.0 <= y <= 3.0 or 10.0 <= y <= 11.0)
    return stem or bars

def asterisk(x, y):   # the inserted record: an asterisk of three strokes
    dx, dy = x - 6.5, y - 6.5
    if dx * dx + dy * dy > 4.6 * 4.6:
        return False
    return abs(dx) <= 0.6 or abs(dy - dx * 0.577) <= 0.7 or abs(dy + dx * 0.577) <= 0.7

def dot(x, y, cx=6.5):  # a selected record: a round dot
    return (x - cx) ** 2 + (y - 6.5) ** 2 <= 2.4 ** 2

def multiarrow(x, y):  # the selected current record: a dot and a small arrow
    small = 7.0 <= x <= 11.5 and abs(y - 6.5) <= (11.5 - x) * 0.8
    return dot(x, y, 3.5) or small

IMAGES = [("DBGARROW", arrow), ("DBEDIT", ibeam), ("DBINSERT", asterisk), ("DBMULTIDOT", dot),
          ("DBMULTIARROW", multiarrow)]

def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")

def render(shape, size):
    scale = 13.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = sum(shape((px + (sx + 0.5) / 2) * scale, (py + (sy + 0.5) / 2) * scale)
                       for sx in range(2) for sy in range(2))
            row += [0, 0, 0, round(255 * hits / 4)]
        rows.append(row)
    return png(size, size, rows)

def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "gfx", "resources")
    for name, shape in IMAGES:
        for suffix, size in (("", 13), ("_20X", 26)):
            with open(os.path.join(folder, name + suffix + ".png"), "wb") as f:
                f.write(render(shape, size))
    return 0

if __name__ == "__main__":
    sys.exit(main())
