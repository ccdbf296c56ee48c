// orvane-makedata: builds JapanMap.dat from any elevation model GDAL can read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "japan_grid.h"

namespace orvane::makedata {

struct Options {
    std::string input;  // any raster GDAL opens, or "NETCDF:file:var" and the like
    std::string output = "JapanMap.dat";
    int band = 1;            // 1-based
    std::string subdataset;  // grid to pick when the input holds several
    std::string resampling;  // GDAL method name; empty chooses by resolution
    bool force = false;      // replace an existing output
    // Called with the fraction done (0..1); returning false stops the run,
    // which then fails and leaves no output behind.
    std::function<bool(double)> progress;
    // Notes and warnings for the user, one line each, without a prefix.
    std::function<void(const std::string&)> message;
};

struct HeightGrid {
    std::vector<std::int16_t> heights;  // kMapCells values, row by row from the north-west cell
    std::string resampling;             // method actually used
    std::size_t noDataCells = 0;        // cells without data in the source, set to 0 m
    std::size_t clampedCells = 0;       // cells beyond the int16 range, clamped
};

struct Error {
    std::string message;
};

template <class T>
class Expected {
   public:
    Expected(T value) : v_(std::move(value)) {}
    Expected(Error error) : v_(std::move(error)) {}
    explicit operator bool() const { return std::holds_alternative<T>(v_); }
    T& operator*() { return std::get<T>(v_); }
    const T& operator*() const { return std::get<T>(v_); }
    T* operator->() { return &std::get<T>(v_); }
    const T* operator->() const { return &std::get<T>(v_); }
    const std::string& error() const { return std::get<Error>(v_).message; }

   private:
    std::variant<T, Error> v_;
};

// The map grid as a GDAL raster: a coordinate system and a geotransform under
// which pixel (x, y) is cell (x, y).
inline constexpr const char* kMapCrs = "EPSG:3857";
std::array<double, 6> MapGeoTransform();

// Resampling methods accepted by Options::resampling.
const std::vector<std::string>& ResamplingMethods();

// Warps the input onto the map grid; writes nothing.
Expected<HeightGrid> WarpToJapanGrid(const Options& options);

// WarpToJapanGrid, then writes options.output (kMapFileBytes bytes) through a
// temporary file in the same folder, renamed into place once complete.
Expected<HeightGrid> BuildJapanMap(const Options& options);

// Little-endian bytes of a height grid, as stored in JapanMap.dat.
std::vector<unsigned char> EncodeMap(const std::vector<std::int16_t>& heights);

}  // namespace orvane::makedata
