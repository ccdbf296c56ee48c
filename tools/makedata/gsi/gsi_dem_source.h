// GSI's DEM as downloaded: mesh files (gsi_dem_xml.h) alone, in zip files as the download service
// hands them out (a zip of a mesh's files, or a zip of such zips when several are downloaded at
// once), or in a folder of either; found by their content, not their names. GDAL does not read
// them, so each cell size's meshes become one raster GDAL warps like any other (MeshMosaic).
#pragma once

#include "gdal_handle.h"
#include "gsi/gsi_dem_xml.h"

#include <string>
#include <vector>

namespace orvane::makedata::gsi {

// A mesh file, by the name GDAL's file layer opens it by (a member of a zip as /vsizip/...), and
// its header.
struct MeshFile {
    std::string path;
    MeshHeader header;
};

// Whether `input` is to be read as GSI's DEM: an XML file that is a mesh's, a zip file, or a folder
// holding mesh files or zips (and no raster GDAL opens as a folder).
[[nodiscard]] bool IsMeshSource(const std::string& input);

// The mesh files of such an input, their headers read; raises Error naming the file for one that
// is not as the layout describes it, and for an input that holds none.
[[nodiscard]] std::vector<MeshFile> FindMeshFiles(const std::string& input);

// The meshes grouped by their cells' size, finest first: DEM5 before DEM10, so that a download of
// both gives the finer where it has data.
[[nodiscard]] std::vector<std::vector<MeshFile>> GroupsByCellSize(std::vector<MeshFile> meshes);

// Meshes of one cell size as one raster of JGD2011 longitude and latitude (EPSG:6668), a Float32
// band whose nodata is kMeshNoData, in blocks of a mesh each, each read from its file when GDAL
// first asks for it. `name` describes it in messages.
[[nodiscard]] Dataset MeshMosaic(std::vector<MeshFile> meshes, const std::string& name);

inline constexpr double kMeshNoData = -99999.0;

// Whether a dataset is one of MeshMosaic's.
[[nodiscard]] bool IsMeshMosaic(GDALDatasetH dataset);

// The share of a window of such a dataset's pixels that its meshes cover: the rest is read as no
// data without a file being read.
[[nodiscard]] double ShareWithMeshes(GDALDatasetH dataset, double x0, double y0, double x1, double y1);

} // namespace orvane::makedata::gsi
