/*
 * Turns an input's name and metadata into the credit a grid carries. Metadata is first flattened
 * into key and value pairs, dataset before band. The file name and those pairs then become one
 * lowercase text, searched for known relief models. If none matches, the first usable title
 * serves, and failing that the bare file name, so the choice runs from most to least specific.
 */
#include "source_credit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

namespace orvane::makedata {
namespace {

constexpr const char* kEtopo5Credit = "NOAA ETOPO5 (NGDC, 1988)";
constexpr const char* kEtopo5Citation =
    "Data Announcement 88-MGG-02, Digital relief of the Surface of the Earth. NOAA, National Geophysical Data "
    "Center, Boulder, Colorado, 1988.";
constexpr const char* kEtopo2022Credit = "NOAA NCEI ETOPO 2022";
constexpr const char* kEtopo2022Citation = "NOAA National Centers for Environmental Information (2022): ETOPO 2022 "
                                           "15 Arc-Second Global Relief Model. doi:10.25921/fd45-gt74";
// A title longer than this is cut: a credit is one line of a page.
constexpr std::size_t kMaxTitle = 120;

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    // Taking unsigned char matters: tolower is undefined for the negative values UTF-8 bytes can
    // have as plain char.
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The input's file: GDAL's NETCDF:"file":var and the like name it between their colons.
std::string FileNameOf(std::string_view input)
{
    std::string file(input);
    // Two colons mark a GDAL name, unless a file of that very name exists. The cut runs from the
    // first colon to the last, so NETCDF:"a.nc":z gives "a.nc", still quoted, and colons inside
    // the path survive.
    if (const auto first = file.find(':'); first != std::string::npos && file.find(':', first + 1) != std::string::npos
        && !std::filesystem::exists(file)) {
        file = file.substr(first + 1, file.rfind(':') - first - 1);
        // The size test comes first because X::Y leaves an empty string, whose front() is
        // undefined.
        if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
            file = file.substr(1, file.size() - 2);
    }
    return std::filesystem::path(file).filename().string();
}

std::string OneLine(std::string text)
{
    std::ranges::replace_if(
        text, [](unsigned char c) { return c < 0x20; }, ' ');
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() > kMaxTitle) {
        // The limit counts bytes. text[cut] is the first byte dropped; while it continues a
        // character, the cut moves back. A three-byte character at bytes 119 to 121 moves it from
        // 120 to 119.
        std::size_t cut = kMaxTitle;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // between UTF-8 characters
        text = text.substr(0, cut) + "...";
    }
    return text;
}

// The title the metadata gives: netCDF's global title, GeoTIFF's image description.
std::string TitleOf(const std::vector<MetadataItem>& metadata)
{
    // Keys form the outer loop, so their order here decides, not the metadata's; a blank value
    // falls through to the next match.
    for (const char* key : { "NC_GLOBAL#title", "title", "TIFFTAG_IMAGEDESCRIPTION", "TIFFTAG_DOCUMENTNAME" })
        for (const auto& [name, value] : metadata)
            if (Lowered(name) == Lowered(key) && !OneLine(value).empty())
                return OneLine(value);
    return {};
}

} // namespace

GridSource CreditOfSource(std::string_view input, const std::vector<MetadataItem>& metadata)
{
    GridSource credit;
    credit.source = FileNameOf(input);
    std::string words = Lowered(credit.source);
    // The newline keeps a pattern from matching across two items.
    for (const auto& [name, value] : metadata)
        words += "\n" + Lowered(name) + "=" + Lowered(value);
    // ETOPO5 names itself in its variables' names (ETOPO05_X) or its file; ETOPO 2022 and GEBCO's
    // grids in their titles and files (ETOPO_2022_v1_60s_N90W180_surface.nc, GEBCO_2024.nc).
    std::smatch year;
    // The digit test after the 5 takes etopo05_x but not etopo50.
    if (std::regex_search(words, std::regex("etopo ?_?0?5([^0-9]|$)"))) {
        credit.credit = kEtopo5Credit;
        credit.citation = kEtopo5Citation;
    } else if (std::regex_search(words, std::regex("etopo[ _]?2022"))) {
        credit.credit = kEtopo2022Credit;
        credit.citation = kEtopo2022Citation;
    } else if (std::regex_search(words, year, std::regex("gebco[ _]?((19|20)[0-9][0-9])"))) {
        credit.credit = "GEBCO Compilation Group (" + year[1].str() + ") GEBCO " + year[1].str() + " Grid";
        credit.citation = credit.credit;
    } else if (words.find("gebco") != std::string::npos) {
        credit.credit = "GEBCO Compilation Group, GEBCO Grid";
        credit.citation = credit.credit;
    } else if (const std::string title = TitleOf(metadata); !title.empty()) {
        // The citation stays unset here; CreditOfRuns skips empty ones.
        credit.credit = title;
    } else {
        credit.credit = credit.source;
    }
    return credit;
}

std::vector<MetadataItem> MetadataOf(GDALDatasetH dataset, GDALRasterBandH band)
{
    std::vector<MetadataItem> items;
    for (GDALMajorObjectH object : { static_cast<GDALMajorObjectH>(dataset), static_cast<GDALMajorObjectH>(band) }) {
        if (!object)
            continue;
        // GDAL owns this list, so it is copied and not freed.
        for (char** item = GDALGetMetadata(object, nullptr); item && *item; ++item) {
            const std::string text(*item);
            // Splits at the first equals sign, so a=b=c keeps b=c as its value.
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                items.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    // TitleOf doesn't look for this key, so a description can identify a model but never becomes
    // the title.
    if (band)
        if (const char* description = GDALGetDescription(band); description && *description)
            items.emplace_back("band_description", description);
    return items;
}

} // namespace orvane::makedata
