/*
 * Reads one mesh file of GSI's DEM from a source of bytes into a header and a grid of heights. The
 * bytes are pulled through two stages: the first hands them on as UTF-8, the second feeds them to
 * expat, whose handlers collect the corners, the grid's limits and the pairs. The header is put
 * together where the tuple list starts, so the corners and the grid must come before it; the cell
 * order and the start point are checked after the parse. The heights are then laid into the grid,
 * with NaN in the cells that have none.
 */
#include "gsi/gsi_dem_xml.h"

#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace orvane::makedata::gsi {
namespace {

// A pair of either type becomes NaN whatever number follows its comma. The comparison is byte by
// byte, so it needs the file's text as UTF-8, which Utf8Text sees to.
constexpr std::string_view kNoDataType = "データなし";
constexpr std::string_view kSeaType = "海水面";
constexpr float kNoDataHeight = -9999.0f;
constexpr float kNoData = std::numeric_limits<float>::quiet_NaN();
// A mesh of GSI's holds at most 1125 x 750 cells; a file declaring far more is not one.
constexpr long long kMaxMeshCells = 16'000'000;

// Drops a namespace prefix, so that "gml:high" and "high" are handled alike.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The whitespace-separated numbers of an element's text.
std::vector<double> Numbers(std::string_view text, std::string_view element)
{
    std::vector<double> values;
    text = Trimmed(text);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n"), text.size());
        double value = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
        // The number must use up the whole word: "12x" stops at the x and is refused, and so are
        // infinities and NaN.
        if (error != std::errc() || stop != text.data() + end || !std::isfinite(value))
            throw MeshError("<" + std::string(element) + "> holds '" + std::string(text.substr(0, end))
                            + "', not a number");
        values.push_back(value);
        text = Trimmed(text.substr(end));
    }
    return values;
}

std::vector<double> Pair(std::string_view text, std::string_view element)
{
    std::vector<double> values = Numbers(text, element);
    if (values.size() != 2)
        throw MeshError("<" + std::string(element) + "> holds " + std::to_string(values.size()) + " numbers, not two");
    return values;
}

// The reading of one file: expat's handlers fill it.
class MeshReader {
public:
    MeshReader(bool headerOnly)
        : m_headerOnly(headerOnly)
        , m_parser(XML_ParserCreate("UTF-8"), XML_ParserFree)
    {
        if (!m_parser)
            throw std::bad_alloc();
        // expat keeps this address for its handlers, so the reader must not move while it parses.
        XML_SetUserData(m_parser.get(), this);
        XML_SetElementHandler(m_parser.get(), &MeshReader::Start, &MeshReader::End);
        XML_SetCharacterDataHandler(m_parser.get(), &MeshReader::Text);
    }

    // Feeds expat until the source gives 0 bytes or a handler stops the parse. The read of 0 bytes
    // is passed on as the final piece, which lets expat report a document that ends too early.
    Mesh Read(const std::function<std::size_t(std::span<char>)>& read)
    {
        std::vector<char> buffer(256 * 1024);
        while (!m_stopped) {
            const std::size_t got = read(buffer);
            const XML_Status status = XML_Parse(m_parser.get(), buffer.data(), static_cast<int>(got), got == 0);
            // The order of these tests matters: Stop also makes XML_Parse return an error status,
            // so a kept exception is raised first, and a stop that was asked for is let through
            // before the status is taken for bad XML.
            if (m_error)
                std::rethrow_exception(m_error);
            if (status == XML_STATUS_ERROR && !m_stopped)
                throw MeshError(std::string("not well-formed XML at line ")
                                + std::to_string(XML_GetCurrentLineNumber(m_parser.get())) + ": "
                                + XML_ErrorString(XML_GetErrorCode(m_parser.get())));
            if (got == 0)
                break;
        }
        if (!m_sawDem)
            throw MeshError("it holds no <DEM>");
        if (!m_header)
            throw MeshError("its <gml:tupleList> comes before the mesh's envelope and grid");
        if (m_headerOnly)
            return { *m_header, {} };
        // A file that gives no order leaves m_order empty and is refused too.
        if (m_order != "+x-y")
            throw MeshError("its cells run in the order '" + m_order + "'; only +x-y is read");
        // Place writes startX and startY into m_header, so it must run before the header is copied
        // into the result.
        std::vector<float> heights = Place();
        return { *m_header, std::move(heights) };
    }

private:
    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<MeshReader*>(data)->Guard([&](MeshReader& reader) { reader.OnStart(name, attributes); });
    }
    static void XMLCALL End(void* data, const XML_Char* name)
    {
        static_cast<MeshReader*>(data)->Guard([&](MeshReader& reader) { reader.OnEnd(name); });
    }
    static void XMLCALL Text(void* data, const XML_Char* text, int length)
    {
        static_cast<MeshReader*>(data)->Guard(
            [&](MeshReader& reader) { reader.OnText(std::string_view(text, static_cast<std::size_t>(length))); });
    }

    // No exception crosses expat: the first is kept and the parse stopped.
    template <class Body>
    void Guard(Body&& body)
    {
        // expat may still call handlers after the parser has been stopped; they must not replace
        // the first exception.
        if (m_error)
            return;
        try {
            body(*this);
        } catch (...) {
            m_error = std::current_exception();
            Stop();
        }
    }

    void Stop()
    {
        m_stopped = true;
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    void OnStart(std::string_view name, const XML_Char** attributes)
    {
        const std::string_view local = LocalName(name);
        // Text is gathered afresh from each tag on, so at an end tag m_text holds what came after
        // the tag before it. For an element without children that is its whole text.
        m_text.clear();
        m_inTuples = false;
        if (local == "DEM")
            m_sawDem = true;
        else if (local == "tupleList") {
            m_header = HeaderSoFar();
            if (m_headerOnly) {
                Stop();
                return;
            }
            m_inTuples = true;
        } else if (local == "sequenceRule") {
            for (const XML_Char** a = attributes; a && a[0]; a += 2)
                if (std::string_view(a[0]) == "order")
                    m_order = a[1];
        }
    }

    // Elements are told apart by local name alone, wherever they stand in the document, so a later
    // one of the same name overwrites the earlier value.
    void OnEnd(std::string_view name)
    {
        const std::string_view local = LocalName(name);
        const std::string_view text = Trimmed(m_text);
        if (local == "tupleList") {
            if (!m_line.empty())
                m_pairs.push_back(HeightOfPair(m_line));
            m_line.clear();
        } else if (local == "type")
            m_type = text;
        else if (local == "mesh")
            m_mesh = text;
        else if (local == "lowerCorner")
            m_lower = Pair(text, "gml:lowerCorner");
        else if (local == "upperCorner")
            m_upper = Pair(text, "gml:upperCorner");
        else if (local == "high")
            m_high = Pair(text, "gml:high");
        else if (local == "low")
            m_low = Pair(text, "gml:low");
        else if (local == "startPoint")
            m_start = Pair(text, "gml:startPoint");
        m_inTuples = false;
        m_text.clear();
    }

    // Outside the tuple list text piles up in m_text, as expat may hand over one element's text in
    // several calls. Inside it, lines become heights as they come, so the list's text is not held
    // whole.
    void OnText(std::string_view text)
    {
        if (!m_inTuples) {
            m_text += text;
            return;
        }
        // Pairs a line, cut anywhere between two calls.
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            if (end == std::string_view::npos) {
                m_line += text;
                return;
            }
            if (m_line.empty()) {
                AddPair(text.substr(0, end));
            } else {
                // The start of this line came in an earlier call: "X,12" kept from there and ".30"
                // before the line break now make "X,12.30".
                m_line += text.substr(0, end);
                AddPair(m_line);
                m_line.clear();
            }
            text.remove_prefix(end + 1);
        }
    }

    void AddPair(std::string_view line)
    {
        // A blank line, such as the rest of the line after the opening tag, must not count as a
        // cell, or the heights after it would shift by one.
        if (!Trimmed(line).empty())
            m_pairs.push_back(HeightOfPair(line));
    }

    MeshHeader HeaderSoFar() const
    {
        if (!m_lower || !m_upper)
            throw MeshError("it has no <gml:lowerCorner> and <gml:upperCorner> before its heights");
        if (!m_high)
            throw MeshError("it has no <gml:high> before its heights");
        MeshHeader header;
        header.type = m_type;
        header.mesh = m_mesh;
        header.south = (*m_lower)[0];
        header.west = (*m_lower)[1];
        header.north = (*m_upper)[0];
        header.east = (*m_upper)[1];
        const std::vector<double> low = m_low.value_or(std::vector<double> { 0, 0 });
        // Both limits are inclusive: low 0 and high 224 make 224 - 0 + 1 = 225 columns. Without a
        // <gml:low>, 0 0 is taken.
        const double columns = (*m_high)[0] - low[0] + 1, rows = (*m_high)[1] - low[1] + 1;
        // As both sides are at least 1 and their product is at most kMaxMeshCells, each fits an
        // int in the casts below.
        if (!(columns >= 1 && rows >= 1 && columns == std::floor(columns) && rows == std::floor(rows)
              && columns * rows <= kMaxMeshCells))
            throw MeshError("its grid of " + std::to_string(columns) + " x " + std::to_string(rows)
                            + " cells is no mesh's");
        header.columns = static_cast<int>(columns);
        header.rows = static_cast<int>(rows);
        if (!(header.north > header.south && header.east > header.west) || std::abs(header.south) > 90
            || std::abs(header.north) > 90 || std::abs(header.west) > 360 || std::abs(header.east) > 360)
            throw MeshError("its envelope (south-west " + std::to_string(header.south) + " "
                            + std::to_string(header.west) + ", north-east " + std::to_string(header.north) + " "
                            + std::to_string(header.east) + ", latitude first) is no place on the Earth");
        return header;
    }

    // The pairs laid from the start point on, west to east and north to south.
    std::vector<float> Place()
    {
        MeshHeader& header = *m_header;
        const std::vector<double> start = m_start.value_or(std::vector<double> { 0, 0 });
        // Checked as doubles, before the casts. A start point inside the grid also keeps `first`
        // below `cells`, so that the subtraction further down cannot wrap.
        if (start[0] < 0 || start[1] < 0 || start[0] >= header.columns || start[1] >= header.rows
            || start[0] != std::floor(start[0]) || start[1] != std::floor(start[1]))
            throw MeshError("its <gml:startPoint> " + std::to_string(start[0]) + " " + std::to_string(start[1])
                            + " lies outside its grid");
        header.startX = static_cast<int>(start[0]);
        header.startY = static_cast<int>(start[1]);
        const std::size_t cells = static_cast<std::size_t>(header.columns) * static_cast<std::size_t>(header.rows);
        // Cells are numbered row by row from the north-west corner: start point 10 2 in a grid 225
        // wide gives 2 * 225 + 10 = 460.
        const std::size_t first = static_cast<std::size_t>(header.startY) * static_cast<std::size_t>(header.columns)
            + static_cast<std::size_t>(header.startX);
        if (m_pairs.size() > cells - first)
            throw MeshError("it holds " + std::to_string(m_pairs.size())
                            + " heights from its start point on, more than " + "the " + std::to_string(cells - first)
                            + " cells there");
        // Cells before the start point and after the last pair stay NaN; fewer pairs than cells is
        // no error. In a grid of 225 x 150 that starts at cell 460, at most 33750 - 460 = 33290
        // heights fit.
        std::vector<float> heights(cells, kNoData);
        std::copy(m_pairs.begin(), m_pairs.end(), heights.begin() + static_cast<std::ptrdiff_t>(first));
        return heights;
    }

    bool m_headerOnly;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> m_parser;
    bool m_stopped { false };
    std::exception_ptr m_error;
    bool m_sawDem { false };
    bool m_inTuples { false };
    // m_text is the text since the latest tag outside the tuple list; m_line is the tuple list's
    // line whose end has not come yet.
    std::string m_text, m_line;
    std::string m_type, m_mesh, m_order;
    std::optional<std::vector<double>> m_lower, m_upper, m_low, m_high, m_start;
    std::optional<MeshHeader> m_header;
    std::vector<float> m_pairs;
};

} // namespace

// Gives the height after the comma: "X,12.30" is 12.3, while "X,-9999.00" and anything lower are
// NaN. A pair without a comma, or with more text after the number, throws.
float HeightOfPair(std::string_view pair)
{
    pair = Trimmed(pair);
    const std::size_t comma = pair.find(',');
    if (comma == std::string_view::npos)
        throw MeshError("the height '" + std::string(pair.substr(0, 40)) + "' is no pair of 類型,標高");
    const std::string_view type = Trimmed(pair.substr(0, comma));
    const std::string_view value = Trimmed(pair.substr(comma + 1));
    if (type == kNoDataType || type == kSeaType)
        return kNoData;
    float height = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), height);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(height))
        throw MeshError("the height '" + std::string(pair.substr(0, 40)) + "' is no pair of 類型,標高");
    return height <= kNoDataHeight ? kNoData : height;
}

// All three marks must lie within `start`. They are plain ASCII, whose bytes are the same here in
// Shift_JIS and UTF-8, so the test needs no conversion first.
bool LooksLikeMesh(std::string_view start)
{
    return start.find("<?xml") != std::string_view::npos && start.find("fgd.gsi.go.jp") != std::string_view::npos
        && start.find("<DEM") != std::string_view::npos;
}

namespace {

// GSI wrote its DEM in Shift_JIS (its CP932) until 2016, in UTF-8 since: a file is read as UTF-8,
// through iconv when its XML declaration names Shift_JIS, which the parser, told the document is
// UTF-8, then disregards.
class Utf8Text {
public:
    explicit Utf8Text(const std::function<std::size_t(std::span<char>)>& read)
        : m_read(read)
    {
    }
    ~Utf8Text()
    {
        if (m_convert != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_convert);
    }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    // The caller takes 0 for the end of the file. A round of Convert can yield nothing while input
    // is left, so it is repeated until there is output or the source is over. What does not fit
    // the buffer waits in m_out for the next call.
    std::size_t Read(std::span<char> buffer)
    {
        if (!m_started)
            Start();
        while (m_out.empty() && !m_ended)
            Convert();
        const std::size_t n = std::min(buffer.size(), m_out.size());
        std::copy_n(m_out.begin(), n, buffer.begin());
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

private:
    void Start()
    {
        m_started = true;
        // The declaration is on the first line: read until it is in or the file ends.
        while (m_in.size() < kDeclarationBytes && !m_sourceEnded)
            Fill();
        const std::string_view start(m_in.data(), std::min(m_in.size(), kDeclarationBytes));
        const std::size_t declaration = start.find("encoding=");
        if (declaration == std::string_view::npos)
            return;
        // The name after its quote, if the declaration holds that much.
        std::string_view value = start.substr(declaration + std::string_view("encoding=").size());
        if (!value.empty() && (value.front() == '"' || value.front() == '\''))
            value.remove_prefix(1);
        // Twelve bytes hold the longest name tested for, "windows-31j" with eleven. They may run
        // on past the closing quote, which is why the tests look at the beginning only.
        std::string name(value.substr(0, 12));
        std::ranges::transform(name, name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        if (name.starts_with("shift_jis") || name.starts_with("shift-jis") || name.starts_with("sjis")
            || name.starts_with("cp932") || name.starts_with("windows-31j")) {
            m_convert = iconv_open("UTF-8", "CP932");
            if (m_convert == reinterpret_cast<iconv_t>(-1))
                throw MeshError("it is in Shift_JIS, which this system's iconv cannot read");
        }
    }

    void Fill()
    {
        const std::size_t had = m_in.size();
        m_in.resize(had + kChunk);
        const std::size_t got = m_read(std::span(m_in).subspan(had));
        m_in.resize(had + got);
        m_sourceEnded = got == 0;
    }

    void Convert()
    {
        // Without conversion the input is refilled once it is used up. With it, the input is
        // topped up while it is under a chunk, so that the first byte of a split character gets
        // its second.
        if (m_in.empty() || (m_convert != reinterpret_cast<iconv_t>(-1) && m_in.size() < kChunk && !m_sourceEnded))
            Fill();
        if (m_convert == reinterpret_cast<iconv_t>(-1)) {
            m_out.swap(m_in);
            m_in.clear();
            m_ended = m_out.empty() && m_sourceEnded;
            return;
        }
        std::vector<char> out(2 * m_in.size() + 16);
        char* in = m_in.data();
        std::size_t inLeft = m_in.size();
        char* to = out.data();
        std::size_t outLeft = out.size();
        // EINVAL is iconv's sign that the input stops within a character, as it can wherever a
        // chunk was cut. What was converted is used, and the bytes left over stay in m_in for the
        // next round.
        if (iconv(m_convert, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) && errno != EINVAL)
            throw MeshError("it names Shift_JIS as its encoding but is not written in it");
        out.resize(out.size() - outLeft);
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_in.size() - inLeft));
        // Raised only when nothing came out: any output is handed on first, and the next round
        // then finds the leftover bytes alone.
        if (m_sourceEnded && !m_in.empty() && out.empty())
            throw MeshError("it ends in the middle of a Shift_JIS character");
        m_out = std::move(out);
        m_ended = m_out.empty() && m_in.empty() && m_sourceEnded;
    }

    static constexpr std::size_t kChunk = 128 * 1024;
    static constexpr std::size_t kDeclarationBytes = 256;
    // A reference, not a copy: the function given to the constructor must outlive this object, as
    // ReadMesh's parameter does.
    const std::function<std::size_t(std::span<char>)>& m_read;
    iconv_t m_convert { reinterpret_cast<iconv_t>(-1) };
    bool m_started { false }, m_sourceEnded { false }, m_ended { false };
    std::vector<char> m_in, m_out;
};

} // namespace

// The converter and the parser live for this one call. The parser asks for bytes between its calls
// to expat, so an exception from `read` or from the conversion goes straight to the caller without
// passing through Guard.
Mesh ReadMesh(const std::function<std::size_t(std::span<char>)>& read, bool headerOnly)
{
    Utf8Text text(read);
    MeshReader reader(headerOnly);
    return reader.Read([&text](std::span<char> buffer) { return text.Read(buffer); });
}

} // namespace orvane::makedata::gsi
