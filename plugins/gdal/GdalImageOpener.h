#pragma once

// The image opener "gdal": opens one raster file with GDAL (read-only) and
// hands back its geo header (size in pixels and the geotransform's origin
// and pixel sizes) and its file image (the path and the bytes of one pixel
// over all bands).
//
// It always hands back a geo header, so that createImages reports why a
// file failed: a header whose status is
//   Status::CANNOT_OPEN      GDAL cannot open the file as a raster, or it
//                            has no band;
//   Status::NO_GEOTRANSFORM  the raster is not placed on the map;
//   Status::ROTATED_RASTER   its geotransform is rotated or sheared;
// and then no file image. Backslashes in the path are read as "/" on POSIX
// systems (agent file directories are joined with backslashes). The
// coordinate system of the map is not compared with the raster's: nothing
// is reprojected.

#include "TERVACoordSystem.h"
#include "TERVAImage.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVACoordSystem;
using TERVAPP_3_12_0::TERVAFileImage;
using TERVAPP_3_12_0::TERVAImageGeoHeader;

void openGdalImage(const char* path, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
                   const TERVACoordSystem* coordSystem);

}  // namespace terva_gdal
