#include "colour_tables/gmt_colour_table.h"

#include "colour_tables/colour_table_errors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane {
namespace {

// How numbers written apart ("r g b") are read, and in which model colours are interpolated.
// "HSV" in capitals only says how colours are written: GMT 6 interpolates such tables in RGB.
enum class GmtModel : std::uint8_t {
    Rgb,        // r g b; RGB interpolation
    HsvWritten, // h s v; RGB interpolation
    Hsv,        // h s v; HSV interpolation ("hsv", "+HSV")
    Cmyk,       // c m y k; RGB interpolation
};

struct Range {
    double low { 0.0 };
    double high { 0.0 };
};

struct TableReading {
    GmtModel model { GmtModel::Rgb };
    std::optional<Range> range;
    bool hardHinge { false };
    GmtTable table;
};

// Slices further apart than this are a gap or an overlap, as in GMT.
constexpr double kSliceJoinTolerance = 1e-12;

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// GMT looks for these words anywhere in the comment, in this order.
std::optional<GmtModel> ModelInComment(std::string_view comment)
{
    if (Contains(comment, "RGB") || Contains(comment, "rgb")) {
        return GmtModel::Rgb;
    }
    if (Contains(comment, "+HSV") || Contains(comment, "+hsv") || Contains(comment, "hsv")) {
        return GmtModel::Hsv;
    }
    if (Contains(comment, "HSV")) {
        return GmtModel::HsvWritten;
    }
    if (Contains(comment, "CMYK") || Contains(comment, "cmyk")) {
        return GmtModel::Cmyk;
    }
    return std::nullopt;
}

// The first word after `key`, which ends with "=".
std::string_view ValueAfter(std::string_view comment, std::string_view key)
{
    const std::string_view rest = comment.substr(comment.find(key) + key.size());
    const std::vector<std::string_view> words = SplitFields(rest, kBlanks);
    return words.empty() ? std::string_view {} : words.front();
}

Range ParseRange(const TableLine& line, std::string_view comment)
{
    const std::string_view text = ValueAfter(comment, "RANGE =");
    const std::size_t slash = text.find('/');
    const bool onePair = slash != std::string_view::npos && text.find('/', slash + 1) == std::string_view::npos;
    const std::optional<double> low = onePair ? ParseTableNumber(text.substr(0, slash)) : std::nullopt;
    const std::optional<double> high = onePair ? ParseTableNumber(text.substr(slash + 1)) : std::nullopt;
    if (!low || !high) {
        throw ColourTableLineError(line.number, RangeReason(text));
    }
    if (*high <= *low) {
        throw ColourTableLineError(line.number, RangeOrderReason());
    }
    return { *low, *high };
}

// What follows "COLOR_MODEL" and its "=", for messages.
std::string_view ModelText(std::string_view comment)
{
    std::string_view rest =
        TrimBlanks(comment.substr(comment.find("COLOR_MODEL") + std::string_view("COLOR_MODEL").size()));
    if (!rest.empty() && rest.front() == '=') {
        rest = TrimBlanks(rest.substr(1));
    }
    return rest;
}

void ReadComment(TableReading& reading, const TableLine& line, std::string_view comment)
{
    if (Contains(comment, "COLOR_MODEL")) {
        const std::optional<GmtModel> model = ModelInComment(comment);
        if (!model) {
            throw ColourTableLineError(line.number, ColourModelReason(ModelText(comment)));
        }
        reading.model = *model;
    }
    if (Contains(comment, "RANGE =")) {
        reading.range = ParseRange(line, comment);
    }
    // A hinge at a value is taken as a hard hinge at 0, as GMT 6 does with such old master tables.
    if (Contains(comment, "HARD_HINGE") || Contains(comment, "HINGE =")) {
        reading.hardHinge = true;
    }
    if (Contains(comment, "CYCLIC")) {
        reading.table.cyclic = true;
    }
}

// The text the fields cover in their line, for messages.
std::string_view Covered(std::span<const std::string_view> fields)
{
    return { fields.front().data(),
             static_cast<std::size_t>(fields.back().data() + fields.back().size() - fields.front().data()) };
}

std::optional<GmtColour> ColourFromNumberFields(std::span<const std::string_view> fields, GmtModel model)
{
    std::array<double, 4> n {};
    if (fields.size() > n.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<double> number = ParseTableNumber(fields[i]);
        if (!number) {
            return std::nullopt;
        }
        n[i] = *number;
    }
    if (model == GmtModel::Cmyk) {
        return GmtColourFromCmyk(n[0], n[1], n[2], n[3]);
    }
    if (model == GmtModel::Rgb) {
        return GmtColourFromRgb(n[0], n[1], n[2]);
    }
    return GmtColourFromHsv(n[0], n[1], n[2]);
}

// One colour written as one field, or as the model's three (four for CMYK) numbers.
GmtColour ReadColour(const TableLine& line, std::span<const std::string_view> fields, GmtModel model)
{
    if (fields.size() == 1 && IsGmtPattern(fields[0])) {
        throw ColourTableLineError(line.number, PatternReason(fields[0]));
    }
    const std::optional<GmtColour> colour =
        fields.size() == 1 ? ParseGmtColour(fields[0]) : ColourFromNumberFields(fields, model);
    if (!colour) {
        throw ColourTableLineError(line.number, BadColourReason(Covered(fields)));
    }
    return *colour;
}

std::size_t NumbersPerColour(GmtModel model) { return model == GmtModel::Cmyk ? 4 : 3; }

// "B colour", "F colour" or "N colour". The N (no data) colour is of no use here and not read;
// "-" (leave unpainted) keeps GMT's default, which grdimage paints there.
void ReadBackgroundLine(TableReading& reading, const TableLine& line, std::span<const std::string_view> fields)
{
    const std::string_view key = fields[0];
    const std::span<const std::string_view> colourFields = fields.subspan(1);
    if (key == "N") {
        return;
    }
    if (colourFields.empty()) {
        throw ColourTableLineError(line.number, MissingColourReason());
    }
    if (colourFields.size() != 1 && colourFields.size() != NumbersPerColour(reading.model)) {
        throw ColourTableLineError(line.number, FieldCountReason(fields.size()));
    }
    if (colourFields.size() == 1 && colourFields[0] == "-") {
        return;
    }
    (key == "B" ? reading.table.background : reading.table.foreground) = ReadColour(line, colourFields, reading.model);
}

bool IsHexColour(std::string_view field) { return field.size() == 7 && field[0] == '#'; }

// Removes ";label" and the annotation flag L, U or B at the end. Like GMT, a flag may be written
// against the last colour ("blueL"); but a whole #rrggbb keeps its last digit.
std::string_view WithoutLabelAndFlag(std::string_view text)
{
    text = TrimBlanks(text.substr(0, text.find(';')));
    if (text.empty() || (text.back() != 'L' && text.back() != 'U' && text.back() != 'B')) {
        return text;
    }
    const std::size_t lastStart = text.find_last_of(kBlanks);
    const std::string_view last = lastStart == std::string_view::npos ? text : text.substr(lastStart + 1);
    return IsHexColour(last) ? text : TrimBlanks(text.substr(0, text.size() - 1));
}

double ReadHeight(const TableLine& line, std::string_view field) { return ReadTableNumber(line, field, field); }

void CheckFieldCount(const TableLine& line, std::size_t count, GmtModel model)
{
    if (count == 2 || count == 3) {
        throw ColourTableLineError(line.number, CategoricalReason());
    }
    const bool fits = model == GmtModel::Cmyk ? count == 10 : (count == 4 || count == 8);
    if (!fits) {
        throw ColourTableLineError(line.number, FieldCountReason(count));
    }
}

// "z0 colour z1 colour": "-" for the first colour leaves the slice unpainted (the page's white),
// "-" for the second repeats the first.
GmtSlice ReadSlice(const TableLine& line, std::span<const std::string_view> fields, GmtModel model)
{
    CheckFieldCount(line, fields.size(), model);
    const std::size_t perColour = (fields.size() - 2) / 2;
    const std::span<const std::string_view> lowFields = fields.subspan(1, perColour);
    const std::span<const std::string_view> highFields = fields.subspan(2 + perColour);
    GmtSlice slice;
    slice.zLow = ReadHeight(line, fields[0]);
    slice.zHigh = ReadHeight(line, fields[1 + perColour]);
    if (perColour == 1 && lowFields[0] == "-") {
        slice.low = slice.high = kGmtPageColour;
    } else {
        slice.low = ReadColour(line, lowFields, model);
        slice.high = perColour == 1 && highFields[0] == "-" ? slice.low : ReadColour(line, highFields, model);
    }
    if (!(slice.zHigh > slice.zLow)) {
        throw ColourTableLineError(line.number, SliceOrderReason());
    }
    return slice;
}

void AppendSlice(std::vector<GmtSlice>& slices, const TableLine& line, const GmtSlice& slice)
{
    if (!slices.empty()) {
        const double step = slice.zLow - slices.back().zHigh;
        if (step > kSliceJoinTolerance) {
            throw ColourTableLineError(line.number, SliceGapReason());
        }
        if (step < -kSliceJoinTolerance) {
            throw ColourTableLineError(line.number, SliceOverlapReason());
        }
    }
    slices.push_back(slice);
}

void ReadLine(TableReading& reading, const TableLine& line)
{
    const std::string_view text = TrimBlanks(line.text);
    if (text.empty()) {
        return;
    }
    if (text[0] == '#') {
        ReadComment(reading, line, text);
        return;
    }
    const std::vector<std::string_view> keyFields = SplitFields(text, kBlanks);
    if (keyFields[0] == "B" || keyFields[0] == "F" || keyFields[0] == "N") {
        ReadBackgroundLine(reading, line, keyFields);
        return;
    }
    const std::vector<std::string_view> fields = SplitFields(WithoutLabelAndFlag(text), kBlanks);
    AppendSlice(reading.table.slices, line, ReadSlice(line, fields, reading.model));
}

// Maps heights from..to onto onto..ontoEnd linearly, in the arithmetic GMT uses.
void StretchSlices(std::span<GmtSlice> slices, double from, double to, double onto, double ontoEnd)
{
    // A side of a hinge without slices has no heights to map (and from == to).
    if (slices.empty())
        return;
    const double scale = (ontoEnd - onto) / (to - from);
    for (GmtSlice& slice : slices) {
        slice.zLow = onto + (slice.zLow - from) * scale;
        slice.zHigh = onto + (slice.zHigh - from) * scale;
    }
}

// What makecpt does to a master table without -T: the whole table is stretched onto its RANGE,
// unless it has a hard hinge, at 0, where one slice starts. Then each side of the hinge is stretched
// onto the range's side of 0; a range on one side of 0 keeps only the slices on that side.
void PlaceOnRange(std::vector<GmtSlice>& slices, const Range& range, bool hardHinge)
{
    const auto hinge = std::find_if(slices.begin(), slices.end(), [](const GmtSlice& s) { return s.zLow == 0.0; });
    if (!hardHinge || hinge == slices.end()) {
        StretchSlices(slices, slices.front().zLow, slices.back().zHigh, range.low, range.high);
    } else if (range.high <= 0.0) {
        slices.erase(hinge, slices.end());
        if (slices.empty()) {
            throw ColourTableHingeSideError();
        }
        StretchSlices(slices, slices.front().zLow, 0.0, range.low, range.high);
    } else if (range.low >= 0.0) {
        slices.erase(slices.begin(), hinge);
        StretchSlices(slices, 0.0, slices.back().zHigh, range.low, range.high);
    } else {
        const std::span<GmtSlice> all(slices);
        const std::size_t split = static_cast<std::size_t>(hinge - slices.begin());
        StretchSlices(all.first(split), slices.front().zLow, 0.0, range.low, 0.0);
        StretchSlices(all.subspan(split), 0.0, slices.back().zHigh, 0.0, range.high);
    }
}

double Wrapped(double z, double start, double end)
{
    double offset = std::fmod(z - start, end - start);
    if (offset < 0.0) {
        offset += end - start;
    }
    return start + offset;
}

std::array<double, 3> Interpolated(const GmtSlice& slice, double z, bool hsv)
{
    const double width = slice.zHigh - slice.zLow;
    const double rel = width > 0.0 ? std::clamp((z - slice.zLow) * (1.0 / width), 0.0, 1.0) : 0.0;
    const std::array<double, 3>& low = hsv ? slice.low.hsv : slice.low.rgb;
    const std::array<double, 3>& high = hsv ? slice.high.hsv : slice.high.rgb;
    std::array<double, 3> mixed {};
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = low[i] + rel * (high[i] - low[i]);
    }
    return hsv ? HsvToRgb(mixed) : mixed;
}

std::uint32_t Packed(const std::array<double, 3>& rgb)
{
    std::uint32_t packed = 0;
    for (const double component : rgb) {
        const double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
        packed = (packed << 8) | static_cast<std::uint32_t>(std::nearbyint(clamped * 255.0));
    }
    return packed;
}

} // namespace

GmtTable ReadGmtTable(std::span<const TableLine> lines)
{
    TableReading reading;
    for (const TableLine& line : lines) {
        ReadLine(reading, line);
    }
    if (reading.table.slices.empty()) {
        throw ColourTableEmptyError();
    }
    reading.table.interpolateHsv = reading.model == GmtModel::Hsv;
    if (reading.range) {
        PlaceOnRange(reading.table.slices, *reading.range, reading.hardHinge);
    } else {
        const std::vector<GmtSlice>& slices = reading.table.slices;
        reading.table.wantsRange = slices.front().zLow >= -1.0 && slices.back().zHigh <= 1.0;
    }
    return std::move(reading.table);
}

std::uint32_t GmtColourAt(const GmtTable& table, double z)
{
    const std::vector<GmtSlice>& slices = table.slices;
    if (table.cyclic) {
        z = Wrapped(z, slices.front().zLow, slices.back().zHigh);
    }
    if (z < slices.front().zLow) {
        return Packed(table.background.rgb);
    }
    if (z > slices.back().zHigh) {
        return Packed(table.foreground.rgb);
    }
    // The slice with zLow <= z < zHigh; the last slice also takes its own zHigh.
    auto slice = std::upper_bound(slices.begin(), slices.end(), z,
                                  [](double value, const GmtSlice& s) { return value < s.zHigh; });
    if (slice == slices.end()) {
        --slice;
    }
    return Packed(Interpolated(*slice, z, table.interpolateHsv));
}

} // namespace orvane
