// One mesh of GSI's 基盤地図情報 数値標高モデル (DEM5A, DEM5B, DEM5C, DEM10A, DEM10B), a JPGIS
// (GML) XML file as GSI's download service hands it out, read as its published layout describes
// it:
//
//   <DEM> ... <type>10mメッシュ（標高）</type> <mesh>53383456</mesh>
//     <coverage>
//       <gml:boundedBy><gml:Envelope srsName="fguuid:jgd2011.bl">
//         <gml:lowerCorner>LAT LON</gml:lowerCorner>   the mesh's south-west corner, latitude first
//         <gml:upperCorner>LAT LON</gml:upperCorner>   its north-east corner
//       <gml:gridDomain> ... <gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>X Y</gml:high>
//                                                      X + 1 columns, Y + 1 rows
//       <gml:rangeSet><gml:DataBlock> ... <gml:tupleList>
//         地表面,412.83                                  one "類型,標高" pair a line
//         ...
//       </gml:tupleList>
//       <gml:coverageFunction><gml:GridFunction>
//         <gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>
//                                                      west to east, then north to south
//         <gml:startPoint>X Y</gml:startPoint>         the cell of the first pair; the cells
//                                                      before it, and past the last pair, have no data
//
// The cells divide the envelope evenly, row 0 the northernmost. A pair of the type データなし or
// 海水面 (the sea), or a height of -9999 or below, is no data. Files of before 2016, in Shift_JIS by
// their XML declaration, are read as well as those in UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::makedata::gsi {

// What a mesh file says of itself before its heights.
struct MeshHeader {
    std::string type; // as <type> gives it: "5mメッシュ（標高）", "10mメッシュ（標高）"
    std::string mesh; // the mesh code
    double south { 0 }, west { 0 }, north { 0 }, east { 0 };
    int columns { 0 }, rows { 0 };
    int startX { 0 }, startY { 0 };

    [[nodiscard]] double CellWidth() const { return (east - west) / columns; }
    [[nodiscard]] double CellHeight() const { return (north - south) / rows; }
};

struct Mesh {
    MeshHeader header;
    std::vector<float> heights; // columns x rows from the north-west cell; NaN where there is no data
};

// A mesh file that is not as the layout describes it, in words naming what is wrong.
class MeshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a mesh from its text, handed over a piece at a time by `read` (which fills its buffer and
// answers how many bytes it gave; 0 at the end). With `headerOnly`, stops once the header is
// known, before the heights.
[[nodiscard]] Mesh ReadMesh(const std::function<std::size_t(std::span<char>)>& read, bool headerOnly = false);

// Whether the start of a file is a DEM mesh's: an XML document of GSI's schema holding a <DEM>.
[[nodiscard]] bool LooksLikeMesh(std::string_view start);

// The height a pair "類型,標高" gives, NaN for no data; raises MeshError for a line of no pair.
[[nodiscard]] float HeightOfPair(std::string_view pair);

} // namespace orvane::makedata::gsi
