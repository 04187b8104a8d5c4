#!/usr/bin/python3
"""Draws the image strips of the built-in image lists (src/platform/gfx/resources).

Every image is a vector drawing (python3-cairo) rendered at the size its list asks for, so that the
larger lists stay crisp; the strips are 8-bit BMP files with fuchsia ($FF00FF) as the transparent
colour, the form the image lists load. Edges are anti-aliased against the light face colour of the
dialogs and buttons; what is less than a quarter covered stays transparent.

Several-glyph lists hold their button states side by side in the speed button's order: up,
disabled, down, exclusive (the hot look). The edit-button images of "ComponentImages" come six to a
kind, as the edits index them: disabled, disabled and focused, normal, normal and focused, hot, hot
and focused. Where the users of a list do not say what an image shows, the drawing is a neutral one
of the list's role (a colour list shows colour swatches, a tree list folders and leaves).

Each strip is drawn three times: for 96 pixels per inch, and one and a half and twice as large for
144 and 192 (NAME_X144.bmp, NAME_X192.bmp), which the image lists draw from at those densities.

Run it again after changing a drawing (Debian's python3 with python3-cairo):
    scripts/make-glyph-strips.py [output folder]
"""
import math
import os
import struct
import sys

import cairo

FACE = (0xF0, 0xF0, 0xF0)  # what anti-aliased edges are blended against
FUCHSIA = (0xFF, 0x00, 0xFF)

# Inks.
INK = (0.20, 0.24, 0.30)
BLUE = (0.13, 0.40, 0.75)
LIGHTBLUE = (0.55, 0.75, 0.95)
GREEN = (0.16, 0.58, 0.25)
RED = (0.82, 0.16, 0.14)
ORANGE = (0.93, 0.55, 0.10)
YELLOW = (0.98, 0.80, 0.15)
GREY = (0.55, 0.58, 0.62)
PAPER = (1.0, 1.0, 1.0)
FOLDER = (0.95, 0.75, 0.30)
PURPLE = (0.50, 0.30, 0.70)
TEAL = (0.10, 0.58, 0.58)


def darker(c, f=0.65):
    return tuple(v * f for v in c)


def lighter(c, f=0.5):
    return tuple(v + (1 - v) * f for v in c)


# ---- drawing helpers, on a 16 x 16 design grid

def fill(c, col):
    c.set_source_rgb(*col)
    c.fill()


def fill_stroke(c, col, edge=None, w=1.0):
    c.set_source_rgb(*col)
    c.fill_preserve()
    c.set_source_rgb(*(edge or darker(col)))
    c.set_line_width(w)
    c.stroke()


def grad_fill(c, col, x0, y0, x1, y1, edge=True, w=1.0):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgb(0, *lighter(col, 0.45))
    g.add_color_stop_rgb(1, *col)
    c.set_source(g)
    if edge:
        c.fill_preserve()
        c.set_source_rgb(*darker(col))
        c.set_line_width(w)
        c.stroke()
    else:
        c.fill()


def stroke(c, col, w=1.5, cap=cairo.LINE_CAP_ROUND):
    c.set_source_rgb(*col)
    c.set_line_width(w)
    c.set_line_cap(cap)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.stroke()


def rrect(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def poly(c, pts):
    c.move_to(*pts[0])
    for p in pts[1:]:
        c.line_to(*p)
    c.close_path()


def disc(c, col, cx=8, cy=8, r=7):
    c.arc(cx, cy, r, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx - r / 3, cy - r / 3, r / 6, cx, cy, r)
    g.add_color_stop_rgb(0, *lighter(col, 0.5))
    g.add_color_stop_rgb(1, *col)
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(*darker(col))
    c.set_line_width(0.8)
    c.stroke()


def sign_text(c, text, col=PAPER, size=11, cx=8, cy=8.3, bold=True):
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    ext = c.text_extents(text)
    c.move_to(cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing)
    c.set_source_rgb(*col)
    c.show_text(text)


def triangle(c, direction, col=INK, cx=8, cy=8, s=5):
    h = s * 0.6
    if direction == "down":
        pts = [(cx - s / 2 - 0.5, cy - h / 2), (cx + s / 2 + 0.5, cy - h / 2), (cx, cy + h / 2 + 0.3)]
    elif direction == "up":
        pts = [(cx - s / 2 - 0.5, cy + h / 2), (cx + s / 2 + 0.5, cy + h / 2), (cx, cy - h / 2 - 0.3)]
    elif direction == "left":
        pts = [(cx + h / 2, cy - s / 2 - 0.5), (cx + h / 2, cy + s / 2 + 0.5), (cx - h / 2 - 0.3, cy)]
    else:
        pts = [(cx - h / 2, cy - s / 2 - 0.5), (cx - h / 2, cy + s / 2 + 0.5), (cx + h / 2 + 0.3, cy)]
    poly(c, pts)
    grad_fill(c, col, cx - s, cy - s, cx + s, cy + s, edge=True, w=0.6)


# ---- the images, each drawn into the 16 x 16 design box

def i_dropdown(c):
    triangle(c, "down", INK, 8, 8.5, 7)


def i_ellipsis(c):
    for x in (3.5, 8, 12.5):
        c.arc(x, 10.5, 1.4, 0, 2 * math.pi)
        fill(c, INK)


def i_clear(c):
    c.move_to(4, 4); c.line_to(12, 12); c.move_to(12, 4); c.line_to(4, 12)
    stroke(c, darker(RED, 0.75), 2.8)
    c.move_to(4.3, 4.3); c.line_to(11.7, 11.7); c.move_to(11.7, 4.3); c.line_to(4.3, 11.7)
    bar_stroke(c, RED, 1.2)


def i_search(c):
    c.arc(6.5, 6.5, 4.2, 0, 2 * math.pi)
    c.set_source_rgba(*LIGHTBLUE, 1)
    c.fill_preserve()
    stroke(c, INK, 1.6)
    c.move_to(9.7, 9.7); c.line_to(14, 14)
    stroke(c, darker(ORANGE), 2.4)


def i_calendar(c):
    rrect(c, 1.5, 2.5, 13, 12, 1.2)
    fill_stroke(c, PAPER, GREY)
    c.rectangle(1.5, 2.5, 13, 3.2)
    fill(c, RED)
    for (x, y) in ((3.5, 7.5), (6.5, 7.5), (9.5, 7.5), (12, 7.5), (3.5, 10.5), (6.5, 10.5), (9.5, 10.5), (12, 10.5)):
        c.rectangle(x - 0.3, y, 1.6, 1.6)
        fill(c, INK if (x, y) != (9.5, 10.5) else BLUE)
    for x in (4.5, 11.5):
        c.move_to(x, 1); c.line_to(x, 4)
        stroke(c, INK, 1.2)


def i_folder(c, open_=False):
    poly(c, [(1, 3), (6, 3), (7.5, 4.5), (15, 4.5), (15, 14), (1, 14)])
    grad_fill(c, FOLDER, 0, 3, 0, 14)
    if open_:
        poly(c, [(3, 7), (16, 7), (14, 14), (1, 14)])
        grad_fill(c, lighter(FOLDER, 0.3), 0, 7, 0, 14)
    else:
        c.move_to(1.5, 6.5); c.line_to(14.5, 6.5)
        stroke(c, darker(FOLDER, 0.8), 1.0)


def i_folder_open(c):
    i_folder(c, True)


def bar_stroke(c, col, w):
    """A stroke lit from the top left, so that even a bar on the pixel grid has its shading."""
    g = cairo.LinearGradient(3, 3, 13, 13)
    g.add_color_stop_rgb(0, *lighter(col, 0.45))
    g.add_color_stop_rgb(1, *col)
    c.set_source(g)
    c.set_line_width(w)
    c.set_line_cap(cairo.LINE_CAP_SQUARE)
    c.stroke()


def i_plus(c, col=GREEN):
    c.move_to(8, 3); c.line_to(8, 13); c.move_to(3, 8); c.line_to(13, 8)
    stroke(c, darker(col, 0.8), 3.2, cairo.LINE_CAP_SQUARE)
    c.move_to(8, 3.6); c.line_to(8, 12.4); c.move_to(3.6, 8); c.line_to(12.4, 8)
    bar_stroke(c, col, 1.6)


def i_minus(c, col=RED):
    c.move_to(3, 8); c.line_to(13, 8)
    stroke(c, darker(col, 0.8), 3.2, cairo.LINE_CAP_SQUARE)
    c.move_to(3.6, 8); c.line_to(12.4, 8)
    bar_stroke(c, col, 1.6)


def i_plusminus(c):
    c.move_to(8, 1.5); c.line_to(8, 9.5); c.move_to(4, 5.5); c.line_to(12, 5.5)
    stroke(c, GREEN, 2.2, cairo.LINE_CAP_SQUARE)
    c.move_to(4, 13); c.line_to(12, 13)
    stroke(c, RED, 2.2, cairo.LINE_CAP_SQUARE)


def nav(kind):
    def draw(c):
        if kind in ("first", "last"):
            x = 3.5 if kind == "first" else 12.5
            c.rectangle(x - 1, 3, 2, 10)
            grad_fill(c, BLUE, 0, 3, 0, 13, w=0.6)
            triangle(c, "left" if kind == "first" else "right", BLUE, 9 if kind == "first" else 7, 8, 9)
        elif kind in ("prior", "next"):
            triangle(c, "left" if kind == "prior" else "right", BLUE, 8, 8, 10)
        elif kind in ("up", "down"):
            triangle(c, kind, BLUE, 8, 8, 10)
    return draw


def i_append(c):
    c.rectangle(2, 12, 12, 2)
    fill_stroke(c, LIGHTBLUE, BLUE, 0.8)
    c.move_to(8, 1.5); c.line_to(8, 9.5); c.move_to(4, 5.5); c.line_to(12, 5.5)
    stroke(c, GREEN, 2.4, cairo.LINE_CAP_SQUARE)


def i_pencil(c):
    poly(c, [(3, 13), (3.6, 10.2), (11, 2.8), (13.2, 5), (5.8, 12.4)])
    grad_fill(c, ORANGE, 3, 3, 13, 13, w=0.8)
    poly(c, [(3, 13), (3.6, 10.2), (5.8, 12.4)])
    fill(c, INK)
    c.move_to(9.8, 4); c.line_to(12, 6.2)
    stroke(c, darker(ORANGE), 0.8)


def i_check(c, col=GREEN):
    c.move_to(3, 8.5); c.line_to(6.5, 12); c.line_to(13, 4)
    stroke(c, darker(col, 0.7), 3.0)
    c.move_to(3, 8.5); c.line_to(6.5, 12); c.line_to(13, 4)
    stroke(c, col, 1.6)


def i_cross(c):
    i_clear(c)


def i_refresh(c):
    c.arc(8, 8, 5, math.radians(-60), math.radians(200))
    stroke(c, GREEN, 2.0)
    poly(c, [(10.2, 0.8), (14.6, 4.6), (9.2, 6)])
    fill_stroke(c, GREEN, darker(GREEN), 0.6)


def i_delete(c):
    c.move_to(4, 4); c.line_to(12, 12); c.move_to(12, 4); c.line_to(4, 12)
    stroke(c, darker(RED, 0.7), 3.4)
    c.move_to(4, 4); c.line_to(12, 12); c.move_to(12, 4); c.line_to(4, 12)
    stroke(c, RED, 1.8)


def i_error(c):
    disc(c, RED)
    c.move_to(5.3, 5.3); c.line_to(10.7, 10.7); c.move_to(10.7, 5.3); c.line_to(5.3, 10.7)
    stroke(c, PAPER, 1.8)


def i_warning(c):
    poly(c, [(8, 1), (15.3, 14.5), (0.7, 14.5)])
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    grad_fill(c, YELLOW, 0, 1, 0, 15, w=0.8)
    c.move_to(8, 5.3); c.line_to(8, 10)
    stroke(c, INK, 1.8)
    c.arc(8, 12.4, 1.0, 0, 2 * math.pi)
    fill(c, INK)


def i_info(c):
    disc(c, BLUE)
    c.arc(8, 4.6, 1.2, 0, 2 * math.pi)
    fill(c, PAPER)
    c.move_to(8, 7); c.line_to(8, 12.2)
    stroke(c, PAPER, 2.0, cairo.LINE_CAP_BUTT)


def i_question(c):
    disc(c, BLUE)
    sign_text(c, "?", PAPER, 11)


def i_stop(c):
    pts = [(8 + 7.2 * math.cos(math.radians(22.5 + 45 * k)), 8 + 7.2 * math.sin(math.radians(22.5 + 45 * k)))
           for k in range(8)]
    poly(c, pts)
    grad_fill(c, RED, 0, 1, 0, 15, w=0.8)
    c.rectangle(3.5, 6.8, 9, 2.4)
    fill(c, PAPER)


def i_exclamation_triangle(c):
    i_warning(c)


def i_document(c, col=PAPER, lines=True):
    poly(c, [(3, 1.5), (10, 1.5), (13, 4.5), (13, 14.5), (3, 14.5)])
    fill_stroke(c, col, GREY, 1.0)
    poly(c, [(10, 1.5), (10, 4.5), (13, 4.5)])
    fill_stroke(c, lighter(GREY, 0.6), GREY, 0.6)
    if lines:
        for y in (7, 9, 11):
            c.move_to(5, y); c.line_to(11, y)
            stroke(c, LIGHTBLUE, 1.0, cairo.LINE_CAP_BUTT)


def i_new(c):
    i_document(c)
    c.arc(12, 4, 2.8, 0, 2 * math.pi)
    fill_stroke(c, YELLOW, ORANGE, 0.8)


def i_save(c):
    rrect(c, 1.5, 1.5, 13, 13, 1.2)
    grad_fill(c, BLUE, 0, 1, 0, 15)
    c.rectangle(4, 1.5, 8, 5)
    fill_stroke(c, PAPER, GREY, 0.6)
    c.rectangle(4, 9.5, 8, 5)
    fill(c, darker(BLUE, 0.5))
    c.rectangle(9.5, 2.5, 1.5, 3)
    fill(c, INK)


def i_print(c):
    c.rectangle(4, 1.5, 8, 5)
    fill_stroke(c, PAPER, GREY, 0.8)
    rrect(c, 1.5, 6, 13, 6, 1)
    grad_fill(c, GREY, 0, 6, 0, 12)
    c.rectangle(4, 10, 8, 4.5)
    fill_stroke(c, PAPER, GREY, 0.8)
    c.arc(12.5, 8, 0.7, 0, 2 * math.pi)
    fill(c, GREEN)


def i_cut(c):
    for cx in (5, 11):
        c.arc(cx, 12, 2.2, 0, 2 * math.pi)
        stroke(c, RED, 1.4)
    c.move_to(6.2, 10.2); c.line_to(11.5, 1.5); c.move_to(9.8, 10.2); c.line_to(4.5, 1.5)
    stroke(c, GREY, 1.4)


def i_copy(c):
    for (x, y, col) in ((1.5, 1.5, lighter(LIGHTBLUE, 0.5)), (5.5, 4.5, PAPER)):
        c.rectangle(x, y, 9, 10.5)
        fill_stroke(c, col, BLUE, 1.0)
    for yy in (7.5, 9.5, 11.5):
        c.move_to(7.5, yy); c.line_to(12.5, yy)
        stroke(c, LIGHTBLUE, 1.0, cairo.LINE_CAP_BUTT)


def i_paste(c):
    rrect(c, 2, 2.5, 10, 12, 1)
    grad_fill(c, FOLDER, 0, 2, 0, 14)
    c.rectangle(4.5, 1, 5, 3)
    fill_stroke(c, GREY, INK, 0.6)
    c.rectangle(7, 6.5, 7.5, 8.5)
    fill_stroke(c, PAPER, BLUE, 1.0)


def i_undo(c, mirror=False):
    if mirror:
        c.translate(16, 0)
        c.scale(-1, 1)
    c.move_to(5, 6)
    c.line_to(9.5, 6)
    c.curve_to(16, 6, 16, 14, 9.5, 14)
    c.line_to(6, 14)
    stroke(c, BLUE, 2.0)
    poly(c, [(1, 6), (6, 1.8), (6, 10.2)])
    fill_stroke(c, BLUE, darker(BLUE), 0.6)


def i_redo(c):
    i_undo(c, True)


def i_help(c):
    disc(c, TEAL)
    sign_text(c, "?", PAPER, 11)


def i_properties(c):
    i_document(c, PAPER, False)
    for y, w in ((6, 5), (8.5, 6), (11, 4)):
        c.rectangle(5, y - 0.6, 1.2, 1.2)
        fill(c, BLUE)
        c.move_to(7.2, y); c.line_to(7.2 + w * 0.7, y)
        stroke(c, INK, 1.0, cairo.LINE_CAP_BUTT)


def i_play(c):
    poly(c, [(4, 2), (14, 8), (4, 14)])
    grad_fill(c, GREEN, 0, 2, 0, 14, w=0.8)


def i_stopsq(c):
    rrect(c, 3, 3, 10, 10, 1.2)
    grad_fill(c, RED, 0, 3, 0, 13, w=0.8)


def i_pause(c):
    for x in (3.5, 9.5):
        rrect(c, x, 2.5, 3.5, 11, 0.8)
        grad_fill(c, BLUE, 0, 2, 0, 14, w=0.8)


def i_threads(c):
    for k, col in enumerate((BLUE, GREEN, ORANGE)):
        y = 3.5 + k * 4.5
        c.move_to(1.5, y)
        c.curve_to(5, y - 2.5, 9, y + 2.5, 14.5, y)
        stroke(c, col, 1.8)


def i_thread(c):
    c.move_to(1.5, 8)
    c.curve_to(4, 3, 7, 13, 10.5, 8)
    stroke(c, BLUE, 2.0)
    poly(c, [(9.5, 4.5), (15, 8), (9.5, 11.5)])
    grad_fill(c, GREEN, 9, 4, 15, 12, w=0.6)


def i_chart(c):
    c.move_to(1.5, 1.5); c.line_to(1.5, 14.5); c.line_to(14.5, 14.5)
    stroke(c, INK, 1.0, cairo.LINE_CAP_SQUARE)
    for x, h, col in ((3.5, 6, BLUE), (7, 10, GREEN), (10.5, 4, ORANGE)):
        c.rectangle(x, 13.5 - h, 2.8, h)
        grad_fill(c, col, x, 0, x + 3, 0, w=0.6)


def i_filter(c):
    poly(c, [(1.5, 2), (14.5, 2), (9.5, 8), (9.5, 14), (6.5, 12), (6.5, 8)])
    grad_fill(c, BLUE, 0, 2, 0, 14, w=0.8)


def i_sort(asc):
    def draw(c):
        triangle(c, "up" if asc else "down", BLUE, 4.5, 8, 6)
        for k, w in enumerate((3, 5, 7) if asc else (7, 5, 3)):
            c.move_to(8.5, 4 + k * 4); c.line_to(8.5 + w, 4 + k * 4)
            stroke(c, INK, 1.6, cairo.LINE_CAP_BUTT)
    return draw


def i_import(c, out=False):
    rrect(c, 1.5, 6, 10, 8.5, 1)
    fill_stroke(c, PAPER, GREY, 1.0)
    if out:
        c.move_to(6, 10); c.line_to(13, 3)
        stroke(c, GREEN, 2.0)
        poly(c, [(9, 2), (14.5, 1.5), (14, 7)])
        fill(c, GREEN)
    else:
        c.move_to(14, 2); c.line_to(7.5, 8.5)
        stroke(c, BLUE, 2.0)
        poly(c, [(5.5, 5), (5.5, 10.5), (11, 10.5)])
        fill(c, BLUE)


def i_export(c):
    i_import(c, True)


def i_mail(c):
    rrect(c, 1, 3.5, 14, 9.5, 1)
    grad_fill(c, PAPER, 0, 3, 0, 13, False)
    rrect(c, 1, 3.5, 14, 9.5, 1)
    stroke(c, GREY, 1.0)
    c.move_to(1.5, 4); c.line_to(8, 9); c.line_to(14.5, 4)
    stroke(c, BLUE, 1.2)


def i_phone(c):
    c.move_to(3, 4)
    c.curve_to(3, 11, 6, 13, 12, 13)
    stroke(c, INK, 3.2)
    for (x, y) in ((3.2, 3.4), (12.6, 12.8)):
        c.arc(x, y, 2.0, 0, 2 * math.pi)
        fill(c, RED)


def i_user(c, col=BLUE):
    c.arc(8, 5, 3.2, 0, 2 * math.pi)
    grad_fill(c, lighter(ORANGE, 0.5), 5, 2, 11, 8, w=0.8)
    c.move_to(2, 15)
    c.curve_to(2, 8, 14, 8, 14, 15)
    c.close_path()
    grad_fill(c, col, 0, 9, 0, 15, w=0.8)


def i_users(c):
    c.save(); c.translate(3, -1); c.scale(0.75, 0.75); i_user(c, GREEN); c.restore()
    c.save(); c.translate(-1, 3); c.scale(0.8, 0.8); i_user(c, BLUE); c.restore()


def i_key(c):
    c.arc(5, 8, 3.5, 0, 2 * math.pi)
    grad_fill(c, YELLOW, 1, 4, 9, 12, w=0.9)
    c.arc(4.3, 8, 1.1, 0, 2 * math.pi)
    fill(c, PAPER)
    c.move_to(8.5, 8); c.line_to(15, 8); c.move_to(13, 8); c.line_to(13, 11); c.move_to(11, 8); c.line_to(11, 10.5)
    stroke(c, darker(YELLOW, 0.6), 1.6, cairo.LINE_CAP_BUTT)


def i_lock(c, col=YELLOW):
    c.arc(8, 6.5, 3.5, math.pi, 0)
    stroke(c, GREY, 1.8, cairo.LINE_CAP_BUTT)
    rrect(c, 2.5, 6.5, 11, 8, 1.2)
    grad_fill(c, col, 0, 6, 0, 15, w=0.8)
    c.arc(8, 10, 1.2, 0, 2 * math.pi)
    fill(c, INK)


def i_unlock(c):
    c.arc(11, 5, 3.2, math.pi, 0)
    stroke(c, GREY, 1.8, cairo.LINE_CAP_BUTT)
    rrect(c, 1.5, 6.5, 10, 8, 1.2)
    grad_fill(c, GREEN, 0, 6, 0, 15, w=0.8)


def i_database(c, col=BLUE):
    c.save()
    c.rectangle(2.5, 3.5, 11, 9)
    grad_fill(c, col, 2.5, 0, 13.5, 0, edge=False)
    c.restore()
    c.save(); c.translate(8, 12.5); c.scale(5.5, 2); c.arc(0, 0, 1, 0, math.pi); c.restore()
    fill(c, col)
    c.move_to(2.5, 3.5); c.line_to(2.5, 12.5); c.move_to(13.5, 3.5); c.line_to(13.5, 12.5)
    stroke(c, darker(col), 0.8)
    for y in (7, 10):
        c.save(); c.translate(8, y); c.scale(5.5, 2); c.arc(0, 0, 1, 0, math.pi); c.restore()
        stroke(c, lighter(col, 0.5), 0.8)
    c.save(); c.translate(8, 3.5); c.scale(5.5, 2); c.arc(0, 0, 1, 0, 2 * math.pi); c.restore()
    fill_stroke(c, lighter(col, 0.4), darker(col), 0.8)


def i_table(c):
    c.rectangle(1.5, 2.5, 13, 11)
    fill_stroke(c, PAPER, GREY, 1.0)
    c.rectangle(1.5, 2.5, 13, 3)
    fill(c, LIGHTBLUE)
    for x in (6, 10.5):
        c.move_to(x, 2.5); c.line_to(x, 13.5)
    for y in (8.2, 10.9):
        c.move_to(1.5, y); c.line_to(14.5, y)
    stroke(c, GREY, 0.8, cairo.LINE_CAP_BUTT)


def i_gear(c, col=GREY):
    pts = []
    for k in range(16):
        r = 7 if k % 2 == 0 else 5.2
        a = math.radians(k * 22.5)
        pts.append((8 + r * math.cos(a), 8 + r * math.sin(a)))
    poly(c, pts)
    grad_fill(c, col, 0, 1, 0, 15, w=0.8)
    c.arc(8, 8, 2.2, 0, 2 * math.pi)
    fill(c, PAPER)


def i_clock(c):
    c.arc(8, 8, 6.5, 0, 2 * math.pi)
    fill_stroke(c, PAPER, BLUE, 1.4)
    c.move_to(8, 4); c.line_to(8, 8); c.line_to(11, 10)
    stroke(c, INK, 1.3)


def i_star(c, col=YELLOW):
    pts = []
    for k in range(10):
        r = 7 if k % 2 == 0 else 3
        a = math.radians(-90 + k * 36)
        pts.append((8 + r * math.cos(a), 8.5 + r * math.sin(a)))
    poly(c, pts)
    grad_fill(c, col, 0, 1, 0, 15, w=0.8)


def i_flag(c, col=BLUE, text=None):
    c.move_to(3, 1.5); c.line_to(3, 15)
    stroke(c, INK, 1.3, cairo.LINE_CAP_BUTT)
    poly(c, [(3.5, 2), (13.5, 2), (11, 5.5), (13.5, 9), (3.5, 9)])
    grad_fill(c, col, 0, 2, 0, 9, w=0.7)
    if text:
        sign_text(c, text, PAPER, 6, 7.8, 5.6)


def i_breakpoint(c):
    disc(c, RED, 8, 8, 5.5)


def i_wand(c):
    c.move_to(2, 14); c.line_to(10, 6)
    stroke(c, INK, 2.2)
    c.save(); c.translate(3.5, -3.5); c.scale(0.7, 0.7); i_star(c); c.restore()


def i_xml(c):
    c.move_to(5.5, 3.5); c.line_to(1.5, 8); c.line_to(5.5, 12.5)
    c.move_to(10.5, 3.5); c.line_to(14.5, 8); c.line_to(10.5, 12.5)
    stroke(c, BLUE, 1.6)
    c.move_to(9.3, 2.5); c.line_to(6.7, 13.5)
    stroke(c, ORANGE, 1.4)


def i_certificate(c):
    i_document(c, PAPER, True)
    c.arc(10.5, 11, 3, 0, 2 * math.pi)
    grad_fill(c, RED, 7, 8, 14, 14, w=0.8)
    poly(c, [(9, 13), (8.5, 16), (10.5, 15), (12.5, 16), (12, 13)])
    fill(c, darker(RED))


def i_chain(c, ok=True):
    for cx in (5.5, 10.5):
        rrect(c, cx - 4, 5.5, 8, 5, 2.5)
        stroke(c, GREEN if ok else RED, 1.6)


def i_computer(c):
    rrect(c, 1.5, 2, 13, 9, 1)
    fill_stroke(c, INK, darker(INK), 0.8)
    c.rectangle(3, 3.5, 10, 6)
    grad_fill(c, LIGHTBLUE, 0, 3, 0, 10, edge=False)
    c.rectangle(5, 12.5, 6, 2)
    fill_stroke(c, GREY, INK, 0.6)


def i_home(c):
    poly(c, [(8, 1.5), (15, 8), (13, 8), (13, 14.5), (3, 14.5), (3, 8), (1, 8)])
    grad_fill(c, ORANGE, 0, 2, 0, 15, w=0.8)
    c.rectangle(6.5, 10, 3, 4.5)
    fill(c, PAPER)


def i_text_field(c, ch, col=BLUE):
    rrect(c, 1.5, 2.5, 13, 11, 1.5)
    grad_fill(c, col, 0, 2, 0, 14, w=0.8)
    sign_text(c, ch, PAPER, 8 if len(ch) == 1 else 6, 8, 8.2)


def i_swatch(col):
    def draw(c):
        rrect(c, 1.5, 1.5, 13, 13, 2)
        grad_fill(c, col, 0, 1, 0, 15, w=1.0)
        c.move_to(4, 4.5); c.line_to(9, 4.5)
        stroke(c, lighter(col, 0.7), 1.0)
    return draw


def i_checkbox(state, hot=False, enabled=True):
    def draw(c):
        rrect(c, 2.5, 2.5, 11, 11, 1.5)
        face = lighter(LIGHTBLUE, 0.6) if hot else PAPER
        if not enabled:
            face = (0.92, 0.92, 0.92)
        grad_fill(c, face, 0, 2, 0, 14, edge=False)
        rrect(c, 2.5, 2.5, 11, 11, 1.5)
        stroke(c, BLUE if enabled else GREY, 1.0)
        if state == 1:
            c.move_to(4.8, 8.2); c.line_to(7, 10.5); c.line_to(11.3, 5.3)
            stroke(c, INK if enabled else GREY, 1.8)
        elif state == 2:
            c.rectangle(5, 5, 6, 6)
            grad_fill(c, BLUE if enabled else GREY, 5, 5, 11, 11, w=0.6)
    return draw


def i_radio(on, hot=False, enabled=True):
    def draw(c):
        c.arc(8, 8, 5.6, 0, 2 * math.pi)
        face = lighter(LIGHTBLUE, 0.6) if hot else PAPER
        if not enabled:
            face = (0.92, 0.92, 0.92)
        grad_fill(c, face, 0, 2, 0, 14, edge=False)
        c.arc(8, 8, 5.6, 0, 2 * math.pi)
        stroke(c, BLUE if enabled else GREY, 1.0)
        if on:
            disc(c, INK if enabled else GREY, 8, 8, 2.6)
    return draw


def i_tree_node(expanded):
    def draw(c):
        c.rectangle(3.5, 3.5, 9, 9)
        grad_fill(c, PAPER, 0, 3, 0, 13, edge=False)
        c.rectangle(3.5, 3.5, 9, 9)
        stroke(c, GREY, 1.0, cairo.LINE_CAP_SQUARE)
        c.move_to(5.5, 8); c.line_to(10.5, 8)
        if not expanded:
            c.move_to(8, 5.5); c.line_to(8, 10.5)
        stroke(c, INK, 1.2, cairo.LINE_CAP_SQUARE)
    return draw


def i_leaf(col=BLUE):
    def draw(c):
        i_document(c, PAPER, True)
        c.rectangle(4.5, 5, 2, 2)
        fill(c, col)
    return draw


def i_component(c):
    c.rectangle(2, 4, 12, 9)
    grad_fill(c, LIGHTBLUE, 0, 4, 0, 13, w=1.0)
    for x in (4, 7, 10):
        c.rectangle(x, 2, 2, 2)
        fill(c, GREY)
        c.rectangle(x, 13, 2, 2)
        fill(c, GREY)


def i_script(c):
    i_document(c, PAPER, False)
    sign_text(c, "{}", BLUE, 7, 8, 9)


def i_hourglass(c):
    poly(c, [(3.5, 1.5), (12.5, 1.5), (8.8, 8), (12.5, 14.5), (3.5, 14.5), (7.2, 8)])
    fill_stroke(c, lighter(LIGHTBLUE, 0.4), INK, 1.0)
    poly(c, [(5.5, 13.5), (10.5, 13.5), (8, 10.5)])
    fill(c, FOLDER)


def i_bank(c):
    poly(c, [(8, 1.5), (15, 5), (1, 5)])
    grad_fill(c, GREY, 0, 1, 0, 5, w=0.6)
    for x in (3, 6.5, 10, 13):
        c.rectangle(x - 0.9, 6, 1.8, 6.5)
        fill(c, GREY)
    c.rectangle(1.5, 13, 13, 1.8)
    fill(c, INK)


def i_share(c):
    i_user(c, GREEN)


def i_close(c):
    rrect(c, 1.5, 1.5, 13, 13, 2)
    grad_fill(c, RED, 0, 1, 0, 15, w=0.8)
    c.move_to(5, 5); c.line_to(11, 11); c.move_to(11, 5); c.line_to(5, 11)
    stroke(c, PAPER, 1.6)


def i_view_lines(all_):
    def draw(c):
        n = 3 if all_ else 1
        for k in range(n):
            y = 3.5 + k * 4.5 if all_ else 8
            c.rectangle(2, y - 1.5, 12, 3)
            grad_fill(c, BLUE if k == 0 else LIGHTBLUE, 0, y - 2, 0, y + 2, w=0.6)
        if not all_:
            triangle(c, "down", INK, 8, 13.5, 4)
    return draw


def i_step(kind):
    def draw(c):
        if kind == "into":
            c.move_to(8, 1.5); c.line_to(8, 9)
            stroke(c, BLUE, 1.8)
            triangle(c, "down", BLUE, 8, 9.5, 7)
            c.arc(8, 14, 1.4, 0, 2 * math.pi)
            fill(c, INK)
        elif kind == "over":
            c.arc(8, 9, 5, math.pi, 2 * math.pi)
            stroke(c, BLUE, 1.8)
            triangle(c, "down", BLUE, 13, 9.5, 6)
            c.arc(8, 14, 1.4, 0, 2 * math.pi)
            fill(c, INK)
        else:
            c.move_to(8, 14.5); c.line_to(8, 7)
            stroke(c, BLUE, 1.8)
            triangle(c, "up", BLUE, 8, 6, 7)
            c.arc(8, 2, 1.4, 0, 2 * math.pi)
            fill(c, INK)
    return draw


def i_badge(base, badge):
    def draw(c):
        base(c)
        c.save(); c.translate(7, 7); c.scale(0.55, 0.55); badge(c); c.restore()
    return draw


ICONS = {
    "dropdown": i_dropdown, "ellipsis": i_ellipsis, "clear": i_clear, "search": i_search, "calendar": i_calendar,
    "folder": i_folder, "folder_open": i_folder_open, "plus": i_plus, "minus": i_minus, "plusminus": i_plusminus,
    "first": nav("first"), "prior": nav("prior"), "next": nav("next"), "last": nav("last"), "up": nav("up"),
    "down": nav("down"), "insert": i_plus, "append": i_append, "delete": i_delete, "edit": i_pencil,
    "post": i_check, "cancel": i_cross, "refresh": i_refresh, "find": i_search, "error": i_error,
    "warning": i_warning, "info": i_info, "question": i_question, "stop": i_stop, "check": i_check,
    "document": i_document, "new": i_new, "open": i_folder_open, "save": i_save, "print": i_print, "cut": i_cut,
    "copy": i_copy, "paste": i_paste, "undo": i_undo, "redo": i_redo, "help": i_help, "properties": i_properties,
    "play": i_play, "stopsq": i_stopsq, "pause": i_pause, "threads": i_threads, "thread": i_thread, "chart": i_chart,
    "filter": i_filter, "sort_asc": i_sort(True), "sort_desc": i_sort(False), "import": i_import,
    "export": i_export, "mail": i_mail, "phone": i_phone, "user": i_user, "users": i_users, "key": i_key,
    "lock": i_lock, "unlock": i_unlock, "database": i_database, "database_green": lambda c: i_database(c, GREEN),
    "database_red": lambda c: i_database(c, RED), "database_grey": lambda c: i_database(c, GREY),
    "table": i_table, "gear": i_gear, "clock": i_clock, "star": i_star, "breakpoint": i_breakpoint,
    "wand": i_wand, "xml": i_xml, "certificate": i_certificate, "link": i_chain,
    "unlink": lambda c: i_chain(c, False), "computer": i_computer, "home": i_home, "component": i_component,
    "script": i_script, "hourglass": i_hourglass, "bank": i_bank, "close": i_close, "tree_plus": i_tree_node(False),
    "tree_minus": i_tree_node(True), "leaf": i_leaf(), "leaf_green": i_leaf(GREEN), "leaf_orange": i_leaf(ORANGE),
    "lines_all": i_view_lines(True), "lines_one": i_view_lines(False), "step_into": i_step("into"),
    "step_over": i_step("over"), "step_out": i_step("out"),
}
for ch, name, col in (("Ab", "f_text", BLUE), ("12", "f_number", GREEN), ("1.5", "f_float", TEAL),
                      ("€", "f_money", ORANGE), ("✓", "f_bool", PURPLE), ("01", "f_blob", GREY),
                      ("≡", "f_memo", INK), ("#", "f_id", RED), ("T", "f_type", BLUE)):
    ICONS[name] = (lambda ch_, col_: (lambda c: i_text_field(c, ch_, col_)))(ch, col)
for k in range(13):
    ICONS["bookmark%d" % k] = (lambda k_: (lambda c: i_flag(c, BLUE if k_ else RED, str(k_) if k_ < 10 else None)))(k)
SWATCHES = [(0.85, 0.25, 0.22), (0.95, 0.55, 0.15), (0.97, 0.82, 0.20), (0.40, 0.72, 0.25), (0.15, 0.60, 0.45),
            (0.20, 0.65, 0.80), (0.20, 0.40, 0.80), (0.45, 0.30, 0.75), (0.80, 0.35, 0.65), (0.55, 0.45, 0.35),
            (0.55, 0.58, 0.62)]
for k, col in enumerate(SWATCHES):
    ICONS["swatch%d" % k] = i_swatch(col)
for s in range(3):
    for hot in (False, True):
        for en in (True, False):
            ICONS["checkbox%d%s%s" % (s, "h" if hot else "", "" if en else "d")] = i_checkbox(s, hot, en)
for on in (False, True):
    for hot in (False, True):
        for en in (True, False):
            ICONS["radio%d%s%s" % (on, "h" if hot else "", "" if en else "d")] = i_radio(on, hot, en)
ICONS["user_lock"] = i_badge(i_user, i_lock)
ICONS["users_lock"] = i_badge(i_users, i_lock)
ICONS["doc_lock"] = i_badge(i_document, i_lock)
ICONS["doc_ok"] = i_badge(i_document, i_check)
ICONS["doc_err"] = i_badge(i_document, i_delete)
ICONS["doc_clock"] = i_badge(i_document, i_clock)
ICONS["doc_user"] = i_badge(i_document, i_user)
ICONS["doc_star"] = i_badge(i_document, i_star)
ICONS["doc_warn"] = i_badge(i_document, i_warning)
ICONS["db_ok"] = i_badge(i_database, i_check)
ICONS["db_err"] = i_badge(i_database, i_delete)
ICONS["table_plus"] = i_badge(i_table, i_plus)
ICONS["table_minus"] = i_badge(i_table, i_minus)
ICONS["mail_ok"] = i_badge(i_mail, i_check)
ICONS["mail_err"] = i_badge(i_mail, i_delete)
ICONS["phone_ok"] = i_badge(i_phone, i_check)
ICONS["phone_err"] = i_badge(i_phone, i_delete)
ICONS["key_ok"] = i_badge(i_key, i_check)
ICONS["key_err"] = i_badge(i_key, i_delete)
ICONS["gear_ok"] = i_badge(i_gear, i_check)
ICONS["print_ok"] = i_badge(i_print, i_check)
ICONS["print_err"] = i_badge(i_print, i_delete)
ICONS["folder_plus"] = i_badge(i_folder, i_plus)
ICONS["chart_pie"] = lambda c: (c.move_to(8, 8), c.arc(8, 8, 6.5, -math.pi / 2, math.pi / 3), c.close_path(),
                                grad_fill(c, BLUE, 0, 1, 0, 15), c.move_to(8, 8),
                                c.arc(8, 8, 6.5, math.pi / 3, 3 * math.pi / 2), c.close_path(),
                                grad_fill(c, ORANGE, 0, 1, 0, 15))
ICONS["chart_line"] = lambda c: (i_chart(c), c.move_to(2.5, 11), c.line_to(6, 6), c.line_to(9.5, 9),
                                 c.line_to(14, 3), stroke(c, RED, 1.4))


# ---- what each list holds

EDIT_KINDS = ["dropdown", "ellipsis", "clear", "search", "calendar", "folder", "plusminus"]
COMMON = ["new", "open", "save", "print", "cut", "copy", "paste", "delete", "undo", "redo", "find", "refresh",
          "properties", "help", "insert", "edit", "post", "cancel", "first", "prior", "next", "last", "filter",
          "sort_asc", "sort_desc", "import", "export", "play", "stopsq", "pause", "threads", "chart", "mail",
          "users", "gear", "lock", "unlock", "key", "database", "table", "clock", "star", "close", "up", "down"]
NAV2020 = ["prior", "next", "first", "last", "find", "up", "down", "insert", "append", "delete", "edit", "refresh"]
NAVOLD = ["first", "prior", "next", "last", "up", "down", "find", "insert", "append", "delete", "refresh"]
MSGBOX = ["error", "warning", "question", "info", "warning", "stop"]
BUTTONS30 = ["post", "cancel", "help", "new", "open", "save", "print", "delete", "edit", "insert", "find", "refresh",
             "first", "prior", "next", "last", "filter", "sort_asc", "sort_desc", "import", "export", "undo",
             "redo", "properties", "cut", "copy", "paste", "copy", "mail", "close"]
STATE16 = ["checkbox0", "checkbox1", "checkbox2", "checkbox0d", "checkbox1d", "checkbox2d", "radio0", "radio1",
           "radio0d", "radio1d", "checkbox0h", "checkbox1h", "checkbox2h", "radio0h", "radio1h", "lock"]
TREE11 = ["tree_plus", "tree_minus", "folder", "folder_open", "leaf", "leaf_green", "leaf_orange", "database",
          "table", "component", "gear"]
POPUP12 = ["next", "next", "next", "next", "check", "check", "check", "check", "radio1", "radio1", "radio1", "radio1"]
GRID_IND = ["g_arrow", "g_dot", "g_arrow", "g_dot", "g_pencil", "g_star", "g_pencil", "g_star", "g_multi",
            "g_multi", "g_arrow", "g_dot", "g_pencil", "g_star"]
EDITOR_STYLE = ["dropdown", "ellipsis", "calendar", "plusminus"]


def cycle(names, n):
    return [names[i % len(names)] for i in range(n)]


def popup_state(i):
    # arrow, check and radio in four looks each: normal, disabled, selected, selected and disabled
    return {0: "", 1: "d", 2: "s", 3: "sd"}[i % 4]


# name, strip width, strip height, image width, image height, glyphs, images (names), per-image look
STRIPS = [
    ("ComponentImages", 672, 18, 16, 16, 1,
     [EDIT_KINDS[i // 6] for i in range(42)], ["disabled", "disabled_focused", "normal", "focused", "hot", "hot_focused"]),
    ("ButtonImages", 1200, 20, 40, 20, 2, BUTTONS30, None),
    ("ButtonImages2020", 192, 16, 64, 16, 4, ["post", "cancel", "help"], None),
    ("Button18x18Images2020", 360, 18, 72, 18, 4, ["post", "cancel", "ellipsis", "plus", "minus"], None),
    ("ButtonStoreImages2020", 1632, 24, 96, 24, 4,
     ["new", "open", "save", "print", "delete", "edit", "find", "refresh", "import", "export", "filter", "mail",
      "properties", "help", "users", "gear", "close"], None),
    ("SearchImages2020", 288, 24, 96, 24, 4, ["search", "clear", "filter"], None),
    ("ExclamationTriangle", 24, 24, 24, 24, 1, ["warning"], None),
    ("ShellActuality2020", 128, 16, 64, 16, 4, ["refresh", "clock"], None),
    ("RestrictionImages", 112, 14, 14, 14, 1, ["lock", "unlock", "key", "user_lock", "users_lock", "doc_lock",
                                                "eye", "filter"], None),
    ("RestrictionImages2020", 384, 16, 16, 16, 1,
     cycle(["lock", "unlock", "key", "user_lock", "users_lock", "doc_lock", "eye", "filter", "key_ok", "key_err",
            "user", "users"], 24), None),
    ("EditorIcons", 1008, 24, 48, 24, 2,
     ["new", "open", "save", "cut", "copy", "paste", "undo", "redo", "find", "refresh", "print", "delete", "insert",
      "edit", "properties", "help", "play", "stopsq", "filter", "export", "close"], None),
    ("ToolbarImages", 720, 16, 16, 16, 1, COMMON, None),
    ("ToolsToolbarImages", 240, 20, 20, 20, 1,
     ["play", "stopsq", "pause", "threads", "open", "save", "chart", "refresh", "find", "filter", "copy", "export"],
     None),
    ("ToolsToolbarDisableImages", 240, 20, 20, 20, 1,
     ["play", "stopsq", "pause", "threads", "open", "save", "chart", "refresh", "find", "filter", "copy", "export"],
     "all_disabled"),
    ("RestrictionSharings", 126, 42, 42, 42, 1, ["user", "users", "home"], None),
    ("RestrictionSharings2020", 1020, 58, 340, 58, 4, ["user", "users", "home"], None),
    ("WizardImages", 160, 32, 32, 32, 1, ["wand", "prior", "next", "post", "cancel"], None),
    ("MessageBoxTypeImages", 192, 32, 32, 32, 1, MSGBOX, None),
    ("MessageBoxTypeImagesSmall", 144, 24, 24, 24, 1, MSGBOX, None),
    ("DataBaseConnectionsImages", 300, 75, 75, 75, 1, ["database", "database_green", "database_red",
                                                        "database_grey"], None),
    ("AccessRightsImages", 112, 16, 16, 16, 1, ["lock", "unlock", "key", "user", "users", "doc_lock", "eye"], None),
    ("ScriptingButtons", 360, 20, 40, 20, 2, ["play", "stopsq", "pause", "step_into", "step_over", "step_out",
                                              "breakpoint", "script", "find"], None),
    ("ClassExplorerImages", 192, 16, 16, 16, 1,
     ["component", "f_type", "gear", "f_text", "f_number", "f_bool", "folder", "folder_open", "key", "lock",
      "script", "star"], None),
    ("ExportEditorImages", 192, 16, 16, 16, 1,
     ["export", "import", "table", "f_text", "f_number", "f_float", "calendar", "f_bool", "plus", "minus", "up",
      "down"], None),
    ("CallCenterImages", 128, 16, 16, 16, 1, ["phone", "phone_ok", "phone_err", "user", "users", "mail", "clock",
                                              "star"], None),
    ("EMailsImages", 42, 16, 14, 16, 1, ["mail", "mail_ok", "mail_err"], None),
    ("RolSiteImages", 352, 16, 32, 16, 2, ["home", "table", "users", "chart", "mail", "calendar", "gear", "find",
                                            "folder", "document", "help"], None),
    ("ScriptDebuggerImages", 192, 16, 16, 16, 1,
     ["play", "pause", "stopsq", "step_into", "step_over", "step_out", "breakpoint", "bookmark0", "find",
      "script", "clock", "refresh"], None),
    ("DBNavigatorImages", 308, 13, 28, 13, 2, NAVOLD, None),
    ("DBNavigatorImages2020", 768, 16, 64, 16, 4, NAV2020, None),
    ("TreeNodeIcons1", 121, 11, 11, 11, 1, TREE11, None),
    ("TreeNodeIcons2", 176, 16, 16, 16, 1, TREE11, None),
    ("TreeNodeShell", 16, 16, 16, 16, 1, ["computer"], None),
    ("DevDocHistoryImages", 96, 16, 16, 16, 1, ["document", "doc_ok", "doc_err", "doc_clock", "doc_user",
                                                 "doc_star"], None),
    ("FieldTypesImages", 144, 16, 16, 16, 1, ["f_text", "f_number", "f_float", "f_money", "calendar", "f_bool",
                                              "f_memo", "f_blob", "f_id"], None),
    ("DefsCompImages", 64, 16, 16, 16, 1, ["component", "gear", "table", "script"], None),
    ("XMLTreeImages", 64, 16, 16, 16, 1, ["xml", "folder", "leaf", "f_text"], None),
    ("CommDocImages", 64, 16, 16, 16, 1, ["document", "mail", "doc_ok", "doc_err"], None),
    ("CryptCertificateImages", 64, 16, 16, 16, 1, ["certificate", "key", "key_ok", "key_err"], None),
    ("POSPrintServerImages", 96, 32, 32, 32, 1, ["print", "print_ok", "print_err"], None),
    ("ScriptDebuggerBookmarkImages", 143, 14, 11, 14, 1, ["bookmark%d" % k for k in range(13)], None),
    ("GraphImages", 100, 25, 25, 25, 1, ["chart", "chart_line", "chart_pie", "table"], None),
    ("DynSqlEditorImages", 32, 16, 16, 16, 1, ["database", "script"], None),
    ("StorageExplorerImages", 64, 16, 16, 16, 1, ["database", "folder", "table", "document"], None),
    ("MultigridInPlaceEditorStyleImages", 156, 14, 13, 14, 3,
     [EDITOR_STYLE[i // 3] for i in range(12)], ["normal", "hot", "pressed"]),
    ("StateImages", 256, 16, 16, 16, 1, STATE16, None),
    ("SiteTopImages", 600, 30, 120, 30, 4, ["home", "find", "users", "help", "close"], None),
    ("PopupMenuImages", 300, 25, 25, 25, 4, POPUP12, "popup"),
    ("ConnectionColors", 220, 18, 20, 18, 1, ["swatch%d" % k for k in range(11)], None),
    ("AgendaTileColors", 220, 18, 20, 18, 1, ["swatch%d" % ((k + 3) % 11) for k in range(11)], None),
    ("AgendaPopupColors", 275, 25, 25, 25, 1, ["swatch%d" % k for k in range(11)], None),
    ("AgendaPopupSelColors", 275, 25, 25, 25, 1, ["swatch%d" % k for k in range(11)], "selected"),
    ("AgengaTileImages", 36, 18, 18, 18, 1, ["calendar", "clock"], None),
    ("AgendaTileIndicatorImages", 42, 14, 14, 14, 1, ["star", "lock", "breakpoint"], None),
    ("AgendaTileCloseImages", 16, 16, 16, 16, 1, ["close"], None),
    ("GridsImages2020", 32, 16, 16, 16, 1, ["lines_all", "lines_one"], None),
    ("GridIndicators", 126, 7, 9, 7, 1, GRID_IND, "indicators"),
    ("QueryUncompleteConditions", 16, 16, 16, 16, 1, ["filter_warn"], None),
]
# The profiling window's own pictures (its form's bitmaps): the tool bar's commands in the order of
# its buttons, and the thread tree's node image.
STRIPS += [
    ("ProfilingToolbarImages", 112, 16, 16, 16, 1,
     ["play", "stopsq", "pause", "threads", "open", "save", "chart"], None),
    ("ProfilingThreadImages", 16, 16, 16, 16, 1, ["thread"], None),
]
# The colour variant 1 of the grid indicators: the same images in the variant's colours.
VARIANTS = [("GRIDINDICATORS_1", "GridIndicators")]
# Every strip again for the densities desktops use, 144 and 192 pixels per inch (one and a half and
# twice the size), under the name with the suffix the image lists look for.
DENSITIES = [("", 1), ("_X144", 1.5), ("_X192", 2)]


def i_eye(c):
    c.move_to(1, 8)
    c.curve_to(4, 3, 12, 3, 15, 8)
    c.curve_to(12, 13, 4, 13, 1, 8)
    c.close_path()
    fill_stroke(c, PAPER, INK, 1.0)
    disc(c, BLUE, 8, 8, 2.8)


ICONS["eye"] = i_eye
ICONS["filter_warn"] = i_badge(i_filter, i_warning)


# ---- grid indicators: 9 x 7 pixel drawings, drawn on their own pixel grid

def grid_indicator(c, kind, col):
    if kind == "g_arrow":
        poly(c, [(2, 0.5), (7, 3.5), (2, 6.5)])
        grad_fill(c, col, 0, 0, 0, 7, w=0.6)
    elif kind == "g_dot":
        c.arc(4.5, 3.5, 2.3, 0, 2 * math.pi)
        grad_fill(c, col, 2, 1, 7, 6, w=0.6)
    elif kind == "g_pencil":
        poly(c, [(1, 6.5), (1.5, 4.5), (5.5, 0.5), (7.5, 2.5), (3.5, 6.5)])
        grad_fill(c, ORANGE, 0, 0, 8, 7, True, 0.6)
        c.move_to(1, 6.5); c.line_to(1.6, 4.8)
        stroke(c, col, 0.8)
    elif kind == "g_star":
        for a in (0, 60, 120):
            r = math.radians(a)
            c.move_to(4.5 - 3 * math.cos(r), 3.5 - 3 * math.sin(r))
            c.line_to(4.5 + 3 * math.cos(r), 3.5 + 3 * math.sin(r))
        stroke(c, col, 1.3)
        c.arc(4.5, 3.5, 0.8, 0, 2 * math.pi)
        fill(c, lighter(col, 0.5))
    elif kind == "g_multi":
        poly(c, [(0.5, 0.5), (4.5, 3.5), (0.5, 6.5)])
        grad_fill(c, col, 0, 0, 0, 7, w=0.6)
        c.arc(7, 3.5, 1.7, 0, 2 * math.pi)
        grad_fill(c, col, 5, 2, 9, 5, w=0.6)


# ---- rendering

def render_icon(name, w, h, look):
    """One state of one image as ARGB pixels (a cairo surface of w x h)."""
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(surf)
    c.set_antialias(cairo.ANTIALIAS_GRAY)
    if name.startswith("g_"):
        focused = look in ("normal",)
        grid_indicator(c, name, look)
        return surf
    side = min(w, h)
    if look in ("hot", "hot_focused", "exclusive", "selected"):
        rrect(c, 0.5, 0.5, w - 1, h - 1, max(1.5, side / 8))
        c.set_source_rgb(*lighter(LIGHTBLUE, 0.55))
        c.fill_preserve()
        c.set_source_rgb(*LIGHTBLUE)
        c.set_line_width(1)
        c.stroke()
    pad = 0 if side <= 14 else (1 if side <= 24 else side / 16.0)
    box = side - 2 * pad
    x0 = (w - box) / 2.0
    y0 = (h - box) / 2.0
    if look in ("pressed", "down"):
        x0 += 1
        y0 += 1
    c.save()
    c.translate(x0, y0)
    c.scale(box / 16.0, box / 16.0)
    ICONS[name](c)
    c.restore()
    return surf


def to_pixels(surf):
    """The surface as rows of (r, g, b) with None where it is transparent."""
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    data = bytes(surf.get_data())
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            b, g, r, a = data[y * stride + 4 * x:y * stride + 4 * x + 4]
            if a < 64:
                row.append(None)
                continue
            # un-premultiply, then blend the edge against the face colour
            rr, gg, bb = (r * 255 // a, g * 255 // a, b * 255 // a)
            t = a / 255.0
            px = tuple(int(round(v * t + f * (1 - t))) for v, f in zip((rr, gg, bb), FACE))
            row.append(px)
        rows.append(row)
    return rows


def restyle(rows, look):
    out = []
    for row in rows:
        new = []
        for px in row:
            if px is None:
                new.append(None)
                continue
            r, g, b = px
            if look in ("disabled", "disabled_focused", "all_disabled"):
                grey = int(0.3 * r + 0.59 * g + 0.11 * b)
                grey = int(grey * 0.55 + 200 * 0.45)
                px = (grey, grey, grey)
            elif look in ("focused", "hot_focused", "down", "pressed"):
                px = (int(r * 0.8), int(g * 0.8), int(b * 0.85))
            new.append(px)
        out.append(new)
    return out


def indicator_colour(look):
    return {"variant": (0.10, 0.55, 0.30), "focused": (0.13, 0.35, 0.70), "unfocused": (0.45, 0.48, 0.52),
            "plain": (0.10, 0.10, 0.10)}[look]


def scaled(v, k):
    """A 96-PPI size at k times the density, halves away from zero (as the image lists scale)."""
    return int(v * k + 0.5)


def draw_strip(entry, variant=False, k=1):
    name, w, h, iw, ih, glyphs, images, looks = entry
    states = glyphs if glyphs > 1 and iw % glyphs == 0 else 1
    # At a higher density every size scales; each state keeps its share of the image's width.
    count = w // iw
    iw, h, ih = scaled(iw, k), scaled(h, k), scaled(ih, k)
    w = count * iw
    strip = [[None] * w for _ in range(h)]
    sw = iw // states
    state_looks = {1: ["up"], 2: ["up", "disabled"], 4: ["up", "disabled", "down", "exclusive"]}[states]
    for index, icon in enumerate(images):
        for s in range(states):
            if isinstance(looks, list):
                look = looks[index % len(looks)]
            elif looks == "indicators":
                look = "plain" if index >= 10 else ("unfocused" if index in (2, 3, 6, 7, 9) else "focused")
                if variant and look != "plain":
                    look = "variant"
            elif looks == "popup":
                sub = popup_state(index)
                look = {"": "up", "d": "disabled", "s": "selected", "sd": "disabled"}[sub]
            elif looks == "all_disabled":
                look = "all_disabled"
            elif looks == "selected":
                look = "selected"
            else:
                look = state_looks[s]
            ih_draw = min(ih, h)
            if icon.startswith("g_"):
                surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, sw, ih_draw)
                c = cairo.Context(surf)
                c.scale(k, k)
                grid_indicator(c, icon, indicator_colour(look))
                rows = to_pixels(surf)
            else:
                popup_icon = icon
                if looks == "popup" and icon == "next":
                    popup_icon = "next_small"
                rows = restyle(to_pixels(render_icon(popup_icon, sw, ih_draw, look)), look)
            x0 = index * iw + s * sw
            for y in range(ih_draw):
                for x in range(sw):
                    strip[y][x0 + x] = rows[y][x]
    return strip


ICONS["next_small"] = lambda c: triangle(c, "right", INK, 8, 8, 6)
ICONS["radio1"] = i_radio(True)


def palette_of(strip):
    """An 8-bit palette (fuchsia first) and the strip's indexes: colours are coarsened to five bits a
    channel when there are more than 255, and the rarest then take their nearest kept colour."""
    def q(px, shift):
        if shift == 0:
            return px
        m = (1 << shift) - 1
        return tuple(min(255, (v & ~m) + (m + 1) // 2) for v in px)

    counts = {}
    for row in strip:
        for px in row:
            if px is not None:
                counts[px] = counts.get(px, 0) + 1
    shift = 0 if len(counts) <= 255 else 3
    coarse = {}
    for px, n in counts.items():
        qp = q(px, shift)
        coarse[qp] = coarse.get(qp, 0) + n
    kept = sorted(coarse, key=lambda k: -coarse[k])[:255]
    kept = [(0xFE, 0x00, 0xFF) if k == FUCHSIA else k for k in kept]
    index_of = {k: i + 1 for i, k in enumerate(kept)}
    memo = {}

    def nearest(px):
        if px not in memo:
            qp = q(px, shift)
            if qp == FUCHSIA:
                qp = (0xFE, 0x00, 0xFF)
            if qp in index_of:
                memo[px] = index_of[qp]
            else:
                best = min(kept, key=lambda k: sum((a - b) ** 2 for a, b in zip(k, qp)))
                memo[px] = index_of[best]
        return memo[px]

    indexes = [[0 if px is None else nearest(px) for px in row] for row in strip]
    return [FUCHSIA] + kept, indexes


def write_bmp(path, strip):
    palette, rows = palette_of(strip)
    h, w = len(rows), len(rows[0])
    stride = (w + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):
        data += bytes(row) + bytes(stride - w)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    off = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(data), 2835, 2835, len(palette), len(palette))
    with open(path, "wb") as f:
        f.write(header + info + pal + data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "platform",
                                                              "gfx", "resources")
    os.makedirs(out, exist_ok=True)
    entries = {}
    for entry in STRIPS:
        name, w, h, iw, ih, glyphs, images, looks = entry
        assert len(images) == w // iw, name
        entries[name] = entry
        for suffix, k in DENSITIES:
            write_bmp(os.path.join(out, name + suffix + ".bmp"), draw_strip(entry, k=k))
    for name, base in VARIANTS:
        for suffix, k in DENSITIES:
            write_bmp(os.path.join(out, name + suffix + ".bmp"), draw_strip(entries[base], variant=True, k=k))


if __name__ == "__main__":
    main()
