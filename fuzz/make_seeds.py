#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The BMP seeds are the sample pictures of samples/ cut down to a few pixels, one per bit
count and header kind; the image plug-in gets small PNGs cut from them and the small pictures of each format in
tests/data/images; the rest are crafted cases. Run from anywhere:
    python3 fuzz/make_seeds.py
The files are committed; run it again only to change the seeds.
"""
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(ROOT, "samples")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

SETTING_BYTES = 316


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- BMP pictures --------------------------------------------------------------------

def crop_bmp(path, width, height):
    """The packed bitmap (no file header) of the bottom-left width x height pixels."""
    data = open(path, "rb").read()
    packed = data[14:]
    header_size, w, h, planes, bits, compression = struct.unpack_from("<IiiHHI", packed, 0)
    colors_used = struct.unpack_from("<I", packed, 32)[0]
    if bits <= 8:
        table = 4 * (colors_used or (1 << bits))
    elif compression == 3 and header_size == 40:
        table = 12
    else:
        table = 0
    head = bytearray(packed[:header_size + table])
    if compression != 0 and compression != 3:
        # Run-length data cannot be cut by rows: keep the header and a little of the data.
        struct.pack_into("<ii", head, 4, width, height)
        return bytes(head) + packed[header_size + table:header_size + table + 64]
    row = ((bits * w + 31) // 32) * 4
    new_row = ((bits * width + 31) // 32) * 4
    offset = struct.unpack_from("<I", data, 10)[0] - 14
    rows = b""
    for y in range(height):
        src = packed[offset + y * row:offset + y * row + new_row]
        rows += src + b"\0" * (new_row - len(src))
    struct.pack_into("<ii", head, 4, width, height)
    struct.pack_into("<I", head, 20, len(rows))
    return bytes(head) + rows


def with_file_header(packed):
    return b"BM" + struct.pack("<IHHI", 14 + len(packed), 0, 0, 54) + packed


def crafted_bmp(width, height, bits, compression=0, header=40, colors_used=0, rows=None):
    if bits <= 8:
        n = colors_used or (1 << bits)
        table = b"".join(struct.pack("<BBBB", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0)
                         for i in range(n))
    elif compression == 3 and header == 40:
        table = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    else:
        table = b""
    row = ((bits * width + 31) // 32) * 4
    if rows is None:
        rows = bytes((i * 7 + 3) & 255 for i in range(row * max(height, 0)))
    head = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                       len(rows), 2835, 2835, colors_used, 0)
    head += b"\0" * (header - 40)
    return head + table + rows


def bmp_seeds():
    seeds = {}
    for name, size in [("chelsea-1bit", (19, 5)), ("chelsea-4bit", (11, 6)),
                       ("chelsea-8bit", (9, 4)), ("chelsea-16bit-565", (7, 5)),
                       ("chelsea", (8, 8)), ("chelsea-32bit-v5header", (6, 5)),
                       ("coffee-256x212", (16, 12)), ("astronaut", (12, 9)),
                       ("chelsea-8bit-rle8", (8, 8))]:
        seeds[name] = crop_bmp(os.path.join(SAMPLES, name + ".bmp"), *size)
    seeds["crafted-8bit-3colours"] = crafted_bmp(5, 3, 8, colors_used=3)
    seeds["crafted-32bit-masks"] = crafted_bmp(3, 2, 32, compression=3)
    seeds["crafted-16bit-masks"] = crafted_bmp(4, 4, 16, compression=3)
    seeds["crafted-1x1-24bit"] = crafted_bmp(1, 1, 24)
    seeds["crafted-header-56"] = crafted_bmp(2, 2, 24, header=56)
    seeds["crafted-short-rows"] = crafted_bmp(8, 8, 24)[:-10]
    seeds["crafted-top-down"] = crafted_bmp(4, -4, 24)
    seeds["crafted-wide-1bit"] = crafted_bmp(2000, 1, 1)
    return seeds


# --- Setting records -------------------------------------------------------------------

DEFAULT_PALETTE = [(0, 0, 0), (0, 0, 0), (1, 6, 1), (3, 7, 3), (1, 1, 7), (2, 3, 7), (5, 1, 1),
                   (2, 6, 7), (7, 1, 1), (7, 3, 3), (6, 6, 1), (6, 6, 4), (1, 4, 1), (6, 2, 5),
                   (5, 5, 5), (7, 7, 7)]  # red, green, blue


def setting(**fields):
    """A 316-byte record: the defaults with some fields changed."""
    v = dict(screenMode=2, errorIgnore=0, errorDiffusion=1, interlace=0, paletteSelectMode=0,
             errorMultiply=0.43, fixedPalette=0, resize=0, palette=DEFAULT_PALETTE,
             paletteOutput=1, autoFileName=1, yjkAlgorithm=1, recalcJK=1, ditherPattern=2,
             outputTarget=3, colorMode=[0] * 16, sourceBits=0, ditherSynthesis=0,
             noColorZero=0, colorZeroMode=0, colorZeroColor=0, colorZeroX=0, colorZeroY=0,
             netTile=0, paletteSort=0, alwaysDefault=0, settingToUse=1, line192=0,
             resampleMode=0, aspectMode=0, fillColor=0)
    v.update(fields)
    b = struct.pack("<iiBBxxifBBxx", v["screenMode"], v["errorIgnore"], v["errorDiffusion"],
                    v["interlace"], v["paletteSelectMode"], v["errorMultiply"],
                    v["fixedPalette"], v["resize"])
    for r, g, bl in v["palette"]:
        b += struct.pack("<iii", g, r, bl)
    b += struct.pack("<iBxxxiBxxxii", v["paletteOutput"], v["autoFileName"], v["yjkAlgorithm"],
                     v["recalcJK"], v["ditherPattern"], v["outputTarget"])
    b += bytes(v["colorMode"])
    b += struct.pack("<iiBxxxiIiiBxxxiBxxxiBxxxiiI", v["sourceBits"], v["ditherSynthesis"],
                     v["noColorZero"], v["colorZeroMode"], v["colorZeroColor"],
                     v["colorZeroX"], v["colorZeroY"], v["netTile"], v["paletteSort"],
                     v["alwaysDefault"], v["settingToUse"], v["line192"], v["resampleMode"],
                     v["aspectMode"], v["fillColor"])
    assert len(b) == SETTING_BYTES, len(b)
    return b


def two_parts(first, second):
    return struct.pack("<H", len(first)) + first + second


def config_block(folder):
    return folder + b"\0" * (260 - len(folder))


def packed_to_png(packed):
    """A PNG (8-bit RGB, no filter) of a 24-bit packed bitmap."""
    header_size, w, h, _, bits = struct.unpack_from("<IiiHH", packed, 0)
    assert bits == 24
    row = ((24 * w + 31) // 32) * 4
    raw = b""
    for y in range(h - 1, -1, -1):  # the PNG's rows from the top
        src = packed[header_size + y * row:header_size + y * row + 3 * w]
        raw += b"\0" + b"".join(bytes((src[i + 2], src[i + 1], src[i])) for i in range(0, 3 * w, 3))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def info_and_pixels(packed):
    header_size, w, h, _, bits, compression = struct.unpack_from("<IiiHHI", packed, 0)
    colors_used = struct.unpack_from("<I", packed, 32)[0]
    if bits <= 8:
        table = 4 * (colors_used or (1 << bits))
    elif compression == 3 and header_size == 40:
        table = 12
    else:
        table = 0
    return packed[:header_size + table], packed[header_size + table:]


# --- The targets ------------------------------------------------------------------------

def main():
    bmps = bmp_seeds()
    for name, packed in bmps.items():
        put("bmp_decode", name, packed)
        put("bmp_file", name + ".bmp", with_file_header(packed))
    put("bmp_file", "short-53-bytes.bmp", with_file_header(bmps["crafted-1x1-24bit"])[:53])
    put("bmp_file", "not-bm.bmp", b"XM" + with_file_header(bmps["crafted-1x1-24bit"])[2:])

    # The plug-in route: the two blocks of a plug-in, and picture files for the image plug-in.
    for name, packed in bmps.items():
        info, pixels = info_and_pixels(packed)
        put("plugin_pack", name, two_parts(info, pixels))
    put("plugin_pack", "info-short", two_parts(bmps["chelsea-8bit"][:300], b"\0" * 64))
    put("image_plugin", "chelsea-cut.png", packed_to_png(crop_bmp(os.path.join(SAMPLES, "chelsea.bmp"), 16, 12)))
    put("image_plugin", "coffee-cut.png", packed_to_png(crop_bmp(os.path.join(SAMPLES, "coffee-256x212.bmp"), 9, 7)))
    images = os.path.join(ROOT, "tests", "data", "images")
    for name in ["alpha.webp", "animated.gif", "animated.webp", "baseline.jpg", "cmyk.jpg",
                 "exif-rotated.jpg", "grey.jpg", "grey4.png", "interlaced-alpha.png", "lossy.webp",
                 "palette-alpha.png", "progressive.jpg", "rgb16.png"]:
        if os.path.exists(os.path.join(images, name)):
            os.makedirs(os.path.join(CORPUS, "image_plugin"), exist_ok=True)
            shutil.copyfile(os.path.join(images, name), os.path.join(CORPUS, "image_plugin", name))

    # Inputs that once cost a target far more than their size, in every target's corpus, so
    # that each fuzzer starts from them: GIFs whose first frame lies far outside the screen.
    regressions = os.path.join(ROOT, "tests", "data", "fuzz-regressions", "image_plugin")
    for name in sorted(os.listdir(regressions)):
        if name.endswith(".gif"):
            data = open(os.path.join(regressions, name), "rb").read()
            for target in ["bmp_decode", "bmp_file", "persist", "palette_file", "expression",
                           "script", "convert_image", "plugin_pack", "image_plugin"]:
                put(target, name, data)

    # One whole conversion: flags, record, picture.
    picture = crop_bmp(os.path.join(SAMPLES, "coffee-256x212.bmp"), 12, 10)
    tiny = crop_bmp(os.path.join(SAMPLES, "chelsea-4bit.bmp"), 9, 8)
    cases = {
        "screen5-default": (0, setting(), picture),
        "screen2": (0, setting(screenMode=0, ditherPattern=4), picture),
        "screen3": (2, setting(screenMode=1), tiny),
        "screen6-interlace": (0, setting(screenMode=3, interlace=1, netTile=1), picture),
        "screen7-resize-aa": (0, setting(screenMode=4, resize=1, resampleMode=1, aspectMode=1), picture),
        "screen8-tile": (4, setting(screenMode=5, netTile=1, noColorZero=1), picture),
        "screen10-yjk": (0, setting(screenMode=6, yjkAlgorithm=2, ditherPattern=8), picture),
        "screen12-yjk-files": (4, setting(screenMode=7, yjkAlgorithm=4, paletteOutput=3), picture),
        "screen5-256lines-max": (0, setting(screenMode=8, paletteSelectMode=1, paletteSort=3), picture),
        "screen7-256-line192": (0, setting(screenMode=10, line192=1, paletteSort=4), tiny),
        "screen12-256-interlace": (0, setting(screenMode=13, interlace=1, yjkAlgorithm=3), tiny),
        "colour-zero-pick": (2, setting(colorZeroMode=2, colorZeroX=-5, colorZeroY=10000,
                                        colorMode=[2, 1, 0, 2] + [0] * 12), picture),
        "fixed-palette-pl": (4, setting(fixedPalette=1, paletteSort=2, paletteOutput=2), picture),
        "raw-out-of-range": (1, setting(screenMode=0, interlace=1, ditherPattern=77,
                                        ditherSynthesis=-3, sourceBits=9, yjkAlgorithm=9,
                                        errorMultiply=float("nan"), errorIgnore=-5,
                                        paletteSort=9, resampleMode=5, colorMode=[7] * 16,
                                        palette=[(9, 12, 255)] * 16), picture),
        "raw-huge-multiply": (1, setting(screenMode=5, errorMultiply=1e30, errorIgnore=-100), picture),
        "resize-too-small": (0, setting(resize=1), crafted_bmp(7, 100, 1)),
        "resize-wide": (0, setting(resize=1, aspectMode=1), crafted_bmp(3000, 8, 1)),
        "short-record": (0, setting()[:40], b""),
    }
    for name, (flags, record, pic) in cases.items():
        put("convert_image", name, bytes([flags]) + record + pic)

    # Setting file and configuration file.
    put("persist", "defaults", two_parts(setting(), config_block(b"/usr/lib/quorlin/plugin/")))
    put("persist", "empty-both", two_parts(b"", b""))
    put("persist", "short-setting", two_parts(setting()[:21], b"plug/"))
    put("persist", "long-setting", two_parts(setting() + b"\xff" * 84, b"x" * 300))
    put("persist", "out-of-range", two_parts(
        setting(screenMode=-1, outputTarget=4, ditherPattern=-1, paletteOutput=-1,
                errorIgnore=300, errorMultiply=-0.25, interlace=1, yjkAlgorithm=17,
                settingToUse=7),
        config_block(b"\xe3\x83\x97/")))
    put("persist", "cluster-palette", two_parts(setting(paletteSelectMode=2, paletteOutput=4,
                                                        yjkAlgorithm=5), b"\0"))
    put("persist", "nan-multiply", two_parts(setting(screenMode=15, interlace=1,
                                                     errorMultiply=float("nan")), b"\0"))

    # Palette files: byte 0 picks the name (see FuzzPaletteFile), then the file.
    pl = bytes(((i * 0x35) & 0x77) for i in range(32)) * 8
    put("palette_file", "pl5", b"\x00" + pl)
    put("palette_file", "pl-short", b"\x01" + pl[:13])
    def bsave(address, end):
        image = bytearray(end + 1)
        image[address:address + 32] = pl[:32]
        return b"\xfe" + struct.pack("<HHH", 0, end, 0) + bytes(image)
    put("palette_file", "sc5", b"\x03" + bsave(0x7680, 0x76A0))
    put("palette_file", "sc7-field", b"\x06" + bsave(0xFA80, 0xFAA0))
    put("palette_file", "sc2", b"\x08" + bsave(0x1B80, 0x1BA0))
    put("palette_file", "sc3-short", b"\x0a" + bsave(0x2020, 0x2020)[:0x2030])

    # Expressions.
    for i, text in enumerate([b"1+2*3", b"&H1F", b"1FH", b"101B", b"-(4-6)*3 MOD 5",
                              b"NOT 5 AND 3 OR 8 XOR 1", b"2147483647+1", b"-2147483648/-1",
                              b"7/0", b"10D / 3d", b"((((((((((1))))))))))", b"(" * 60 + b"1",
                              b"~1 | 2 & 3 ^ 4 % 3", b"  42  ,rest", b"0123456789" * 14,
                              b"1 2", b"(1)(2)", b"+-+-+-~~1"]):
        put("expression", "expr-%02d" % i, text)

    # Scripts (Shift-JIS bytes for the Japanese words).
    scripts = {
        "convert-default": b"CONVERT\r\n",
        "screen-modes": b"SCREEN 5 CONVERT\r\nscreen 8 convert\r\nSCREEN 12 CONVERT\r\n",
        "settings": b'LOADSETTING "r.qls"\r\nSETFILENAME "b.bmp"\r\nCONVERT\r\n',
        "flags": b"SETFLAG GOSA=ON SETFLAG INTERACE = TRUE SETFLAG TILE=off\r\n"
                 b"SETFLAG RESIZE=on SCREEN 2 CONVERT\r\n",
        "palette": b"PALETTE 1,7,0,0 PALETTE 2, 0, 7, 0\r\nPALMODE 1,CUSTOM PALMODE 2,NOUSE\r\n"
                   b"SETFLAG PALNOCHG=TRUE CONVERT\r\n",
        "numbers": b"CUTERR 10H GOSAVAL 250 SELCOLMODE MAX DITHERADD Y ALGOMODE POWERFUL\r\n"
                   b"SCREEN 11 CONVERT\r\n",
        "comment-msg": b"; a comment\r\nMSG \"hello\"\r\n;bad\r\n",
        "japanese": b"\x89\xe6\x96\xca\x83\x82\x81\x5b\x83\x68 7\r\n"
                    b"\x83\x74\x83\x89\x83\x4f \x8c\xeb\x8d\xb7\x8a\x67\x8e\x55=FALSE\r\n"
                    b"\x95\xcf\x8a\xb7\x8f\x88\x97\x9d\r\n",
        "errors": b"SETTING\r\nSCREEN 9\r\n",
        "unterminated": b'MSG "abc\r\n"',
        "missing-file": b'SETFILENAME "none.bmp" CONVERT',
        "blank-name": b'SETFILENAME "" CONVERT',
    }
    for name, text in scripts.items():
        put("script", name, text)

    msx_seeds()


# --- MSX screen files ----------------------------------------------------------------

MSX_NAMES = ["x.SC2", "x.SC3", "x.SC4", "x.SC5", "x.SC6", "x.SC7", "x.SC8", "x.SCA", "x.SCB", "x.SCC",
             "x.SR2", "x.SR3", "x.SR5", "x.SR6", "x.SR7", "x.SR8", "x.SRA", "x.SRC",
             "x.S51", "x.S50", "x.s61", "x.S70", "x.S81", "x.SA0", "x.SC1", "x.SC0",
             "x.S20", "x.bmp", "x.SC9", "noextension"]


def bsave(data, start=0):
    return struct.pack("<BHHH", 0xFE, start, start + len(data) - 1, 0) + bytes(data)


def pattern(n, seed):
    """n bytes of a repeatable pattern that uses every value."""
    return bytes((i * 37 + seed * 11 + (i >> 7) * 5) & 0xFF for i in range(n))


def msx_input(name, screen, other=b"", partner=False, palette=False):
    """The input of the msx_plugin target: name index, flags, then the two files."""
    flags = (1 if partner else 0) | (2 if palette else 0)
    return bytes([MSX_NAMES.index(name), flags]) + struct.pack("<H", len(screen)) + screen + other


def msx_seeds():
    pal = bytes([0x00, 0x00, 0x11, 0x06, 0x33, 0x07, 0x17, 0x01, 0x27, 0x03, 0x61, 0x01, 0x27, 0x06,
                 0x71, 0x01, 0x73, 0x03, 0x61, 0x06, 0x64, 0x06, 0x11, 0x04, 0x65, 0x02, 0x55, 0x05,
                 0x77, 0x07, 0x00, 0x00])
    # SCREEN2/4 with its sequential name table and the palette inside.
    sc2 = bytearray(pattern(0x3800, 2))
    sc2[0x1800:0x1B00] = bytes(n % 256 for n in range(768))
    sc2[0x1B80:0x1BA0] = pal
    put("msx_plugin", "sc2-palette", msx_input("x.SC2", bsave(sc2)))
    # SCREEN3 with the palette inside, and without it beside a .PL3 file.
    sc3 = bytearray(0x2040)
    sc3[0:0x600] = pattern(0x600, 3)
    sc3[0x800:0xB00] = bytes((r // 4) * 32 + c for r in range(24) for c in range(32))
    sc3[0x2020:0x2040] = pal
    put("msx_plugin", "sc3-palette", msx_input("x.SC3", bsave(sc3)))
    put("msx_plugin", "sr3-pl3", msx_input("x.SR3", bsave(sc3[:0xB00]), pal * 8, palette=True))
    # The bitmap modes, a few lines each; SCREEN5 also whole with its palette table behind.
    for name, line, lines in [("x.SR5", 128, 16), ("x.SR6", 128, 16), ("x.SR7", 256, 8), ("x.SR8", 256, 8),
                              ("x.SRA", 256, 8), ("x.SRC", 256, 8), ("x.SCB", 256, 4)]:
        put("msx_plugin", name[2:].lower() + "-lines", msx_input(name, bsave(pattern(line * lines, lines)),
                                                                  pal * 8, palette=True))
    sc5 = bytearray(0x76A0)
    sc5[0:0x6A00] = pattern(0x6A00, 5)
    sc5[0x7680:0x76A0] = pal
    put("msx_plugin", "sc5-palette", msx_input("x.SC5", bsave(sc5)))
    # Interlaced pairs: both fields, a partner of other lines, a missing partner.
    even, odd = bsave(pattern(128 * 6, 1)), bsave(pattern(128 * 6, 2))
    put("msx_plugin", "s51-pair", msx_input("x.S51", even, odd, partner=True))
    put("msx_plugin", "s50-pair", msx_input("x.S50", odd, even, partner=True, palette=True))
    put("msx_plugin", "sc1-pair", msx_input("x.SC1", bsave(pattern(256 * 3, 3)), bsave(pattern(256 * 3, 4)),
                                            partner=True))
    put("msx_plugin", "s70-other-lines", msx_input("x.S70", bsave(pattern(256 * 4, 5)), bsave(pattern(256 * 2, 6)),
                                                   partner=True))
    put("msx_plugin", "s81-no-partner", msx_input("x.S81", bsave(pattern(256 * 2, 7))))
    # Headers that lie: a file shorter than its end address, a start address that is not 0.
    put("msx_plugin", "sr5-truncated", msx_input("x.SR5", bsave(pattern(128 * 8, 8))[:500]))
    put("msx_plugin", "sr8-start", msx_input("x.SR8", bsave(pattern(256 * 2, 9), start=0x100)))


if __name__ == "__main__":
    sys.exit(main())
