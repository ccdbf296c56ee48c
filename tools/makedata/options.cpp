/*
 * One table pairs each method name with its GDAL algorithm, and both the list of accepted names
 * and the lookup behind the option check read it, so the two cannot disagree.
 */
#include "options.h"

#include "makedata.h"
#include "wording.h"

namespace orvane::makedata {
namespace {

struct Method {
    const char* name;
    GDALResampleAlg alg;
};

// A row added here is at once listed and accepted; the row order is the order ResamplingMethods()
// returns.
constexpr Method kMethods[] = {
    { "near", GRA_NearestNeighbour },
    { "bilinear", GRA_Bilinear },
    { "cubic", GRA_Cubic },
    { "cubicspline", GRA_CubicSpline },
    { "lanczos", GRA_Lanczos },
    { "average", GRA_Average },
    { "mode", GRA_Mode },
    { "min", GRA_Min },
    { "max", GRA_Max },
    { "med", GRA_Med },
    { "q1", GRA_Q1 },
    { "q3", GRA_Q3 },
};

} // namespace

// The match is exact and case-sensitive: "cubic" gives GRA_Cubic, "Cubic" gives nullopt.
std::optional<GDALResampleAlg> FindMethod(const std::string& name)
{
    for (const Method& m : kMethods)
        if (name == m.name)
            return m.alg;
    return std::nullopt;
}

const std::vector<std::string>& ResamplingMethods()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Method& m : kMethods)
            v.emplace_back(m.name);
        return v;
    }();
    return names;
}

std::string BandNumberFault(std::string_view given)
{
    return "--band needs a number from 1 up, not " + Quoted(std::string(given));
}

std::string ScaleNumberFault(std::string_view given)
{
    return "--scale needs a number from 1 to " + std::to_string(kMaxGridScale) + ", not " + Quoted(std::string(given));
}

// Stops at the first fault: band 0 with scale 0 reports only the band.
void CheckOptions(const Options& options)
{
    if (options.band < 1)
        throw OptionError(BandNumberFault(std::to_string(options.band)));
    if (options.scale < 1 || options.scale > kMaxGridScale)
        throw OptionError(ScaleNumberFault(std::to_string(options.scale)));
    // Empty must be let through before the lookup, which has no row for it and would refuse the
    // default.
    if (!options.resampling.empty() && !FindMethod(options.resampling))
        throw OptionError("unknown resampling method " + Quoted(options.resampling));
}

} // namespace orvane::makedata
