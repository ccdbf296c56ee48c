#!/usr/bin/env python3
"""Writes GSI DEM10B meshes made from another DEM, as the download service packs them, for the
region benchmarks: a zip (PackDLMap.zip) of one zip a second-order mesh, each holding the mesh's
JPGIS (GML) file, 1125 x 750 cells of 0.4", "地表面,HEIGHT" a line in +x-y order; heights at or
below 0 m are written as the sea (海水面,-9999.) as GSI writes them. The schema's namespace is
shortened to its host, all the reader looks for.

    make_gsi_meshes.py DEM OUTPUT.zip WEST EAST SOUTH NORTH [PREFECTURES.json NAME]

Only the meshes that meet the box are written; given a GeoJSON of prefectures and a name
(Natural Earth's admin-1 'name' field, such as Nagano), only those that meet its polygon, as a
download of one prefecture's meshes has them. Needs python3-gdal, python3-numpy and, for the
polygon, python3-shapely.
"""
import io
import json
import math
import sys
import zipfile

import numpy as np
from osgeo import gdal

COLUMNS, ROWS = 1125, 750  # a second-order mesh of DEM10B: 7.5' x 5' at 0.4"

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<Dataset xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="http://fgd.gsi.go.jp/" gml:id="Dataset1">
<gml:description>基盤地図情報メタデータ ID=fmdid:15-3101</gml:description>
<gml:name>基盤地図情報ダウンロードデータ（GML版）</gml:name>
<DEM gml:id="DEM001">
<fid>fgoid:10-00100-15-60101-{code}</fid>
<type>10mメッシュ（標高）</type>
<mesh>{code}</mesh>
<coverage gml:id="DEM001-3">
<gml:boundedBy>
<gml:Envelope srsName="fguuid:jgd2011.bl">
<gml:lowerCorner>{south:.9f} {west:.9f}</gml:lowerCorner>
<gml:upperCorner>{north:.9f} {east:.9f}</gml:upperCorner>
</gml:Envelope>
</gml:boundedBy>
<gml:gridDomain>
<gml:Grid gml:id="DEM001-4" dimension="2">
<gml:limits>
<gml:GridEnvelope>
<gml:low>0 0</gml:low>
<gml:high>{high_x} {high_y}</gml:high>
</gml:GridEnvelope>
</gml:limits>
<gml:axisLabels>x y</gml:axisLabels>
</gml:Grid>
</gml:gridDomain>
<gml:rangeSet>
<gml:DataBlock>
<gml:rangeParameters>
<gml:QuantityList uom="DEM構成点"></gml:QuantityList>
</gml:rangeParameters>
<gml:tupleList>
"""
FOOTER = """</gml:tupleList>
</gml:DataBlock>
</gml:rangeSet>
<gml:coverageFunction>
<gml:GridFunction>
<gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>
<gml:startPoint>0 0</gml:startPoint>
</gml:GridFunction>
</gml:coverageFunction>
</coverage>
</DEM>
</Dataset>
"""


def meshes(west, east, south, north):
    """Second-order meshes (code, south, west) that meet the box."""
    lat_step, lon_step = 5 / 60, 7.5 / 60
    for row in range(math.floor(south / lat_step), math.ceil(north / lat_step)):
        for column in range(math.floor(west / lon_step), math.ceil(east / lon_step)):
            lat, lon = row * lat_step, column * lon_step
            p, t = divmod(row, 8)
            r, u = divmod(column - 800, 8)
            yield f"{p:02d}{r:02d}{t}{u}", lat, lon


def main():
    dem, output, west, east, south, north = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:7])
    shape = None
    if len(sys.argv) > 8:
        from shapely.geometry import box, shape as to_shape
        features = json.load(open(sys.argv[7], encoding="utf-8"))["features"]
        shape = next(to_shape(f["geometry"]) for f in features if f["properties"].get("name") == sys.argv[8])
    source = gdal.Open(dem)
    written = 0
    with zipfile.ZipFile(output, "w", zipfile.ZIP_STORED) as pack:
        for code, lat, lon in meshes(west, east, south, north):
            s, w, n, e = lat, lon, lat + 5 / 60, lon + 7.5 / 60
            if shape is not None and not shape.intersects(box(w, s, e, n)):
                continue
            warped = gdal.Warp("", source, format="MEM", outputBounds=(w, s, e, n), width=COLUMNS, height=ROWS,
                               dstSRS="EPSG:4326", resampleAlg="bilinear", outputType=gdal.GDT_Float32)
            heights = warped.GetRasterBand(1).ReadAsArray().ravel()
            land = np.char.add("地表面,", np.char.mod("%.2f", heights))
            lines = np.where(heights > 0, land, "海水面,-9999.")
            text = HEADER.format(code=code, south=s, west=w, north=n, east=e, high_x=COLUMNS - 1, high_y=ROWS - 1)
            text += "\n".join(lines) + "\n" + FOOTER
            name = f"FG-GML-{code[:4]}-{code[4:6]}-DEM10B-20161001"
            inner = io.BytesIO()
            with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as mesh:
                mesh.writestr(name + ".xml", text.encode("utf-8"))
            pack.writestr(name + ".zip", inner.getvalue())
            written += 1
    print(f"{written} meshes in {output}")


if __name__ == "__main__":
    main()
