// Which prefecture a point lies in: the index against GDAL's own point-in-polygon test of the same
// Natural Earth polygons (with the Amami islands moved to Kagoshima by the tables' rule), in
// process for points spread over Japan and through orvane-render --query for each prefecture's
// label point and for points 2 km either side of three borders (label "oracle"); and the
// readout's words.
#include "labels/prefecture_lookup.h"
#include "map/place_query.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace orvane {
namespace {

// GDAL's answer for points read from standard input ("lon lat" lines): the JIS code of the
// prefecture whose polygons contain each, 0 for none. With "borders", it prints instead for each
// named pair of prefectures the points 2 km either side of the middle of their shared border, with
// the code of each.
constexpr const char* kOracle = R"(
import json, math, sys
from osgeo import ogr
data = sys.argv[1]
codes = {}
for line in open(data + '/prefectures.tsv', encoding='utf-8').read().split('\n')[1:]:
    if line:
        f = line.split('\t')
        codes[f[2]] = int(f[0])
source = json.load(open(data + '/sources/ne_10m_admin_1_japan_states_jp.json', encoding='utf-8'))
parts = []  # (code, geometry, ring) for every polygon
for feature in source['features']:
    code = codes[feature['properties']['name']]
    g = feature['geometry']
    for polygon in (g['coordinates'] if g['type'] == 'MultiPolygon' else [g['coordinates']]):
        ring = polygon[0]
        owner = code
        if code == 47:  # the Amami islands: Kagoshima's
            points = ring[:-1] if ring[0] == ring[-1] else ring
            if sum(p[1] for p in points) / len(points) > 26.98 and sum(p[0] for p in points) / len(points) > 128.3:
                owner = 46
        geometry = ogr.CreateGeometryFromJson(json.dumps({'type': 'Polygon', 'coordinates': polygon}))
        parts.append((owner, geometry, ring, geometry.GetEnvelope()))
def at(lon, lat):
    point = ogr.Geometry(ogr.wkbPoint)
    point.AddPoint_2D(lon, lat)
    for owner, geometry, ring, (west, east, south, north) in parts:
        if west <= lon <= east and south <= lat <= north and geometry.Contains(point):
            return owner
    return 0
if len(sys.argv) > 2:
    for pair in sys.argv[2:]:
        a, b = (int(c) for c in pair.split(','))
        edges = lambda code: {(tuple(r[i]), tuple(r[i + 1])) for o, g, r, e in parts if o == code for i in range(len(r) - 1)}
        shared = sorted(e for e in edges(a) if (e[1], e[0]) in edges(b) or e in edges(b))
        (x0, y0), (x1, y1) = shared[len(shared) // 2]
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        kx = 111.195 * math.cos(math.radians(my))
        dx, dy = (x1 - x0) * kx, (y1 - y0) * 111.195
        n = math.hypot(dx, dy)
        for side in (1, -1):
            lon, lat = mx + side * 2 * -dy / n / kx, my + side * 2 * dx / n / 111.195
            print('%.7f %.7f %d' % (lon, lat, at(lon, lat)))
else:
    for line in sys.stdin:
        lon, lat = (float(v) for v in line.split())
        print(at(lon, lat))
)";

// The python with GDAL's bindings: Debian's own, which a virtual environment on the path may hide.
std::optional<std::string> GdalPython()
{
    for (const char* python : { "/usr/bin/python3", "python3" })
        if (test::CommandOutput(std::string(python) + " -c 'from osgeo import ogr' 2>/dev/null"))
            return python;
    return std::nullopt;
}

std::optional<std::string> RunOracle(const std::string& arguments, const std::string& input = {})
{
    const auto python = GdalPython();
    if (!python || !test::SharedDataFile("sources/ne_10m_admin_1_japan_states_jp.json"))
        return std::nullopt;
    test::TempDir dir;
    std::ofstream(dir.File("oracle.py")) << kOracle;
    std::ofstream(dir.File("points.txt")) << input;
    return test::CommandOutput(*python + " '" + dir.File("oracle.py") + "' '" + test::SharedDataDir().string() + "' "
                               + arguments + " < '" + dir.File("points.txt") + "'");
}

const std::string& NameOf(int code) { return BuiltInPlaces().prefectures.at(static_cast<std::size_t>(code - 1)).name; }

TEST(PrefectureLookupOracle, PointsOverJapanAgreeWithGdal)
{
    // A lattice over the main islands and the Ryukyus, offset so that no point falls on a vertex.
    std::vector<projection::LonLat> points;
    for (double lat = 24.0137; lat < 45.6; lat += 0.0937)
        for (double lon = 122.9071; lon < 146.0; lon += 0.1173)
            points.push_back({ lon, lat });
    for (const PrefectureShape& shape : BuiltInPlaces().prefectures)
        points.push_back(shape.label);
    std::ostringstream input;
    input.precision(10);
    for (const auto& p : points)
        input << p.lon << ' ' << p.lat << '\n';
    const auto output = RunOracle("", input.str());
    if (!output)
        GTEST_SKIP() << "python3 with GDAL's bindings (python3-gdal) or the Natural Earth polygons are not here";
    std::istringstream codes(*output);
    int inside = 0;
    for (const auto& p : points) {
        int expected = -1;
        ASSERT_TRUE(codes >> expected);
        const PrefectureShape* found = BuiltInPrefectureIndex().At(p);
        SCOPED_TRACE(std::to_string(p.lon) + " " + std::to_string(p.lat));
        EXPECT_EQ(expected, found ? found->code : 0);
        inside += expected > 0;
    }
    EXPECT_GT(inside, 1500); // the lattice reaches into every part of the country
}

// What orvane-render --query says of the prefecture at a point: its "prefecture:" line, empty for
// none, and the readout's last words.
std::pair<std::string, std::string> QueryPrefecture(double lon, double lat)
{
    std::ostringstream command;
    command.precision(10);
    command << "'" << ORVANE_RENDER_PATH << "' -q --query " << lon << ',' << lat;
    const std::string output = test::CommandOutput(command.str()).value_or("");
    std::string prefecture, readout;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("prefecture: "))
            prefecture = line.substr(12);
        if (line.starts_with("readout: "))
            readout = line.substr(line.rfind("  ") + 2);
    }
    return { prefecture, readout };
}

TEST(PrefectureQueryOracle, LabelPointsAndBothSidesOfThreeBorders)
{
    // 長野・岐阜, 山梨・静岡, 福岡・佐賀: borders the polygons of both sides draw alike.
    const auto borders = RunOracle("20,21 19,22 40,41");
    if (!borders)
        GTEST_SKIP() << "python3 with GDAL's bindings (python3-gdal) or the Natural Earth polygons are not here";
    struct Point {
        double lon, lat;
        int code;
    };
    std::vector<Point> points;
    std::istringstream lines(*borders);
    for (Point p {}; lines >> p.lon >> p.lat >> p.code;)
        points.push_back(p);
    ASSERT_EQ(6u, points.size());
    const int pairs[3][2] = { { 20, 21 }, { 19, 22 }, { 40, 41 } };
    for (int i = 0; i < 3; ++i) { // GDAL puts the two points of a border in its two prefectures
        EXPECT_EQ(pairs[i][0] + pairs[i][1], points[2 * i].code + points[2 * i + 1].code);
        EXPECT_NE(points[2 * i].code, points[2 * i + 1].code);
    }
    std::ostringstream labels;
    labels.precision(10);
    for (const PrefectureShape& shape : BuiltInPlaces().prefectures)
        labels << shape.label.lon << ' ' << shape.label.lat << '\n';
    const auto codes = RunOracle("", labels.str());
    ASSERT_TRUE(codes);
    std::istringstream labelCodes(*codes);
    for (const PrefectureShape& shape : BuiltInPlaces().prefectures) {
        Point p { shape.label.lon, shape.label.lat, 0 };
        ASSERT_TRUE(labelCodes >> p.code);
        points.push_back(p);
    }
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.lon) + "," + std::to_string(p.lat));
        ASSERT_GT(p.code, 0);
        const auto [prefecture, readout] = QueryPrefecture(p.lon, p.lat);
        EXPECT_EQ(NameOf(p.code), prefecture);
        EXPECT_EQ("陸 (日本・" + NameOf(p.code) + ")", readout);
    }
}

TEST(PrefectureLookup, OnlyJapaneseLandIsNamed)
{
    struct Case {
        PlaceClass placeClass;
        projection::LonLat point;
        const char* prefecture;
    };
    const Case cases[] = {
        { PlaceClass::kJapan, { 138.0190, 36.0666 }, "長野県" },
        { PlaceClass::kJapan, { 139.7600, 35.6300 }, "東京都" }, // at the bay's edge, just off NE's coast
        { PlaceClass::kJapan, { 145.96, 44.17 }, "" },           // 国後島: Japanese by the mask, not in the polygons
        { PlaceClass::kSea, { 138.0190, 36.0666 }, "" },         // whatever the polygons say, sea is sea
        { PlaceClass::kForeign, { 129.0, 35.1 }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefecture);
        PlaceInfo place;
        place.placeClass = c.placeClass;
        NamePrefecture(place, c.point);
        EXPECT_EQ(c.prefecture, place.prefecture);
    }
}

TEST(PrefectureLookup, TheReadoutNamesThePrefecture)
{
    PlaceInfo place;
    place.centre = { 138.02, 36.07 };
    place.height = 800;
    place.placeClass = PlaceClass::kJapan;
    place.prefecture = "長野県";
    EXPECT_EQ("北緯36°4.2′ 東経138°1.2′  標高 800 m  陸 (日本・長野県)", ReadoutText(place));
}

} // namespace
} // namespace orvane
