#!/usr/bin/env python3
"""Generate Orvane's print palettes as GMT colour palette tables.

Writes OrvaneAtlasLand.cpt and OrvaneAtlasSea.cpt: layer tints for heights and
depths in the manner of Japanese school atlases, one flat colour a layer.  The
program draws pages and maps at print size with them by default, and they are
installed beside it so that the window's 色画像選択 can import them.

Choices:
- The layers are the atlases' own: land from 0, 200, 500, 1,000, 2,000 and
  3,000 m (the last reaching to the highest peaks), sea from 0, 200, 1,000,
  2,000, 4,000, 6,000 and 8,000 m (the last reaching to the deepest trenches).
- Each layer is one colour, as in the atlases: a height reads against the
  legend without guessing where a gradient stands, and the shading carries the
  form of the ground within a layer.
- The colours are chosen in CIE L*a*b* (D65).  Lightness falls steadily with
  height and with depth, so that the order of the layers reads even in grey
  and the lowlands, where most names stand, are light enough for black type.
  Hues run from pale green through yellow-green, yellow and ochre to browns on
  land, and from a pale shelf through blues to a deep blue in the trenches.
- The deepest layer stays at L* 33, far from black: shading on the trenches'
  walls darkens it by half at most, which leaves it visible in print.
- Adjacent layers differ by ΔE*ab 10 or more (CIE 1976), and by at least 5 in
  CIEDE2000; this script checks both, and the lightness order, before writing.

The tables' heights are in metres, land from 0 m up and sea from 0 m down as
negative heights; B and F repeat the end layers, so nothing is ever black.
The output is the same on every run.

Usage:
    python3 tools/make_print_palettes.py [OUTDIR]

OUTDIR defaults to resources/palettes beside this script's tools/ folder.
Only the Python 3 standard library is used.
"""

import math
import sys
from pathlib import Path

# (lower bound in metres, L*, a*, b*): each layer reaches up to the next one's bound; the last to
# `top`, past which F (land) or B (sea) carries its colour on.
LAND_LAYERS = [
    (0, 91.0, -17.0, 21.0),  # pale green: plains and basins
    (200, 86.0, -9.0, 36.0),  # yellow-green: hills
    (500, 80.0, 1.0, 46.0),  # yellow: low mountains
    (1000, 70.0, 11.0, 41.0),  # ochre
    (2000, 58.0, 17.0, 33.0),  # light brown
    (3000, 46.0, 20.0, 22.0),  # dark brown: the highest peaks
]
LAND_TOP = 4000

SEA_LAYERS = [
    (0, 92.0, -6.0, -7.0),  # the pale shelf
    (200, 84.0, -8.0, -15.0),
    (1000, 75.0, -6.0, -23.0),
    (2000, 65.0, -3.0, -30.0),
    (4000, 54.0, 1.0, -37.0),
    (6000, 43.0, 6.0, -43.0),
    (8000, 33.0, 12.0, -46.0),  # the trenches: a deep blue, never black
]
SEA_TOP = 11000

MIN_DELTA_E76 = 10.0
MIN_DELTA_E2000 = 5.0

# D65 white, as sRGB has it.
WHITE = (0.95047, 1.0, 1.08883)


def lab_to_srgb(lab):
    """8-bit sRGB of a CIE L*a*b* colour; raises where it is out of gamut."""
    l, a, b = lab
    fy = (l + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200

    def inverse(t):
        return t ** 3 if t ** 3 > 216 / 24389 else (116 * t - 16) / (24389 / 27)

    x, y, z = (inverse(f) * w for f, w in zip((fx, fy, fz), WHITE))
    linear = (
        3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
        -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
        0.0556434 * x - 0.2040259 * y + 1.0572252 * z,
    )
    rgb = []
    for c in linear:
        if c < -1e-4 or c > 1 + 1e-4:
            raise ValueError("L*a*b* %s is outside sRGB" % (lab,))
        c = min(1.0, max(0.0, c))
        encoded = 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
        rgb.append(int(math.floor(encoded * 255 + 0.5)))
    return tuple(rgb)


def srgb_to_lab(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in rgb)
    x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116

    fx, fy, fz = (f(v / w) for v, w in zip((x, y, z), WHITE))
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def delta_e76(p, q):
    return math.dist(p, q)


def delta_e2000(p, q):
    """CIEDE2000 (Sharma, Wu and Dalal's formulation)."""
    l1, a1, b1 = p
    l2, a2, b2 = q
    c_bar = (math.hypot(a1, b1) + math.hypot(a2, b2)) / 2
    g = 0.5 * (1 - math.sqrt(c_bar ** 7 / (c_bar ** 7 + 25 ** 7)))
    a1p, a2p = (1 + g) * a1, (1 + g) * a2
    c1p, c2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1p = math.degrees(math.atan2(b1, a1p)) % 360
    h2p = math.degrees(math.atan2(b2, a2p)) % 360
    dl = l2 - l1
    dc = c2p - c1p
    dh = 0.0
    if c1p * c2p:
        dh = h2p - h1p
        if dh > 180:
            dh -= 360
        elif dh < -180:
            dh += 360
    dhp = 2 * math.sqrt(c1p * c2p) * math.sin(math.radians(dh / 2))
    l_bar = (l1 + l2) / 2
    c_barp = (c1p + c2p) / 2
    h_bar = h1p + h2p
    if c1p * c2p:
        if abs(h1p - h2p) <= 180:
            h_bar = (h1p + h2p) / 2
        elif h1p + h2p < 360:
            h_bar = (h1p + h2p + 360) / 2
        else:
            h_bar = (h1p + h2p - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(h_bar - 30)) + 0.24 * math.cos(math.radians(2 * h_bar))
         + 0.32 * math.cos(math.radians(3 * h_bar + 6)) - 0.20 * math.cos(math.radians(4 * h_bar - 63)))
    d_theta = 30 * math.exp(-(((h_bar - 275) / 25) ** 2))
    r_c = 2 * math.sqrt(c_barp ** 7 / (c_barp ** 7 + 25 ** 7))
    s_l = 1 + 0.015 * (l_bar - 50) ** 2 / math.sqrt(20 + (l_bar - 50) ** 2)
    s_c = 1 + 0.045 * c_barp
    s_h = 1 + 0.015 * c_barp * t
    r_t = -math.sin(math.radians(2 * d_theta)) * r_c
    return math.sqrt((dl / s_l) ** 2 + (dc / s_c) ** 2 + (dhp / s_h) ** 2
                     + r_t * (dc / s_c) * (dhp / s_h))


def check(name, colours):
    """The layers' colours, as rounded, against the rules above."""
    labs = [srgb_to_lab(c) for c in colours]
    for (p, q) in zip(labs, labs[1:]):
        if not q[0] < p[0]:
            raise ValueError("%s: lightness does not fall from layer to layer" % name)
        if delta_e76(p, q) < MIN_DELTA_E76 or delta_e2000(p, q) < MIN_DELTA_E2000:
            raise ValueError("%s: two adjacent layers are too alike" % name)
    return labs


def rgb_text(rgb):
    return "%d/%d/%d" % rgb


def land_table(colours):
    lines = []
    bounds = [layer[0] for layer in LAND_LAYERS] + [LAND_TOP]
    for (low, high, rgb) in zip(bounds, bounds[1:], colours):
        lines.append("%d\t%s\t%d\t%s" % (low, rgb_text(rgb), high, rgb_text(rgb)))
    lines.append("B\t%s" % rgb_text(colours[0]))
    lines.append("F\t%s" % rgb_text(colours[-1]))
    return lines


def sea_table(colours):
    # Rising heights, as GMT reads them: the deepest layer first.
    lines = []
    bounds = [layer[0] for layer in SEA_LAYERS] + [SEA_TOP]
    for (shallow, deep, rgb) in reversed(list(zip(bounds, bounds[1:], colours))):
        lines.append("%d\t%s\t%d\t%s" % (-deep, rgb_text(rgb), -shallow, rgb_text(rgb)))
    lines.append("B\t%s" % rgb_text(colours[-1]))
    lines.append("F\t%s" % rgb_text(colours[0]))
    return lines


def write(path, title, layers, labs, table):
    header = [
        "# %s" % title,
        "# Orvane's print palette, made by tools/make_print_palettes.py: one flat colour a layer,",
        "# lightness falling layer by layer (CIE L*a*b*, D65):",
    ]
    for (layer, lab) in zip(layers, labs):
        header.append("#   from %5d m  L* %4.1f  a* %5.1f  b* %5.1f" % (layer[0], lab[0], lab[1], lab[2]))
    header.append("# COLOR_MODEL = RGB")
    path.write_text("\n".join(header + table + ["N\t255/255/255", ""]), encoding="utf-8")
    print("wrote", path)


def main():
    if len(sys.argv) > 1:
        outdir = Path(sys.argv[1])
    else:
        outdir = Path(__file__).resolve().parent.parent / "resources" / "palettes"
    outdir.mkdir(parents=True, exist_ok=True)
    land = [lab_to_srgb(layer[1:]) for layer in LAND_LAYERS]
    sea = [lab_to_srgb(layer[1:]) for layer in SEA_LAYERS]
    write(outdir / "OrvaneAtlasLand.cpt", "Orvane atlas land: layer tints of heights, 0 m to the highest peaks",
          LAND_LAYERS, check("land", land), land_table(land))
    write(outdir / "OrvaneAtlasSea.cpt", "Orvane atlas sea: layer tints of depths, the shelf to the trenches",
          SEA_LAYERS, check("sea", sea), sea_table(sea))


if __name__ == "__main__":
    main()
