#include "gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

#include <algorithm>
#include <regex>
#include <string_view>

namespace orvane::makedata {
namespace {

// Memory for GDAL's block cache. GDAL's own default is 5% of the machine's memory, which a large
// input fills up; this, the warp's buffers and the map's own grids keep a run near 200 MB
// whatever the input.
constexpr GIntBig kBlockCacheBytes = GIntBig { 64 } << 20;

} // namespace

// The cache is set before the guard is in place: GDAL reads the machine's memory size from files
// of the kernel's the first time it is asked about the cache.
GdalSession::GdalSession()
{
    GDALAllRegister();
    m_cacheBefore = GDALGetCacheMax64();
    GDALSetCacheMax64(kBlockCacheBytes);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    m_guard.emplace();
}

GdalSession::~GdalSession()
{
    CPLPopErrorHandler();
    GDALSetCacheMax64(m_cacheBefore);
}

// A failed allocation reads "./alg/gdalwarpoperation.cpp, 1847: cannot allocate ...", at the
// start or after the "...: " of a message that wraps it.
std::string GdalMessage(const std::string& fallback)
{
    static const std::regex kSourceLocation(R"((^|: )(\S+\.(c|cc|cpp|cxx|h|hpp)|\(unknown file\)), \d+: )");
    std::string text = std::regex_replace(CPLGetLastErrorMsg(), kSourceLocation, "$1");
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? fallback : text;
}

bool GdalRanOutOfMemory()
{
    return CPLGetLastErrorNo() == CPLE_OutOfMemory
        || std::string_view(CPLGetLastErrorMsg()).find("cannot allocate") != std::string_view::npos;
}

} // namespace orvane::makedata
