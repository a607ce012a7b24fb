/*
 * Opens a raster with GDAL just long enough to read its size, placement and pixel depth, and hands
 * these back through the two reference parameters. The checks run in order: the file opens, it has
 * a band, it has a geotransform, and that is not rotated. The first one to fail sets a header
 * carrying the status and returns without touching the image. Exceptions end here too and become
 * an internal failure status.
 */
#include "GdalImageOpener.h"

#include <exception>
#include <string>

#include <gdal_priv.h>

#include "GdalSupport.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

namespace {

// A geo header that carries why the file could not be read.
class FailedGeoHeader final : public TERVAImageGeoHeader {
public:
    // The 1 by 1 size and unit pixels are only filler to satisfy the base constructor; the status
    // is what counts.
    explicit FailedGeoHeader(long status) : TERVAImageGeoHeader(1, 1, 0.0, 0.0, 1.0, 1.0) {
        setStatus(status);
    }
};

}  // namespace

void openGdalImage(const char* path, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
                   const TERVACoordSystem* /*coordSystem*/) {
    clearDetail();
    try {
        ensureGdal();
        QuietGdalErrors quiet;
        const std::string file = platformPath(path);
        const auto failed = [&header](long status) { header = new FailedGeoHeader(status); };

        GDALDatasetUniquePtr dataset(GDALDataset::Open(
            file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
        if (!dataset) return failed(failWithGdal(Status::CANNOT_OPEN, "", file));
        const int bands = dataset->GetRasterCount();
        if (bands == 0) return failed(fail(Status::CANNOT_OPEN, file + ": the raster has no band"));

        double transform[6] = {0, 1, 0, 0, 0, 1};
        if (dataset->GetGeoTransform(transform) != CE_None)
            return failed(
                fail(Status::NO_GEOTRANSFORM,
                     file + ": the raster has no geotransform (it is not georeferenced)"));
        // GDAL computes x = t[0] + column * t[1] + row * t[2] and y = t[3] + column * t[4] + row *
        // t[5]. The header takes only origin and pixel sizes, so t[2] and t[4] must be exactly
        // zero.
        if (transform[2] != 0.0 || transform[4] != 0.0)
            return failed(fail(Status::ROTATED_RASTER,
                               file + ": the raster's geotransform is rotated or sheared"));

        unsigned int bytesPerPixel = 0;
        // GDAL numbers bands from 1. Three 8-bit bands give 3 bytes, two 32-bit bands give 8.
        for (int band = 1; band <= bands; ++band)
            bytesPerPixel += static_cast<unsigned int>(
                GDALGetDataTypeSizeBytes(dataset->GetRasterBand(band)->GetRasterDataType()));

        header = new TERVAImageGeoHeader(static_cast<unsigned int>(dataset->GetRasterXSize()),
                                         static_cast<unsigned int>(dataset->GetRasterYSize()),
                                         transform[0], transform[3], transform[1], transform[5]);
        image = new TERVAFileImage(file.c_str(), bytesPerPixel);
    } catch (const std::exception& e) {
        // Nothing may escape into the layer library.
        delete header;
        // An exception may come before either pointer is set, so callers must pass in null or an
        // object that may be deleted.
        delete image;
        header = nullptr;
        image = nullptr;
        fail(Status::INTERNAL_FAILURE, e.what());
        try {
            header = new FailedGeoHeader(Status::INTERNAL_FAILURE);
        } catch (const std::exception&) {
            // Without a header createImages reports the file as unreadable.
        }
    }
}

}  // namespace terva_gdal
