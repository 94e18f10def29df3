#!/usr/bin/env python3
"""Writes an animated WebP of a few hundred bytes whose canvas is as large as asked: one
lossless frame of FRAME x FRAME pixels (default 2) at the canvas's top-left corner, encoded
with the system's libwebp. Such a file states a picture of hundreds of megapixels in a few
bytes; the memory benchmarks convert it.

    bench/huge_canvas_webp.py WIDTH HEIGHT OUT.webp [FRAME]
"""
import ctypes
import ctypes.util
import struct
import sys


def lossless_frame(size):
    """The VP8L chunk payload of a size x size picture of one colour with some alpha."""
    webp = ctypes.CDLL(ctypes.util.find_library("webp") or "libwebp.so.7")
    webp.WebPEncodeLosslessRGBA.restype = ctypes.c_size_t
    webp.WebPEncodeLosslessRGBA.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]
    rgba = bytes([200, 120, 40, 255]) * (size * size)
    out = ctypes.POINTER(ctypes.c_uint8)()
    n = webp.WebPEncodeLosslessRGBA(rgba, size, size, size * 4, ctypes.byref(out))
    if n == 0:
        sys.exit("huge_canvas_webp.py: libwebp could not encode the frame")
    riff = ctypes.string_at(out, n)
    webp.WebPFree(out)
    # RIFF, size, WEBP, then a single VP8L chunk.
    assert riff[12:16] == b"VP8L", riff[12:16]
    length = struct.unpack("<I", riff[16:20])[0]
    return riff[20:20 + length]


def chunk(tag, payload):
    return tag + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def le24(v):
    return struct.pack("<I", v)[:3]


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.strip())
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    frame = int(sys.argv[4]) if len(sys.argv) == 5 else 2
    vp8l = lossless_frame(frame)
    vp8x = bytes([0x12, 0, 0, 0]) + le24(width - 1) + le24(height - 1)  # animation, alpha
    anim = struct.pack("<IH", 0, 0)  # background transparent black, loop forever
    anmf = le24(0) + le24(0) + le24(frame - 1) + le24(frame - 1) + le24(100) + bytes([0])
    body = b"WEBP" + chunk(b"VP8X", vp8x) + chunk(b"ANIM", anim) + chunk(b"ANMF", anmf + chunk(b"VP8L", vp8l))
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
