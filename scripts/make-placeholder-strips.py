#!/usr/bin/env python3
"""Writes the placeholder image strips of the built-in image lists (src/platform/gfx/resources).

Any images of the stated sizes serve: each image of a strip is a coloured tile, one shade per
button state of a multi-glyph image, on fuchsia ($FF00FF, the transparent colour). The strips are
4-bit BMP files. Run it again only to change the placeholders.
"""
import os, struct, sys

# resource name, strip width, strip height, image width, image height, glyphs
STRIPS = [
    ("ComponentImages", 672, 18, 16, 16, 1), ("ButtonImages", 1200, 20, 40, 20, 2),
    ("ButtonImages2020", 192, 16, 64, 16, 4), ("Button18x18Images2020", 360, 18, 72, 18, 4),
    ("ButtonStoreImages2020", 1632, 24, 96, 24, 4), ("SearchImages2020", 288, 24, 96, 24, 4),
    ("ExclamationTriangle", 24, 24, 24, 24, 1), ("ShellActuality2020", 128, 16, 64, 16, 4),
    ("RestrictionImages", 112, 14, 14, 14, 1), ("RestrictionImages2020", 384, 16, 16, 16, 1),
    ("EditorIcons", 1008, 24, 48, 24, 2), ("ToolbarImages", 720, 16, 16, 16, 1),
    ("ToolsToolbarImages", 240, 20, 20, 20, 1), ("ToolsToolbarDisableImages", 240, 20, 20, 20, 1),
    ("RestrictionSharings", 126, 42, 42, 42, 1), ("RestrictionSharings2020", 1020, 58, 340, 58, 4),
    ("WizardImages", 160, 32, 32, 32, 1), ("MessageBoxTypeImages", 192, 32, 32, 32, 1),
    ("MessageBoxTypeImagesSmall", 144, 24, 24, 24, 1), ("DataBaseConnectionsImages", 300, 75, 75, 75, 1),
    ("AccessRightsImages", 112, 16, 16, 16, 1), ("ScriptingButtons", 360, 20, 40, 20, 2),
    ("ClassExplorerImages", 192, 16, 16, 16, 1), ("ExportEditorImages", 192, 16, 16, 16, 1),
    ("CallCenterImages", 128, 16, 16, 16, 1), ("EMailsImages", 42, 16, 14, 16, 1),
    ("RolSiteImages", 352, 16, 32, 16, 2), ("ScriptDebuggerImages", 192, 16, 16, 16, 1),
    ("DBNavigatorImages", 308, 13, 28, 13, 2), ("DBNavigatorImages2020", 768, 16, 64, 16, 4),
    ("TreeNodeIcons1", 121, 11, 11, 11, 1), ("TreeNodeIcons2", 176, 16, 16, 16, 1),
    ("TreeNodeShell", 16, 16, 16, 16, 1), ("DevDocHistoryImages", 96, 16, 16, 16, 1),
    ("FieldTypesImages", 144, 16, 16, 16, 1), ("DefsCompImages", 64, 16, 16, 16, 1),
    ("XMLTreeImages", 64, 16, 16, 16, 1), ("CommDocImages", 64, 16, 16, 16, 1),
    ("CryptCertificateImages", 64, 16, 16, 16, 1), ("POSPrintServerImages", 96, 32, 32, 32, 1),
    ("ScriptDebuggerBookmarkImages", 143, 14, 11, 14, 1), ("GraphImages", 100, 25, 25, 25, 1),
    ("DynSqlEditorImages", 32, 16, 16, 16, 1), ("StorageExplorerImages", 64, 16, 16, 16, 1),
    ("MultigridInPlaceEditorStyleImages", 156, 14, 13, 14, 3), ("StateImages", 256, 16, 16, 16, 1),
    ("SiteTopImages", 600, 30, 120, 30, 4), ("PopupMenuImages", 300, 25, 25, 25, 4),
    ("ConnectionColors", 220, 18, 20, 18, 1), ("AgendaTileColors", 220, 18, 20, 18, 1),
    ("AgendaPopupColors", 275, 25, 25, 25, 1), ("AgendaPopupSelColors", 275, 25, 25, 25, 1),
    ("AgengaTileImages", 36, 18, 18, 18, 1), ("AgendaTileIndicatorImages", 42, 14, 14, 14, 1),
    ("AgendaTileCloseImages", 16, 16, 16, 16, 1), ("GridsImages2020", 32, 16, 16, 16, 1),
    ("GridIndicators", 126, 7, 9, 7, 1), ("QueryUncompleteConditions", 16, 16, 16, 16, 1),
]
# The colour variant 1 of the grid indicators: the same sizes in other colours.
VARIANTS = [("GRIDINDICATORS_1", "GridIndicators", 3)]

FUCHSIA = 0
PALETTE = [(0xFF, 0x00, 0xFF), (0x1F, 0x4E, 0x9A), (0x2E, 0x8B, 0x57), (0xC0, 0x39, 0x2B),
           (0xE6, 0x7E, 0x22), (0x8E, 0x44, 0xAD), (0x16, 0xA0, 0x85), (0x7F, 0x8C, 0x8D),
           (0x34, 0x98, 0xDB), (0xF1, 0xC4, 0x0F), (0x27, 0xAE, 0x60), (0xE7, 0x4C, 0x3C),
           (0x95, 0xA5, 0xA6), (0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x00), (0xBD, 0xC3, 0xC7)]


def strip_pixels(w, h, iw, ih, glyphs, colour_base):
    rows = [[FUCHSIA] * w for _ in range(h)]
    state_w = iw // glyphs if glyphs > 1 and iw % glyphs == 0 else iw
    for image in range(w // iw):
        colour = 1 + (image + colour_base) % 12
        for state in range(max(1, iw // state_w)):
            x0 = image * iw + state * state_w
            # Disabled and hot states of a multi-state image get the grey and the light tiles.
            c = colour if state == 0 else (12 if state == 3 else (15 if state == 2 else 13 if colour == 14 else colour))
            inset = 1 if min(state_w, ih) < 12 else 2
            for y in range(inset, ih - inset):
                for x in range(x0 + inset, x0 + state_w - inset):
                    edge = y in (inset, ih - inset - 1) or x in (x0 + inset, x0 + state_w - inset - 1)
                    rows[y][x] = 14 if edge and state_w >= 12 else c
    return rows


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = ((w * 4 + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, v in enumerate(row):
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        data += line
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    off = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "platform", "gfx", "resources")
    os.makedirs(out, exist_ok=True)
    sizes = {}
    for i, (name, w, h, iw, ih, glyphs) in enumerate(STRIPS):
        sizes[name] = (w, h, iw, ih, glyphs)
        write_bmp(os.path.join(out, name + ".bmp"), strip_pixels(w, h, iw, ih, glyphs, i))
    for name, base, shift in VARIANTS:
        w, h, iw, ih, glyphs = sizes[base]
        write_bmp(os.path.join(out, name + ".bmp"), strip_pixels(w, h, iw, ih, glyphs, shift))


if __name__ == "__main__":
    main()
