#!/usr/bin/env python3
"""Makes the inputs of the golden conversion cases: picture.bmp and setting.QLS per folder.

    python3 tests/golden/make_cases.py [CASE...]

Without names every case in CASES is (re)made; the bytes depend on nothing but this file,
so re-making an existing case changes nothing. The expected output files are not made
here: they are what quorlin-cli writes, recorded by golden_test in its update mode (see
README.md). Standard library only.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PICTURE = "picture.bmp"
SETTING = "setting.QLS"

# --- Pictures -------------------------------------------------------------------------


class Lcg:
    """A fixed 31-bit linear congruential generator, so that the noise never depends on
    the Python version."""

    def __init__(self, seed):
        self.state = seed & 0x7FFFFFFF

    def next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 16) % n


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def hue_color(h, s, v):
    """h in 0..1535 (six sectors of 256), s and v in 0..255; integer arithmetic only."""
    sector, f = divmod(h % 1536, 256)
    p = v * (255 - s) // 255
    q = v * (255 - s * f // 255) // 255
    t = v * (255 - s * (255 - f) // 255) // 255
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][sector]


def make_pixels(width, height, seed):
    """Rows top to bottom of (r, g, b): a hue sweep that darkens and pales downwards, noise,
    and a few flat, hard-edged shapes, so that the palette, dither and error paths all
    have work: smooth ramps, fine noise, exact colours and sharp edges."""
    rng = Lcg(seed)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            h = (x * 1536 // width + y * 97 // height + seed * 53) % 1536
            s = 255 - y * 160 // max(1, height - 1)
            v = 255 - y * 120 // max(1, height - 1)
            r, g, b = hue_color(h, s, v)
            n = rng.next(41) - 20
            r, g, b = clamp(r + n), clamp(g + rng.next(41) - 20), clamp(b - n)
            if x * 4 < width and y * 3 > height * 2:  # a black block, bottom left
                r, g, b = 0, 0, 0
            elif x * 5 > width * 4 and y * 4 < height:  # a white block, top right
                r, g, b = 255, 255, 255
            elif (x + y) % 11 == 0 and y * 2 > height:  # thin orange diagonals
                r, g, b = 255, 128, 0
            elif abs(x - width // 2) + abs(y - height // 2) < min(width, height) // 6:
                r, g, b = 40, 200, 230  # a flat cyan diamond in the middle
            row.append((r, g, b))
        rows.append(row)
    return rows


def bmp_file(rows, bits):
    """A bottom-up BMP with a 40-byte info header: 24 or 32 bits, or 8 bits indexed into a
    6x6x6 cube (the nearest of its levels)."""
    height, width = len(rows), len(rows[0])
    table = b""
    if bits == 8:
        levels = [0, 51, 102, 153, 204, 255]
        table = b"".join(bytes((levels[i % 6], levels[i // 6 % 6], levels[i // 36], 0)) for i in range(216))
        table += bytes(4 * (256 - 216))
    stride = (width * bits + 31) // 32 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            if bits == 8:
                line.append((r + 25) // 51 * 36 + (g + 25) // 51 * 6 + (b + 25) // 51)
            elif bits == 24:
                line += bytes((b, g, r))
            else:
                line += bytes((b, g, r, 0))
        data += line + bytes(stride - len(line))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       256 if bits == 8 else 0, 0)
    return header + info + table + bytes(data)


# --- Setting files ----------------------------------------------------------------------

# Offsets and types of the 316-byte ConvertSetting record (engine/convert_setting.h).
FIELDS = {
    "screenMode": (0, "i"), "errorIgnore": (4, "i"), "errorDiffusion": (8, "B"),
    "interlace": (9, "B"), "paletteSelectMode": (12, "i"), "errorMultiply": (16, "f"),
    "fixedPalette": (20, "B"), "resize": (21, "B"), "paletteOutput": (216, "i"),
    "autoFileName": (220, "B"), "yjkAlgorithm": (224, "i"), "recalcJK": (228, "B"),
    "ditherPattern": (232, "i"), "outputTarget": (236, "i"), "sourceBits": (256, "i"),
    "ditherSynthesis": (260, "i"), "noColorZero": (264, "B"), "colorZeroMode": (268, "i"),
    "colorZeroColor": (272, "I"), "colorZeroX": (276, "i"), "colorZeroY": (280, "i"),
    "netTile": (284, "B"), "paletteSort": (288, "i"), "alwaysDefault": (292, "B"),
    "settingToUse": (296, "i"), "line192": (300, "B"), "resampleMode": (304, "i"),
    "aspectMode": (308, "i"), "fillColor": (312, "I"),
}
PALETTE_AT, COLOR_MODE_AT, RECORD_SIZE = 24, 240, 316

# The built-in defaults of ResetSetting, pad bytes zero.
DEFAULT_PALETTE = [(0, 0, 0), (0, 0, 0), (1, 6, 1), (3, 7, 3), (1, 1, 7), (2, 3, 7), (5, 1, 1), (2, 6, 7),
                   (7, 1, 1), (7, 3, 3), (6, 6, 1), (6, 6, 4), (1, 4, 1), (6, 2, 5), (5, 5, 5), (7, 7, 7)]
DEFAULTS = {"screenMode": 2, "errorMultiply": 0.43, "errorDiffusion": 1, "paletteOutput": 1,
            "autoFileName": 1, "yjkAlgorithm": 1, "recalcJK": 1, "ditherPattern": 2,
            "outputTarget": 3, "settingToUse": 1}

AUTOMATIC, NO_USE, CUSTOM = 0, 1, 2
FILE_ONLY, FILE_AND_PREVIEW = 1, 3


def color(rgb):
    """#RRGGBB as the record's colour word: red in bits 0-7, green 8-15, blue 16-23."""
    v = int(rgb[1:], 16)
    return (v >> 16) | (v & 0xFF00) | (v & 0xFF) << 16


def setting_record(changes):
    """The record of the defaults with `changes`: field names as in FIELDS, plus "palette"
    {index: (red, green, blue) levels} and "colorMode" {index: mode}."""
    record = bytearray(RECORD_SIZE)
    values = dict(DEFAULTS)
    values.update({k: v for k, v in changes.items() if k not in ("palette", "colorMode")})
    for name, value in values.items():
        offset, kind = FIELDS[name]
        struct.pack_into("<" + kind, record, offset, color(value) if isinstance(value, str) else value)
    palette = list(DEFAULT_PALETTE)
    for index, rgb in changes.get("palette", {}).items():
        palette[index] = rgb
    for index, (r, g, b) in enumerate(palette):
        struct.pack_into("<iii", record, PALETTE_AT + 12 * index, g, r, b)
    for index, mode in changes.get("colorMode", {}).items():
        record[COLOR_MODE_AT + index] = mode
    return bytes(record)


# --- The cases ------------------------------------------------------------------------------
# name: (picture width, height, bits per pixel, noise seed, setting changes). Previews are
# 636 KB each whatever the mode, so only the cases that stand for a drawing routine of their
# own keep outputTarget "file and preview"; the rest write no preview. Most use
# line192 (where it applies) for smaller files.

CASES = {
    # SCREEN2/4 tiles, palette in the file, stretched; preview of the tile drawing.
    "sc2_resize_preview": (48, 36, 24, 1, {
        "screenMode": 0, "resize": 1, "outputTarget": FILE_AND_PREVIEW}),
    # SCREEN3 blocks from a picture of exactly 64x48 (fitted without a copy), an 8-bit
    # indexed BMP, brick dither, automatic entries sorted by increasing colour.
    "sc3_exact_brick_sorted": (64, 48, 8, 2, {
        "screenMode": 1, "ditherPattern": 4, "paletteSort": 1, "outputTarget": FILE_ONLY}),
    # SCREEN5 with the palette inside the file; the picture left unstretched in the top-left
    # corner of a filled screen; entries 0 and 15 fixed by hand, the rest picked by count.
    "sc5_palette_inside_fill": (42, 30, 24, 3, {
        "screenMode": 2, "paletteOutput": 1, "fillColor": "#306090", "paletteSelectMode": 1,
        "palette": {0: (0, 0, 1), 15: (7, 6, 5)}, "colorMode": {0: CUSTOM, 15: CUSTOM},
        "outputTarget": FILE_ONLY}),
    # SCREEN5 with a .PL5 palette file, antialiased stretch of an odd-sized picture, grain
    # dither piled up on all three components.
    "sc5_pl5_antialias_grain": (37, 29, 24, 4, {
        "screenMode": 2, "line192": 1, "paletteOutput": 2, "resize": 1, "resampleMode": 1,
        "ditherPattern": 5, "ditherSynthesis": 1, "outputTarget": FILE_ONLY}),
    # The 50%:50% net tile in a 16-colour mode, colour 0 left out, two entries unused.
    "sc5_nettile_no_color0": (40, 30, 24, 5, {
        "screenMode": 2, "line192": 1, "paletteOutput": 0, "resize": 1, "netTile": 1,
        "noColorZero": 1, "colorMode": {7: NO_USE, 9: NO_USE}, "outputTarget": FILE_ONLY}),
    # An interlaced SCREEN5 pair from an unstretched picture (halved in width); colour 0
    # taken from the pixel at (3, 5); random dots moved along X.
    "sc5_interlace_color0_xy": (64, 48, 24, 6, {
        "screenMode": 2, "line192": 1, "interlace": 1, "paletteOutput": 0, "colorZeroMode": 2,
        "colorZeroX": 3, "colorZeroY": 5, "ditherPattern": 1, "ditherSynthesis": 2,
        "outputTarget": FILE_ONLY}),
    # An interlaced SCREEN6 pair with a .CSV palette (written once per field); preview of
    # the 4-colour 512-dot drawing of interlaced rows.
    "sc6_interlace_csv_preview": (48, 36, 24, 7, {
        "screenMode": 3, "line192": 1, "interlace": 1, "paletteOutput": 3, "resize": 1,
        "outputTarget": FILE_AND_PREVIEW}),
    # SCREEN6 in its 256-line form with a .PL6 file: the most frequent colours, lite net
    # moved along Y, entries sorted by decreasing colour.
    "sc6_256lines_pl6_max": (32, 24, 24, 8, {
        "screenMode": 9, "paletteOutput": 2, "resize": 1, "paletteSelectMode": 1,
        "ditherPattern": 7, "ditherSynthesis": 3, "paletteSort": 4, "outputTarget": FILE_ONLY}),
    # SCREEN7 in aspect mode (widened by 5/3 to look right on the MSX; a small picture is not
    # enlarged), 6-bit source, a weaker and thresholded error diffusion, rough net.
    "sc7_aspect_6bit": (56, 40, 24, 9, {
        "screenMode": 4, "line192": 1, "paletteOutput": 0, "resize": 1, "aspectMode": 1,
        "sourceBits": 2, "errorMultiply": 0.3, "errorIgnore": 6, "ditherPattern": 6,
        "fillColor": "#402010", "outputTarget": FILE_ONLY}),
    # SCREEN8 from a 32-bit BMP without error diffusion: half tone and the net tile alone.
    "sc8_nettile_no_diffusion": (44, 33, 32, 10, {
        "screenMode": 5, "line192": 1, "resize": 1, "errorDiffusion": 0, "ditherPattern": 8,
        "netTile": 1, "outputTarget": FILE_ONLY}),
    # SCREEN10/11 with the "MSX2+ POWERFUL BOOK" YJK search, J and K not recalculated,
    # antialiased stretch, no dither.
    "sc10_powerful_book": (40, 30, 24, 11, {
        "screenMode": 6, "line192": 1, "resize": 1, "resampleMode": 1, "yjkAlgorithm": 2,
        "recalcJK": 0, "ditherPattern": 0, "outputTarget": FILE_ONLY}),
    # SCREEN12 keeping colour 0 free (appointed colour); preview of the YJK drawing between
    # the 192-line bands.
    "sc12_color0_preview": (48, 36, 24, 12, {
        "screenMode": 7, "line192": 1, "resize": 1, "colorZeroMode": 1, "colorZeroColor": "#000000",
        "yjkAlgorithm": 4, "outputTarget": FILE_AND_PREVIEW}),
    # SCREEN5 in its 256-line form with the whole palette fixed by hand (nothing generated)
    # and sorted; named .SC5 though the file carries no palette.
    "sc5_256lines_fixed_palette": (36, 36, 24, 13, {
        "screenMode": 8, "paletteOutput": 1, "resize": 1, "fixedPalette": 1, "paletteSort": 3,
        "palette": {1: (7, 0, 0), 2: (0, 7, 0), 3: (0, 0, 7), 4: (7, 7, 0), 5: (0, 7, 7),
                    6: (7, 0, 7), 7: (3, 3, 3), 8: (7, 4, 0), 9: (2, 0, 4)},
        "colorMode": {i: CUSTOM for i in range(16)}, "outputTarget": FILE_ONLY}),
}


def make_case(name):
    width, height, bits, seed, changes = CASES[name]
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, PICTURE), "wb") as f:
        f.write(bmp_file(make_pixels(width, height, seed), bits))
    with open(os.path.join(folder, SETTING), "wb") as f:
        f.write(setting_record(changes))


def main(names):
    unknown = [n for n in names if n not in CASES]
    if unknown:
        sys.exit("unknown case: " + ", ".join(unknown))
    for name in names or CASES:
        make_case(name)
        print("made", name)


if __name__ == "__main__":
    main(sys.argv[1:])
