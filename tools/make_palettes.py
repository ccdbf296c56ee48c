#!/usr/bin/env python3
"""Generate Orvane's four built-in relief palettes as PNG files.

Writes LandPalette01.png, LandPalette02.png, SeaPalette01.png and
SeaPalette02.png, each 256 x 12 pixels, 8 bits per channel.  Row 0 is the
palette itself (entry i is pixel (i, 0)); rows 1..11 repeat the gradient with
a small deterministic jitter so the strip looks like a swatch, not a ruler.

The colours are defined by a handful of key entries; everything between two
key entries is linear interpolation, rounded to the nearest integer.  The
output is byte-identical on every run: no clock, no random module, a fixed
tIME stamp and a fixed zlib level.

Usage:
    python3 tools/make_palettes.py [OUTDIR]

OUTDIR defaults to the resources/ folder next to this script's tools/ folder.
Only the Python 3 standard library is used.
"""

import struct
import sys
import zlib
from pathlib import Path

WIDTH = 256
HEIGHT = 12

# Key entries: (palette index, colour).  Colours are (r, g, b) or (grey,).
LAND_COLOUR = [
    (0, (242, 239, 204)),
    (1, (242, 239, 204)),
    (2, (241, 239, 203)),
    (16, (207, 208, 173)),
    (32, (167, 172, 138)),
    (48, (128, 137, 104)),
    (64, (89, 102, 68)),
    (80, (49, 66, 34)),
    (92, (19, 40, 7)),
    (216, (19, 40, 7)),
    (217, (18, 40, 7)),  # a single one-level dip in red, kept on purpose
    (218, (19, 40, 7)),
    (255, (19, 40, 7)),
]

LAND_GREY = [
    (0, (237,)),
    (1, (237,)),
    (2, (237,)),
    (16, (205,)),
    (32, (168,)),
    (48, (133,)),
    (64, (97,)),
    (80, (60,)),
    (92, (33,)),
    (255, (33,)),
]

SEA_COLOUR = [
    (0, (167, 199, 230)),
    (1, (169, 195, 230)),
    (2, (171, 193, 231)),
    (16, (163, 183, 225)),
    (32, (147, 173, 214)),
    (64, (132, 150, 193)),
    (96, (105, 121, 172)),
    (128, (89, 98, 154)),
    (160, (62, 73, 131)),
    (192, (47, 47, 111)),
    (224, (22, 29, 87)),
    (254, (0, 4, 71)),
    (255, (2, 2, 67)),
]

SEA_GREY = [
    (0, (194,)),
    (1, (192,)),
    (2, (191,)),
    (16, (182,)),
    (32, (170,)),
    (64, (149,)),
    (96, (121,)),
    (128, (100,)),
    (160, (75,)),
    (192, (52,)),
    (224, (32,)),
    (254, (8,)),
    (255, (7,)),
]

# (file name, key entries, PNG colour type, max jitter in rows 1..11, seed)
PALETTES = [
    ("LandPalette01.png", LAND_COLOUR, 6, 11, 1),
    ("LandPalette02.png", LAND_GREY, 4, 11, 2),
    ("SeaPalette01.png", SEA_COLOUR, 6, 7, 3),
    ("SeaPalette02.png", SEA_GREY, 4, 7, 4),
]

TIMESTAMP = (2006, 5, 1, 12, 0, 0)  # fixed so the files never change
PIXELS_PER_METRE = 2835  # 72 dpi


def interpolate(keys):
    """Expand key entries into a full 256-entry palette (round half up)."""
    palette = []
    for (i0, c0), (i1, c1) in zip(keys, keys[1:]):
        span = i1 - i0
        for k in range(span):
            palette.append(tuple(
                (2 * (a * (span - k) + b * k) + span) // (2 * span)
                for a, b in zip(c0, c1)))
    palette.append(keys[-1][1])
    assert len(palette) == WIDTH
    return palette


def jitter(seed, row, column, limit):
    """Deterministic offset in [-limit, limit] for one pixel."""
    h = (seed * 0x9E3779B1 + row * 0x85EBCA77 + column * 0xC2B2AE3D) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    return h % (2 * limit + 1) - limit


def chunk(kind, data):
    """One PNG chunk: length, type, data, CRC of type + data."""
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data)))


def make_png(keys, colour_type, limit, seed):
    palette = interpolate(keys)
    raw = bytearray()
    for row in range(HEIGHT):
        raw.append(0)  # filter type 0 (none) on every scanline
        for column, colour in enumerate(palette):
            offset = 0 if row == 0 else jitter(seed, row, column, limit)
            for value in colour:
                raw.append(min(255, max(0, value + offset)))
            raw.append(255)  # opaque alpha

    background = palette[0]
    comment = "Orvane relief palette: %s, 256 entries in row 0" % (
        "colour" if colour_type == 6 else "grey")

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, colour_type, 0, 0, 0))
    png += chunk(b"bKGD", struct.pack(">%dH" % len(background), *background))
    png += chunk(b"pHYs", struct.pack(">IIB", PIXELS_PER_METRE, PIXELS_PER_METRE, 1))
    png += chunk(b"tIME", struct.pack(">HBBBBB", *TIMESTAMP))
    # iTXt: keyword, NUL, compression flag 0, method 0, language, NUL,
    # translated keyword, NUL, UTF-8 text (uncompressed).
    png += chunk(b"iTXt", b"Comment\0\0\0en\0\0" + comment.encode("utf-8"))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    return png


def main():
    if len(sys.argv) > 1:
        outdir = Path(sys.argv[1])
    else:
        outdir = Path(__file__).resolve().parent.parent / "resources"
    outdir.mkdir(parents=True, exist_ok=True)
    for name, keys, colour_type, limit, seed in PALETTES:
        (outdir / name).write_bytes(make_png(keys, colour_type, limit, seed))
        print("wrote", outdir / name)


if __name__ == "__main__":
    main()
