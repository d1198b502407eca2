#!/usr/bin/env python3
"""Writes the hostile image files the host tests feed to ofxhost.

Each file is small and announces far more than it holds, or is another format
under an image extension. Run from this folder to regenerate them.
"""
import struct
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def exr_attribute(name, kind, data):
    return name + b"\0" + kind + b"\0" + struct.pack("<i", len(data)) + data


def exr_with_window(x0, y0, x1, y1):
    channels = b"".join(c + b"\0" + struct.pack("<iB3xii", 2, 0, 1, 1) for c in (b"A", b"B", b"G", b"R")) + b"\0"
    header = (exr_attribute(b"channels", b"chlist", channels) +
              exr_attribute(b"compression", b"compression", b"\0") +
              exr_attribute(b"dataWindow", b"box2i", struct.pack("<4i", x0, y0, x1, y1)) +
              exr_attribute(b"displayWindow", b"box2i", struct.pack("<4i", 0, 0, 0, 0)) +
              exr_attribute(b"lineOrder", b"lineOrder", b"\0") +
              exr_attribute(b"pixelAspectRatio", b"float", struct.pack("<f", 1.0)) +
              exr_attribute(b"screenWindowCenter", b"v2f", struct.pack("<2f", 0, 0)) +
              exr_attribute(b"screenWindowWidth", b"float", struct.pack("<f", 1.0)) + b"\0")
    return b"\x76\x2f\x31\x01" + struct.pack("<I", 2) + header + struct.pack("<Q", 0) * 4


fixtures = {
    # A PNM header under a .png name that claims 60000x60000 pixels.
    "pnm_named.png": b"P6\n60000 60000\n255\n" + b"\0" * 36,
    # A GIF header under a .png name.
    "gif_named.png": b"GIF89a\xff\xff\xff\xff\x80\0\0\0\0\0\0",
    # A real PNG signature whose header claims 100000x100000 pixels.
    "huge_header.png": b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)),
    # An EXR whose data window spans the whole int range.
    "extreme_window.exr": exr_with_window(-2**31, -2**31, 2**31 - 1, 2**31 - 1),
    # An EXR of 4x4 pixels whose data window ends at the largest int.
    "edge_window.exr": exr_with_window(2**31 - 4, 0, 2**31 - 1, 3),
    # An EXR whose data window is inverted.
    "inverted_window.exr": exr_with_window(10, 10, 0, 0),
    # A PNG under an .exr name.
    "png_named.exr": b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0)),
}
for name, data in fixtures.items():
    with open(name, "wb") as f:
        f.write(data)

# A 105-byte PNG whose second IDAT chunk claims nearly 2 GiB: a decoder that
# reserves what a chunk announces before reading it asks for 2 GiB. It stopped
# the image fuzz target, so it lives with the fuzz regressions.
huge_idat = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0)) +
             struct.pack(">I", 0x7FFFFFF0) + b"IDAT" + bytes(range(64)))
assert len(huge_idat) == 105
with open("../../../fuzz/regressions/image/huge_idat.png", "wb") as f:
    f.write(huge_idat)
