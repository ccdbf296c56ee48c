#!/usr/bin/env python3
"""Writes resources/Places.bin: the names the map's labels draw and the prefectures' polygons.

    python3 tools/make_places.py DATA_DIR [OUTPUT]

DATA_DIR holds places.tsv, prefectures.tsv and sources/ne_10m_admin_1_japan_states_jp.json (the
project's shared data folder); OUTPUT is resources/Places.bin beside this script's folder unless
given. Standard library only; the same inputs always give the same bytes.

Sources: the two tables of place names (their own README says where each figure comes from) and
Natural Earth 1:10m Admin 1 - States, Provinces, the 47 features of Japan (public domain, "Made
with Natural Earth."). Natural Earth's extract attributes the Amami islands to Okinawa: every
polygon of the Okinawa feature whose vertices' mean latitude is north of 26.98 N and mean
longitude east of 128.3 E is Kagoshima's here, as the tables' README rules. The prefectures'
areas are checked against the table's (spherical, R = 6371.0088 km) after that correction.

Layout, every number an unsigned LEB128 varint unless said, signed ones zigzag-coded first:

    "OPLC" and a version byte (1)
    place count, then for each place, in the table's order:
        kind (kKinds below, by index), rank (1 to 5), prefecture code (1 to 47, 0 for none: the
        prefecture a capital's or a city's note names, a prefecture's own code),
        longitude and latitude in 1e-4 degrees (signed), height in metres (0 for none),
        angle: 0 for none, else zigzag(tenths of a degree) + 1,
        name byte count and the name in UTF-8
    prefecture count (47), then for each, in JIS X 0401 order:
        code, name byte count and name in UTF-8, label longitude and latitude in 1e-4 degrees
        (signed), area in km2, ring count, then for each ring: its point count and the points as
        longitude and latitude in 1e-7 degrees, the first as is and each further one as its
        difference from the one before (signed). Rings are outer rings (the source has no holes),
        closed implicitly: the repeated first point is not written.
"""
import json
import math
import os
import re
import sys

KINDS = ['prefecture', 'capital', 'city', 'peak', 'sea', 'strait', 'bay', 'trench', 'island', 'island_group',
         'peninsula', 'plain', 'range', 'lake', 'country']
POLYGONS = os.path.join('sources', 'ne_10m_admin_1_japan_states_jp.json')
KAGOSHIMA, OKINAWA = 46, 47
AMAMI_NORTH_OF, AMAMI_EAST_OF = 26.98, 128.3
EARTH_RADIUS_KM = 6371.0088


def varint(value):
    assert value >= 0
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def zigzag(value):
    return varint(value * 2 if value >= 0 else -value * 2 - 1)


def text(value):
    data = value.encode('utf-8')
    return varint(len(data)) + data


def fixed(value, scale):
    return int(round(float(value) * scale))


def read_table(path):
    with open(path, encoding='utf-8', newline='') as f:
        lines = f.read().split('\n')
    header = lines[0].split('\t')
    return [dict(zip(header, line.split('\t'))) for line in lines[1:] if line]


def prefecture_of(row):
    found = re.search(r'(?:pref|JIS X 0401 code) (\d\d)', row['note'])
    return int(found.group(1)) if found and row['kind'] in ('prefecture', 'capital', 'city') else 0


def angle_of(row):
    found = re.search(r'angle=(-?\d+(?:\.\d+)?)', row['note'])
    return None if not found else fixed(found.group(1), 10)


def ring_area_km2(ring):
    # The spherical excess of a ring of longitude/latitude points, as d3-geo and Turf reckon it.
    total = 0.0
    for (lon1, lat1), (lon2, lat2) in zip(ring, ring[1:] + ring[:1]):
        total += math.radians(lon2 - lon1) * (2 + math.sin(math.radians(lat1)) + math.sin(math.radians(lat2)))
    return abs(total) * EARTH_RADIUS_KM ** 2 / 2


def prefecture_rings(data_dir, prefectures):
    with open(os.path.join(data_dir, POLYGONS), encoding='utf-8') as f:
        features = json.load(f)['features']
    code_of_name = {row['name_en']: int(row['code']) for row in prefectures}
    rings = {code: [] for code in code_of_name.values()}
    for feature in features:
        code = code_of_name[feature['properties']['name']]
        geometry = feature['geometry']
        polygons = geometry['coordinates'] if geometry['type'] == 'MultiPolygon' else [geometry['coordinates']]
        for polygon in polygons:
            if len(polygon) != 1:
                raise SystemExit('a polygon with holes: the layout has no place for them')
            ring = [tuple(point) for point in polygon[0]]
            if ring[0] == ring[-1]:
                ring = ring[:-1]
            owner = code
            if code == OKINAWA:
                mean_lon = sum(p[0] for p in ring) / len(ring)
                mean_lat = sum(p[1] for p in ring) / len(ring)
                if mean_lat > AMAMI_NORTH_OF and mean_lon > AMAMI_EAST_OF:
                    owner = KAGOSHIMA
            rings[owner].append(ring)
    return rings


def check_areas(prefectures, rings):
    for row in prefectures:
        area = sum(ring_area_km2(ring) for ring in rings[int(row['code'])])
        if abs(area - float(row['area_km2'])) > 1.0:
            raise SystemExit(f"{row['name_ja']}: {area:.1f} km2 from the polygons, {row['area_km2']} in the table")


def encode_ring(ring):
    out = bytearray(varint(len(ring)))
    last = (0, 0)
    for lon, lat in ring:
        point = (fixed(lon, 1e7), fixed(lat, 1e7))
        out += zigzag(point[0] - last[0]) + zigzag(point[1] - last[1])
        last = point
    return bytes(out)


def encode(places, prefectures, rings):
    out = bytearray(b'OPLC\x01')
    out += varint(len(places))
    for row in places:
        angle = angle_of(row)
        out += varint(KINDS.index(row['kind'])) + varint(int(row['rank'])) + varint(prefecture_of(row))
        out += zigzag(fixed(row['lon'], 1e4)) + zigzag(fixed(row['lat'], 1e4))
        out += varint(int(row['height_m']) if row['height_m'] else 0)
        out += varint(0 if angle is None else (angle * 2 if angle >= 0 else -angle * 2 - 1) + 1)
        out += text(row['name_ja'])
    out += varint(len(prefectures))
    for row in prefectures:
        code = int(row['code'])
        out += varint(code) + text(row['name_ja'])
        out += zigzag(fixed(row['label_lon'], 1e4)) + zigzag(fixed(row['label_lat'], 1e4))
        out += varint(int(row['area_km2'])) + varint(len(rings[code]))
        for ring in rings[code]:
            out += encode_ring(ring)
    return bytes(out)


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__.split('\n\n')[1])
    data_dir = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'Places.bin')
    places = read_table(os.path.join(data_dir, 'places.tsv'))
    prefectures = read_table(os.path.join(data_dir, 'prefectures.tsv'))
    rings = prefecture_rings(data_dir, prefectures)
    check_areas(prefectures, rings)
    data = encode(places, prefectures, rings)
    with open(output, 'wb') as f:
        f.write(data)
    print(f'{output}: {len(places)} places, {len(prefectures)} prefectures, '
          f'{sum(len(r) for r in rings.values())} rings, {len(data)} bytes')


if __name__ == '__main__':
    main()
