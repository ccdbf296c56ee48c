// Writes resources/LandPolygons.bin: the outlines of every country's land over the map's frame,
// projected onto the full-size 960 x 970 grid, for maps drawn larger than the built-in mask; and
// resources/CountryBorders.bin: the borders between neighbouring countries, the edges two
// countries' polygons share (the arcs of the topology that two countries use), without the coasts.
//
// Source: Natural Earth 1:10m Admin 0 - Countries (public domain, "Made with Natural Earth."), as
// countries-10m.json of the npm package world-atlas@2.0.2.
//
//   node tools/make_land_polygons.mjs [countries-10m.json]
//
// Without an argument the package is fetched with npm into a temporary folder. The output depends
// on nothing else, so every run writes the same bytes.
//
// Every polygon's outer ring is kept; its holes are dropped, as lakes inside land count as land.
// Japan's rings are class 1 and every other country's class 2, except the islands Japan claims,
// which are Japan's by where they lie: the southern Kurils (Habomai, Shikotan, Kunashiri, Iturup)
// and Takeshima. Rings are clipped to the frame with a margin of kMargin cells and written as
//
//   "OLP1", u32 ring count, u32 units per cell (kUnits),
//   then for each ring: u8 class, varint point count, the first point's x and y in units, then each
//   further point as its difference from the one before,
//
// numbers little-endian, x and y as zigzag varints (LEB128), in full-size cell coordinates: cell
// (x, y) spans x..x+1, y..y+1, x east and y south. Rings are closed implicitly. The borders are
// written alike as "OCB1", u32 line count, u32 units per cell, then for each open line a varint
// point count and its points as the rings' are; a border is cut where it leaves the frame's margin,
// one point past it kept so that the line runs on beyond the frame.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kGridWidth = 960;
const kGridHeight = 970;
const kMargin = 2; // cells beyond the frame kept on every side
const kUnits = 256; // units a cell in the file
const kJapanId = '392'; // ISO 3166 numeric, as world-atlas names its countries
const kJapan = 1;
const kForeign = 2;

// The islands Japan claims, each as a longitude/latitude box holding all of it and nothing else.
const kClaimedIslands = [
    { name: 'southern Kurils', west: 145.0, east: 149.2, south: 43.0, north: 45.7 },
    { name: 'Takeshima', west: 131.8, east: 131.95, south: 37.2, north: 37.3 },
];

// The map's projection (engine/grid/projection.h), in double precision.
const kMercatorOrigin = Math.asinh(Math.tan(0.621337213));
function Project([lon, lat]) {
    const clamped = Math.max(-85, Math.min(85, lat));
    return [(lon - 135.6) * 34.907646 + kGridWidth / 2,
            (Math.asinh(Math.tan(clamped * 0.0174532925)) - kMercatorOrigin) * -2004.5882688 + kGridHeight / 2];
}

function ReadTopology(path) {
    if (path)
        return JSON.parse(readFileSync(path, 'utf8'));
    const folder = mkdtempSync(join(tmpdir(), 'world-atlas-'));
    try {
        execFileSync('npm', ['pack', '--silent', 'world-atlas@2.0.2'], { cwd: folder, stdio: ['ignore', 'ignore', 'inherit'] });
        execFileSync('tar', ['xzf', 'world-atlas-2.0.2.tgz', 'package/countries-10m.json'], { cwd: folder });
        return JSON.parse(readFileSync(join(folder, 'package', 'countries-10m.json'), 'utf8'));
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// The arcs as longitude/latitude points: quantized, each position the sum of the deltas before it.
function DecodeArcs(topology) {
    const [sx, sy] = topology.transform.scale;
    const [tx, ty] = topology.transform.translate;
    return topology.arcs.map((arc) => {
        let x = 0;
        let y = 0;
        return arc.map(([dx, dy]) => {
            x += dx;
            y += dy;
            return [x * sx + tx, y * sy + ty];
        });
    });
}

// A ring from its arc indices; ~i is arc i reversed. Each arc starts where the one before ends.
function Ring(arcs, indices) {
    const points = [];
    for (const index of indices) {
        const arc = index < 0 ? arcs[~index].slice().reverse() : arcs[index];
        points.push(...(points.length ? arc.slice(1) : arc));
    }
    return points;
}

function Within(points, box) {
    return points.every(([lon, lat]) => lon >= box.west && lon <= box.east && lat >= box.south && lat <= box.north);
}

// Sutherland-Hodgman against one side: inside(p) and the crossing of an edge with the side.
function ClipSide(points, inside, cross) {
    const out = [];
    for (let i = 0; i < points.length; ++i) {
        const a = points[(i + points.length - 1) % points.length];
        const b = points[i];
        if (inside(b)) {
            if (!inside(a))
                out.push(cross(a, b));
            out.push(b);
        } else if (inside(a)) {
            out.push(cross(a, b));
        }
    }
    return out;
}

function AtX(a, b, x) { return [x, a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0])]; }
function AtY(a, b, y) { return [a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), y]; }

function ClipToFrame(points) {
    const [x0, y0, x1, y1] = [-kMargin, -kMargin, kGridWidth + kMargin, kGridHeight + kMargin];
    points = ClipSide(points, (p) => p[0] >= x0, (a, b) => AtX(a, b, x0));
    points = ClipSide(points, (p) => p[0] <= x1, (a, b) => AtX(a, b, x1));
    points = ClipSide(points, (p) => p[1] >= y0, (a, b) => AtY(a, b, y0));
    return ClipSide(points, (p) => p[1] <= y1, (a, b) => AtY(a, b, y1));
}

// Integer points in units, without repeats (the closing point included).
function Quantize(points) {
    const out = [];
    for (const [x, y] of points) {
        const q = [Math.round(x * kUnits), Math.round(y * kUnits)];
        const last = out[out.length - 1];
        if (!last || last[0] !== q[0] || last[1] !== q[1])
            out.push(q);
    }
    while (out.length > 1 && out[0][0] === out[out.length - 1][0] && out[0][1] === out[out.length - 1][1])
        out.pop();
    return out;
}

// The stretches of a projected line inside the frame and its margin, each with the point before
// and after it when there is one.
function SplitToFrame(points) {
    const inside = ([x, y]) => x >= -kMargin && x <= kGridWidth + kMargin && y >= -kMargin && y <= kGridHeight + kMargin;
    const lines = [];
    let current = null;
    for (let i = 0; i < points.length; ++i) {
        if (inside(points[i])) {
            if (!current) {
                current = i > 0 ? [points[i - 1]] : [];
                lines.push(current);
            }
            current.push(points[i]);
        } else if (current) {
            current.push(points[i]);
            current = null;
        }
    }
    return lines;
}

// The arcs two countries use: their shared borders.
function SharedArcs(topology) {
    const users = new Map();
    for (const geometry of topology.objects.countries.geometries) {
        const polygons = geometry.type === 'Polygon' ? [geometry.arcs]
            : geometry.type === 'MultiPolygon' ? geometry.arcs : [];
        for (const polygon of polygons)
            for (const ring of polygon)
                for (const index of ring) {
                    const arc = index < 0 ? ~index : index;
                    if (!users.has(arc))
                        users.set(arc, new Set());
                    users.get(arc).add(geometry.id ?? geometry.properties?.name);
                }
    }
    return [...users].filter(([, countries]) => countries.size >= 2).map(([arc]) => arc).sort((a, b) => a - b);
}

function TwiceArea(points) {
    let sum = 0;
    for (let i = 0; i < points.length; ++i) {
        const [ax, ay] = points[i];
        const [bx, by] = points[(i + 1) % points.length];
        sum += ax * by - bx * ay;
    }
    return sum;
}

class Writer {
    constructor() { this.bytes = []; }
    U8(value) { this.bytes.push(value); }
    U32(value) { for (let i = 0; i < 4; ++i) this.bytes.push((value >>> (8 * i)) & 0xff); }
    Varint(value) {
        while (value >= 0x80) {
            this.bytes.push((value & 0x7f) | 0x80);
            value = Math.floor(value / 128);
        }
        this.bytes.push(value);
    }
    Signed(value) { this.Varint(value < 0 ? -2 * value - 1 : 2 * value); }
}

function Main() {
    const topology = ReadTopology(process.argv[2]);
    const arcs = DecodeArcs(topology);
    const rings = [];
    const claimed = new Map(kClaimedIslands.map((box) => [box.name, 0]));
    for (const geometry of topology.objects.countries.geometries) {
        const polygons = geometry.type === 'Polygon' ? [geometry.arcs]
            : geometry.type === 'MultiPolygon' ? geometry.arcs : [];
        for (const polygon of polygons) {
            const outer = Ring(arcs, polygon[0]); // holes dropped: lakes are land
            let landClass = geometry.id === kJapanId ? kJapan : kForeign;
            for (const box of kClaimedIslands) {
                if (landClass === kForeign && Within(outer, box)) {
                    landClass = kJapan;
                    claimed.set(box.name, claimed.get(box.name) + 1);
                }
            }
            const points = Quantize(ClipToFrame(outer.map(Project)));
            if (points.length >= 3 && TwiceArea(points) !== 0)
                rings.push({ landClass, points });
        }
    }
    for (const [name, count] of claimed)
        if (count === 0)
            throw new Error(`no polygon of ${name} found`);

    const out = new Writer();
    for (const c of 'OLP1')
        out.U8(c.charCodeAt(0));
    out.U32(rings.length);
    out.U32(kUnits);
    for (const { landClass, points } of rings) {
        out.U8(landClass);
        out.Varint(points.length);
        let [px, py] = [0, 0];
        for (const [x, y] of points) {
            out.Signed(x - px);
            out.Signed(y - py);
            [px, py] = [x, y];
        }
    }
    const resources = join(dirname(fileURLToPath(import.meta.url)), '..', 'resources');
    const target = join(resources, 'LandPolygons.bin');
    writeFileSync(target, Buffer.from(out.bytes));
    const points = rings.reduce((sum, ring) => sum + ring.points.length, 0);
    console.log(`${target}: ${rings.length} rings, ${points} points, ${out.bytes.length} bytes; `
                + [...claimed].map(([name, count]) => `${name}: ${count} polygons`).join(', '));

    const borders = [];
    for (const arc of SharedArcs(topology))
        for (const line of SplitToFrame(arcs[arc].map(Project))) {
            const quantized = Quantize(line);
            if (quantized.length >= 2)
                borders.push(quantized);
        }
    const lines = new Writer();
    for (const c of 'OCB1')
        lines.U8(c.charCodeAt(0));
    lines.U32(borders.length);
    lines.U32(kUnits);
    for (const line of borders) {
        lines.Varint(line.length);
        let [px, py] = [0, 0];
        for (const [x, y] of line) {
            lines.Signed(x - px);
            lines.Signed(y - py);
            [px, py] = [x, y];
        }
    }
    const bordersTarget = join(resources, 'CountryBorders.bin');
    writeFileSync(bordersTarget, Buffer.from(lines.bytes));
    console.log(`${bordersTarget}: ${borders.length} lines, `
                + `${borders.reduce((sum, line) => sum + line.length, 0)} points, ${lines.bytes.length} bytes`);
}

Main();
