// GDAL's C objects as owned values: each is freed by the GDAL function that releases it.
#pragma once

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <memory>
#include <type_traits>

namespace orvane::makedata {

template <class T, auto Free>
struct GdalFree {
    void operator()(T* object) const { Free(object); }
};

// A GDAL handle (a pointer, or one of GDAL's opaque pointer types) that `Free` releases.
template <class Handle, auto Free>
using GdalHandle = std::unique_ptr<std::remove_pointer_t<Handle>, GdalFree<std::remove_pointer_t<Handle>, Free>>;

using Dataset = GdalHandle<GDALDatasetH, GDALClose>;
using Transformer = GdalHandle<void*, GDALDestroyGenImgProjTransformer>;
using SpatialRef = GdalHandle<OGRSpatialReferenceH, OSRRelease>;
using CoordinateTransform = GdalHandle<OGRCoordinateTransformationH, OCTDestroyCoordinateTransformation>;
using Xml = GdalHandle<CPLXMLNode*, CPLDestroyXMLNode>;
using StringList = GdalHandle<char**, CSLDestroy>;
using WarpOptions = GdalHandle<GDALWarpOptions*, GDALDestroyWarpOptions>;
using WarpOperation = GdalHandle<GDALWarpOperationH, GDALDestroyWarpOperation>;

} // namespace orvane::makedata
