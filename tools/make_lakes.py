#!/usr/bin/env python3
"""Writes resources/lakes/OrvaneLakes.bin: the outlines of the large lakes over the map's frame,
projected onto the full-size 960 x 970 grid, for maps drawn larger than the built-in mask (whose
lakes are land, as in the land outlines).

Source: GSHHG 2.3.7 (Wessel and Smith), full resolution, level 2 (lakes), as Debian's package
gmt-gshhg-full installs it, read with GMT's own reader:

    gmt coast -R115/155/18/52 -Df -A0/2/2 -M -W

GSHHG is under the GNU Lesser General Public License, version 3 or later: the file made from it is
installed beside the program as a data file of its own, with the licence (resources/lakes/),
never compiled into it.

    python3 tools/make_lakes.py

needs gmt and gmt-gshhg-full; the same input always gives the same bytes. GMT hands the shorelines
cut into the pieces of its 1-degree bins; the pieces are joined end to end into whole outlines,
lakes of at least kMinimumArea square kilometres kept, projected with the map's projection
(engine/grid/projection.h), clipped to the frame with a margin of kMargin cells, and written as
tools/make_land_polygons.mjs writes the land's outlines ("OLP1", its layout described there), each
ring of class 3, a lake.
"""
import math
import os
import struct
import subprocess
import sys

K_GRID_WIDTH = 960
K_GRID_HEIGHT = 970
K_MARGIN = 2
K_UNITS = 256
K_LAKE = 3
K_MINIMUM_AREA = 4.0  # square kilometres
K_REGION = "-R115/155/18/52"  # beyond the frame, so that every lake that reaches into it is whole
K_MERCATOR_ORIGIN = math.asinh(math.tan(0.621337213))


def project(lon, lat):
    return ((lon - 135.6) * 34.907646 + K_GRID_WIDTH / 2,
            (math.asinh(math.tan(lat * 0.0174532925)) - K_MERCATOR_ORIGIN) * -2004.5882688 + K_GRID_HEIGHT / 2)


def read_pieces():
    text = subprocess.run(["gmt", "coast", K_REGION, "-Df", "-A0/2/2", "-M", "-W"], check=True,
                          capture_output=True, text=True).stdout
    pieces = []
    for line in text.splitlines():
        if line.startswith(">"):
            pieces.append([])
        elif line.strip():
            lon, lat = line.split()[:2]
            pieces[-1].append((float(lon), float(lat)))
    return [piece for piece in pieces if len(piece) >= 2]


def key(point):
    return (round(point[0], 6), round(point[1], 6))


def join(pieces):
    """Whole outlines from the bins' pieces: each open piece is followed by the one that starts
    (or, reversed, ends) where it ends, until it closes. Pieces cut by the region's edge stay open
    and are dropped."""
    rings = [piece for piece in pieces if key(piece[0]) == key(piece[-1])]
    open_pieces = [piece for piece in pieces if key(piece[0]) != key(piece[-1])]
    while open_pieces:
        line = open_pieces.pop(0)
        extended = True
        while extended and key(line[0]) != key(line[-1]):
            extended = False
            for i, piece in enumerate(open_pieces):
                if key(piece[0]) == key(line[-1]):
                    line = line + piece[1:]
                elif key(piece[-1]) == key(line[-1]):
                    line = line + piece[::-1][1:]
                else:
                    continue
                del open_pieces[i]
                extended = True
                break
        if key(line[0]) == key(line[-1]):
            rings.append(line)
    return rings


def area_km2(ring):
    twice = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:] + ring[:1]))
    latitude = sum(p[1] for p in ring) / len(ring)
    return abs(twice) / 2 * 111.32 ** 2 * math.cos(math.radians(latitude))


def clip_side(points, inside, cross):
    out = []
    for i, b in enumerate(points):
        a = points[i - 1]
        if inside(b):
            if not inside(a):
                out.append(cross(a, b))
            out.append(b)
        elif inside(a):
            out.append(cross(a, b))
    return out


def clip_to_frame(points):
    x0, y0, x1, y1 = -K_MARGIN, -K_MARGIN, K_GRID_WIDTH + K_MARGIN, K_GRID_HEIGHT + K_MARGIN
    at_x = lambda a, b, x: (x, a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]))
    at_y = lambda a, b, y: (a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), y)
    points = clip_side(points, lambda p: p[0] >= x0, lambda a, b: at_x(a, b, x0))
    points = clip_side(points, lambda p: p[0] <= x1, lambda a, b: at_x(a, b, x1))
    points = clip_side(points, lambda p: p[1] >= y0, lambda a, b: at_y(a, b, y0))
    return clip_side(points, lambda p: p[1] <= y1, lambda a, b: at_y(a, b, y1))


def quantize(points):
    out = []
    for x, y in points:
        q = (round(x * K_UNITS), round(y * K_UNITS))
        if not out or out[-1] != q:
            out.append(q)
    while len(out) > 1 and out[0] == out[-1]:
        out.pop()
    return out


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return out


def signed(value):
    return varint(-2 * value - 1 if value < 0 else 2 * value)


def main():
    rings = []
    for ring in join(read_pieces()):
        if area_km2(ring) < K_MINIMUM_AREA:
            continue
        points = quantize(clip_to_frame([project(lon, lat) for lon, lat in ring[:-1]]))
        if len(points) >= 3:
            rings.append(points)
    # The same order on every run: by the first point.
    rings.sort()
    out = bytearray(b"OLP1") + struct.pack("<II", len(rings), K_UNITS)
    for points in rings:
        out.append(K_LAKE)
        out += varint(len(points))
        px = py = 0
        for x, y in points:
            out += signed(x - px) + signed(y - py)
            px, py = x, y
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "lakes", "OrvaneLakes.bin")
    with open(target, "wb") as file:
        file.write(out)
    print(f"{os.path.normpath(target)}: {len(rings)} lakes, {sum(len(r) for r in rings)} points, {len(out)} bytes")


if __name__ == "__main__":
    sys.exit(main())
