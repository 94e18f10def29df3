#!/usr/bin/env python3
"""Writes the pictures whose colour profile is broken, from original.png and original.jpg:
broken-profile.png (an iCCP chunk whose profile is 200 bytes of text) and broken-profile.jpg
(an APP2 ICC_PROFILE marker that claims to be piece 2 of 1)."""
import struct
import zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

png = open("original.png", "rb").read()
ihdr_end = 8 + 8 + 13 + 4
iccp = chunk(b"iCCP", b"broken\0\0" + zlib.compress(b"this is not a colour profile. " * 7))
open("broken-profile.png", "wb").write(png[:ihdr_end] + iccp + png[ihdr_end:])

jpg = open("original.jpg", "rb").read()
payload = b"ICC_PROFILE\0" + bytes([2, 1]) + b"this is not a colour profile either"
app2 = b"\xff\xe2" + struct.pack(">H", len(payload) + 2) + payload
open("broken-profile.jpg", "wb").write(jpg[:2] + app2 + jpg[2:])
