#!/usr/bin/env python3
"""Generate Orvane's desktop icons at the sizes of the hicolor icon theme.

Reads resources/orvane_icon.png (128 x 128, 8-bit RGBA) and writes
packaging/icons/hicolor/NxN/apps/org.orvane.Orvane.png for N in 16, 22, 24,
32, 48, 64, 128 and 256, the layout they are installed in under
share/icons/.

Each size is resampled with a separable Lanczos-3 filter, widened by the
reduction factor when shrinking so that it averages over every source pixel
it covers (no aliasing), and applied as it is when enlarging.  The filter
works on linear-light, alpha-premultiplied values: averaging sRGB values
darkens edges, and averaging colours without their coverage lets the colour
of transparent pixels bleed into the shape.  At 128 the filter's weights
fall on whole pixels, so the source comes back unchanged.

The output is byte-identical on every run with the same zlib: no clock, no
extra chunks, a fixed zlib level and a fixed choice of row filters.

Usage:
    python3 tools/make_icons.py [SOURCE [OUTDIR]]

SOURCE defaults to resources/orvane_icon.png and OUTDIR to packaging/icons,
both beside this script's tools/ folder.  Only the Python 3 standard library
is used.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_NAME = "org.orvane.Orvane.png"
LOBES = 3  # Lanczos-3: sharp, with little ringing
SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA = 6  # PNG colour type (PNG standard 11.2.2)
CHANNELS = 4


# ---- reading ----------------------------------------------------------------

def read_chunks(data):
    """(type, data) of each chunk, checking each CRC (PNG standard 5.3)."""
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    pos = len(SIGNATURE)
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            raise ValueError("damaged %s chunk" % kind.decode("latin-1"))
        yield kind, body
        pos += 12 + length


def paeth(a, b, c):
    """The Paeth predictor (PNG standard 9.4)."""
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter_row(kind, row, previous):
    """Undo one scanline's filter in place (PNG standard 9.2), 4 bytes a pixel."""
    for i in range(len(row)):
        left = row[i - CHANNELS] if i >= CHANNELS else 0
        up = previous[i]
        upper_left = previous[i - CHANNELS] if i >= CHANNELS else 0
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 2:
            row[i] = (row[i] + up) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            row[i] = (row[i] + paeth(left, up, upper_left)) & 0xFF
        elif kind != 0:
            raise ValueError("unknown row filter %d" % kind)


def read_rgba(path):
    """Width, height and rows of bytes of an 8-bit RGBA, non-interlaced PNG."""
    idat = b""
    header = None
    for kind, body in read_chunks(Path(path).read_bytes()):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise ValueError("%s has no IHDR chunk" % path)
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, RGBA, 0):
        raise ValueError("%s must be 8-bit RGBA, not interlaced" % path)
    raw = zlib.decompress(idat)
    stride = width * CHANNELS
    if len(raw) != height * (stride + 1):
        raise ValueError("%s: image data of the wrong size" % path)
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        row = bytearray(raw[start + 1:start + 1 + stride])
        unfilter_row(raw[start], row, previous)
        rows.append(row)
        previous = row
    return width, height, rows


# ---- colour -----------------------------------------------------------------

def srgb_to_linear(value):
    c = value / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    c = min(1.0, max(0.0, c))
    s = c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return int(s * 255.0 + 0.5)


DECODE = [srgb_to_linear(v) for v in range(256)]


def to_premultiplied(rows):
    """Each pixel as [r, g, b, a], colour linear and multiplied by alpha."""
    image = []
    for row in rows:
        pixels = []
        for x in range(0, len(row), CHANNELS):
            alpha = row[x + 3] / 255.0
            pixels.append([DECODE[row[x]] * alpha, DECODE[row[x + 1]] * alpha,
                           DECODE[row[x + 2]] * alpha, alpha])
        image.append(pixels)
    return image


def to_rgba_rows(image):
    rows = []
    for pixels in image:
        row = bytearray()
        for r, g, b, a in pixels:
            alpha = min(1.0, max(0.0, a))
            alpha_byte = int(alpha * 255.0 + 0.5)
            if alpha_byte == 0:
                row += b"\0\0\0\0"  # no coverage, no colour
                continue
            row += bytes((linear_to_srgb(r / alpha), linear_to_srgb(g / alpha),
                          linear_to_srgb(b / alpha), alpha_byte))
        rows.append(row)
    return rows


# ---- resampling -------------------------------------------------------------

def lanczos(x):
    if x == 0.0:
        return 1.0
    if abs(x) >= LOBES:
        return 0.0
    px = math.pi * x
    return LOBES * math.sin(px) * math.sin(px / LOBES) / (px * px)


def weights(source_size, target_size):
    """For each target pixel, the (source index, weight) pairs that make it."""
    scale = target_size / source_size
    stretch = max(1.0, 1.0 / scale)  # widen the filter when shrinking
    support = LOBES * stretch
    table = []
    for i in range(target_size):
        centre = (i + 0.5) / scale
        first = int(math.floor(centre - support))
        last = int(math.ceil(centre + support))
        taps = {}
        for j in range(first, last + 1):
            w = lanczos((j + 0.5 - centre) / stretch)
            if w != 0.0:
                edge = min(source_size - 1, max(0, j))  # repeat the edge pixels
                taps[edge] = taps.get(edge, 0.0) + w
        total = sum(taps.values())
        table.append([(j, w / total) for j, w in sorted(taps.items())])
    return table


def resample_rows(image, target_width):
    table = weights(len(image[0]), target_width)
    out = []
    for pixels in image:
        row = []
        for taps in table:
            acc = [0.0, 0.0, 0.0, 0.0]
            for j, w in taps:
                p = pixels[j]
                acc[0] += p[0] * w
                acc[1] += p[1] * w
                acc[2] += p[2] * w
                acc[3] += p[3] * w
            row.append(acc)
        out.append(row)
    return out


def transpose(image):
    return [list(column) for column in zip(*image)]


def resize(image, size):
    """Square image to size x size: rows, then columns."""
    return transpose(resample_rows(transpose(resample_rows(image, size)), size))


# ---- writing ----------------------------------------------------------------

def chunk(kind, data):
    """One PNG chunk: length, type, data, CRC of type + data."""
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data)))


def filter_row(kind, row, previous):
    out = bytearray(len(row))
    for i, value in enumerate(row):
        left = row[i - CHANNELS] if i >= CHANNELS else 0
        up = previous[i]
        upper_left = previous[i - CHANNELS] if i >= CHANNELS else 0
        predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
        out[i] = (value - predictor) & 0xFF
    return out


def best_filtered_row(row, previous):
    """The filter with the smallest sum of signed differences, as libpng picks it."""
    def cost(candidate):
        return sum(v if v < 128 else 256 - v for v in candidate[1])
    candidates = [(kind, filter_row(kind, row, previous)) for kind in range(5)]
    kind, data = min(candidates, key=cost)
    return bytes((kind,)) + data


def encode_rgba(rows):
    width, height = len(rows[0]) // CHANNELS, len(rows)
    raw = bytearray()
    previous = bytearray(len(rows[0]))
    for row in rows:
        raw += best_filtered_row(row, previous)
        previous = row
    return (SIGNATURE
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, RGBA, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    tools = Path(__file__).resolve().parent
    source = (Path(sys.argv[1]) if len(sys.argv) > 1
              else tools.parent / "resources" / "orvane_icon.png")
    outdir = Path(sys.argv[2]) if len(sys.argv) > 2 else tools.parent / "packaging" / "icons"
    width, height, rows = read_rgba(source)
    if width != height:
        raise SystemExit("%s: the icon must be square, not %d x %d" % (source, width, height))
    image = to_premultiplied(rows)
    for size in SIZES:
        target = outdir / "hicolor" / ("%dx%d" % (size, size)) / "apps" / ICON_NAME
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(encode_rgba(to_rgba_rows(resize(image, size))))
        print("wrote", target)


if __name__ == "__main__":
    main()
