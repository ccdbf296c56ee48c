#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz) into OUTDIR, one folder per target.

    python3 tools/make_fuzz_seeds.py OUTDIR

PNG seeds: every colour type at every bit depth it allows, plain and Adam7-interlaced, with and
without tRNS and gAMA, at 256 x 12 and at other sizes, plus truncated and corrupted copies.
Border-list seeds: byte-order marks, CR/LF mixes, NULs, huge numbers, tabs, hexadecimal flags.
Grid seeds: files of several lengths. Option seeds: command lines. Colour-table seeds: GMT tables
and gdaldem colour files with every kind of line. Deflate seeds: text, runs, map-like rows and
programs that build inputs with far copies and window slides. Region grid seeds: headers whole,
cut short, of other sizes and outside the frame. GSI mesh seeds: mesh files to the layout, from a
start point, with no data, and broken. The output is the same on every run.
"""
import os
import struct
import sys
import zlib

DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    per_byte = 8 // depth
    out = bytearray((len(samples) + per_byte - 1) // per_byte)
    for i, s in enumerate(samples):
        out[i // per_byte] |= s << (8 - depth * (i % per_byte + 1))
    return bytes(out)


def sample(x, y, c, depth):
    return (x * 7 + y * 13 + c * 29) % (1 << depth)


def image_rows(width, height, colour, depth, xs, ys):
    rows = []
    for y in ys:
        samples = [sample(x, y, c, depth) for x in xs for c in range(CHANNELS[colour])]
        rows.append(b"\x00" + pack_row(samples, depth))
    return rows


def png(width, height, colour, depth, interlace=False, trns=False, gamma=False):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0))
    if gamma:
        out += chunk(b"gAMA", struct.pack(">I", 45455))
    if colour == 3:
        out += chunk(b"PLTE", bytes((i * 3 + k * 50) % 256 for i in range(1 << depth) for k in range(3)))
    if trns:
        if colour == 3:
            out += chunk(b"tRNS", bytes([0, 128, 255][: min(3, 1 << depth)]))
        elif colour == 0:
            out += chunk(b"tRNS", struct.pack(">H", 1))
        elif colour == 2:
            out += chunk(b"tRNS", struct.pack(">HHH", 1, 2, 3))
    if interlace:
        raw = []
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += image_rows(width, height, colour, depth, xs, ys)
    else:
        raw = image_rows(width, height, colour, depth, range(width), range(height))
    out += chunk(b"IDAT", zlib.compress(b"".join(raw), 9))
    return out + chunk(b"IEND", b"")


def png_seeds():
    seeds = {}
    for colour, depths in DEPTHS.items():
        for depth in depths:
            for interlace in (False, True):
                for extras in ((False, False), (True, False), (False, True)):
                    if extras[0] and colour in (4, 6):
                        continue
                    name = f"c{colour}_d{depth}{'_i' if interlace else ''}{'_trns' if extras[0] else ''}{'_gama' if extras[1] else ''}"
                    seeds[name + ".png"] = png(256, 12, colour, depth, interlace, *extras)
    seeds["small_rgba.png"] = png(5, 3, 6, 8)
    seeds["wide.png"] = png(255, 12, 2, 8)
    base = seeds["c6_d8.png"]
    for cut in (8, 20, 33, 45, len(base) // 2, len(base) - 12, len(base) - 1):
        seeds[f"truncated_{cut}.png"] = base[:cut]
    for at in (12, 17, 25, 30, 37, 41, len(base) // 2, len(base) - 8):
        damaged = bytearray(base)
        damaged[at] ^= 0x41
        seeds[f"corrupt_{at}.png"] = bytes(damaged)
    huge = bytearray(base)
    huge[16:24] = struct.pack(">II", 100000, 100000)
    seeds["huge_header.png"] = bytes(huge)
    return seeds


def border_seeds():
    plain = b"0,40.4436,141.665\r\n1,40.4401,141.66\r\n1,40.43,141.652\r\n0,35.6,135.6\r\n"
    return {
        "plain.txt": plain,
        "utf8_bom.txt": b"\xef\xbb\xbf" + plain,
        "utf16le.txt": b"\xff\xfe" + plain.decode().encode("utf-16-le"),
        "utf16be.txt": b"\xfe\xff" + plain.decode().encode("utf-16-be"),
        "breaks.txt": b"0,38.001,139.658\r1,39.4299,140.69\n1,38.5,139.9\r\n\n\r",
        "nul.txt": b"0,38.001,139.658\n\x001,junk,here\n",
        "huge.txt": b"0,1e39,139\n0,38,-4e38\n99999999999,38,139\n0,1e99999,1\n0,3.4028235e38,1\n",
        "blanks.txt": b" 0 ,38.001,139.658\n0,\t38.001\t,139.658\n0, 38.001 , 139.658 \n   \n",
        "hex.txt": b"$1F,38.001,139.658\n0x10,38,139\nx7,38,139\n-$10,38,139\n",
        "zero.txt": b"0,0,139.658\n0,38.001,0.0\n0,-0,139\n0,.,.\n",
        "fields.txt": b"0,38.001\n0\n,,\n0,38.001,139.658,extra,fields\n",
        "far.txt": b"0,89.9999,3e38\n0,-89.9999,-3e38\n0,1e-40,1e-40\n",
    }


def grid_seeds():
    seeds = {}
    for size in (0, 1, 2, 3, 1919, 1920, 1921, 1862399, 1862400, 1862402):
        seeds[f"grid_{size}.dat"] = bytes((i * 37 + (i >> 11)) & 0xFF for i in range(size))
    return seeds


def option_seeds():
    lines = [
        [],
        ["--help"],
        ["-o", "out.png", "--land", "gradient", "--sea", "single", "--borders"],
        ["--japan-colour", "#102030", "--foreign-colour", "navy", "--sea-colour", "スカイ ブルー"],
        ["--border-colour", "Medium Grey", "--land-palette", "1", "--sea-palette", "mine.png", "--full-size"],
        ["--grid", "g.dat", "--bogus"],
        ["-o"],
    ]
    return {f"args_{i}.bin": "\0".join(words).encode() for i, words in enumerate(lines)}


def colour_table_seeds():
    tables = [
        "# COLOR_MODEL = RGB\n0 0/0/0 1000 255/255/255\n1000 red 2000 blue L\nB black\nF white\nN 128\n",
        "# COLOR_MODEL = +HSV\n-8000 240-1-0.5 0 180-0.3-1 ;sea\n",
        "#\tRANGE = -10000/5000\n# HARD_HINGE\n-1 #000080 0 #8080ff\n0 darkgreen 1 - B\n",
        "# CYCLIC\n0 10 100 200\n100 - 200 #abcdef\n",
        "nv 0 0 0 0\n-8000 0 0 128\n0% 0:0:255\n50%,white\n100 brown 200\n",
        "-9000 0 0 255\r\n0 255 255 255\r\n",
        "0 1 2 3 4 5 6 7 8 9\n1e15 1e-15 .5 -.5\n",
    ]
    return {f"table_{i}.txt": table.encode() for i, table in enumerate(tables)}


# Deflate seeds: a 4-byte seed, a shape byte (low 4 bits 15: the body is a program building a
# larger input; upper 4 bits: how the data is cut) and the body. Program steps: op byte (2 low
# bits: 0 literals, 1 copy, 2 run, 3 noise; bits 2-5 pick a copy distance; bits 5-7 shift the
# count), count byte, then data.
LITERALS, COPY, RUN, NOISE = 0, 1, 2, 3
DISTANCES = [1, 2, 3, 4, 257, 258, 4096, 4097, 32505, 32506, 32507, 32767, 32768]


def step(kind, count_byte, shift=0, extra=0):
    return bytes([kind | (extra << 2) | (shift << 5), count_byte])


def noise(total, alphabet_all=True):
    """About `total` bytes of noise (rounded up to a step's granularity of 128)."""
    out = b""
    while total > 0:
        units = min(255, (total + 127) >> 7)
        out += step(NOISE, units, shift=7, extra=1 if alphabet_all else 0)
        total -= units << 7
    return out


def copy(distance, count_byte, shift=0):
    return step(COPY, count_byte, shift, DISTANCES.index(distance))


def deflate_seed(name, seed_value, shape, body):
    return name, struct.pack("<I", seed_value) + bytes([shape]) + body


def deflate_seeds():
    text = b"the relief map of Japan: sea, coast, mountain, island, river. " * 40
    rows = bytes([1] + [(x * 7) % 5 for x in range(1440)]) * 3
    seeds = [
        deflate_seed("text", 1, 0 << 4, text),
        deflate_seed("zeros", 2, 1 << 4, bytes(300)),
        deflate_seed("rows", 3, 4 << 4, rows),
        deflate_seed("tiny", 4, 2 << 4, b"ab"),
        # About 98 KB of noise with copies from MAX_DIST and 32768 back: two slides.
        deflate_seed("far-copies", 5, 15 | (6 << 4), noise(65274) + copy(32506, 16) + noise(3000) + copy(32768, 40)
             + step(LITERALS, 5) + b"hello" + copy(4097, 4) + noise(30000, False)),
        # Runs and overlapping copies around 64 KiB.
        deflate_seed("runs", 6, 15 | (7 << 4), step(RUN, 255, shift=8 - 1) + b"\0" + copy(1, 200) + noise(40000, False)
             + copy(258, 255, shift=2) + step(RUN, 4) + b"\x07"),
        # Two-letter noise: long chains and the search budget.
        deflate_seed("binary", 7, 15 | (3 << 4), noise(70000, False)),
    ]
    return dict(seeds)


def region_grid_seeds():
    """Region grids of a few cells, whole, cut short, with a header of another kind, and long."""
    def header(lines):
        text = "ORVANE REGION GRID 1\n" + "".join(line + "\n" for line in lines)
        return text.ljust(1023).encode("utf-8")[:1023] + b"\n"
    good = ["area: 500 400 502 401", "cells: 4 2", "name: 長野県"]
    cells = bytes(range(16))
    return {
        "whole": header(good) + cells,
        "short": header(good) + cells[:-3],
        "long": header(good) + cells + b"\0\0",
        "no-area": header(good[1:]) + cells,
        "huge": header(["area: 0 0 960 970", "cells: 100000 100000"]) + cells,
        "outside": header(["area: -10 0 10 5", "cells: 4 2"]) + cells,
        "text": header(["area: a b c d", "cells: x y"]),
        "magic-only": b"ORVANE REGION GRID 1\n",
    }


def gsi_mesh_seeds():
    """Mesh files of GSI's DEM to its layout: whole, from a start point, with no data, and broken."""
    def mesh(pairs, start="0 0", high="2 1", order="+x-y"):
        return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                "xmlns=\"http://fgd.gsi.go.jp/\"><DEM><type>10mメッシュ（標高）</type>"
                "<mesh>53383400</mesh><coverage><gml:boundedBy><gml:Envelope srsName=\"fguuid:jgd2011.bl\">"
                "<gml:lowerCorner>35.0 138.0</gml:lowerCorner><gml:upperCorner>35.5 138.25</gml:upperCorner>"
                "</gml:Envelope></gml:boundedBy><gml:gridDomain><gml:Grid><gml:limits><gml:GridEnvelope>"
                f"<gml:low>0 0</gml:low><gml:high>{high}</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>"
                "</gml:gridDomain><gml:rangeSet><gml:DataBlock><gml:tupleList>\n" + "".join(p + "\n" for p in pairs)
                + "</gml:tupleList></gml:DataBlock></gml:rangeSet><gml:coverageFunction><gml:GridFunction>"
                f"<gml:sequenceRule order=\"{order}\">Linear</gml:sequenceRule><gml:startPoint>{start}"
                "</gml:startPoint></gml:GridFunction></gml:coverageFunction></coverage></DEM></Dataset>\n").encode()
    six = ["地表面,1.5", "表層面,2", "海水面,-9999.", "データなし,-9999.", "内水面,3.25", "地表面,-9999."]
    return {
        "whole": mesh(six),
        "start": mesh(six[:4], "2 0"),
        "too-many": mesh(six + six),
        "order": mesh(six, order="+y+x"),
        "large": mesh(six, high="1124 749"),
        "bad-pair": mesh(["地表面 1"]),
        "not-xml": b"\xef\xbb\xbf<DEM><gml:tupleList>\n",
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    pngs = png_seeds()
    corpora = {
        "fuzz_palette_import": pngs,
        "fuzz_png_decode": pngs,
        "fuzz_border_list": border_seeds(),
        "fuzz_elevation_grid": grid_seeds(),
        "fuzz_render_options": option_seeds(),
        "fuzz_colour_table": colour_table_seeds(),
        "fuzz_deflate": deflate_seeds(),
        "fuzz_region_grid": region_grid_seeds(),
        "fuzz_gsi_mesh": gsi_mesh_seeds(),
    }
    for target, seeds in corpora.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
