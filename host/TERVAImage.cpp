/*
 * Describes a georeferenced image: a file reference, a header that maps pixels to world
 * coordinates, and a spatial object that joins them. The two parts check their own input and
 * record the result as a status. TERVAImage::create refuses parts that are null or have a non-zero
 * status, and the constructor relies on this when it takes its cover from the header.
 */
#include "TERVAImage.h"

#include <algorithm>
#include <cmath>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

// A null path is replaced first, since std::string must not be built from a null pointer. Bad
// input still yields an object, with a non-zero status.
TERVAFileImage::TERVAFileImage(const char* path, unsigned int bytesPerPixel)
    : path_(path != nullptr ? path : ""), bytesPerPixel_(bytesPerPixel) {
    if (path_.empty() || bytesPerPixel == 0) setStatus(TERVAHostStatus::INVALID_ARGUMENT);
}

TERVAFileImage::~TERVAFileImage() = default;

TERVAImageGeoHeader::TERVAImageGeoHeader(unsigned int width, unsigned int height, double originX,
                                         double originY, double pixelSizeX, double pixelSizeY)
    : width_(width),
      height_(height),
      originX_(originX),
      originY_(originY),
      pixelSizeX_(pixelSizeX),
      pixelSizeY_(pixelSizeY) {
    const bool finite = std::isfinite(originX) && std::isfinite(originY) &&
                        std::isfinite(pixelSizeX) && std::isfinite(pixelSizeY);
    if (width == 0 || height == 0 || !finite || pixelSizeX == 0.0 || pixelSizeY == 0.0) {
        setStatus(TERVAHostStatus::INVALID_ARGUMENT);
        return;
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    pixelToWorld(0.0, 0.0, x0, y0);
    // Maps the corner opposite the origin. With 100 by 50 pixels, origin 10,80 and pixel sizes 0.5
    // and -0.5 it is 60,55, and the cover becomes 10,55 to 60,80.
    pixelToWorld(width, height, x1, y1);
    // Finite inputs can still overflow when multiplied, as with a pixel size of 1e308 and a width
    // of 100.
    if (!std::isfinite(x1) || !std::isfinite(y1)) {
        setStatus(TERVAHostStatus::INVALID_ARGUMENT);
        return;
    }
    // A negative pixel size puts the far corner below or left of the origin, so the bounds are
    // sorted.
    cover_ = TERVACover(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

TERVAImageGeoHeader::~TERVAImageGeoHeader() = default;

void TERVAImageGeoHeader::pixelToWorld(double column, double row, double& x, double& y) const {
    x = originX_ + column * pixelSizeX_;
    y = originY_ + row * pixelSizeY_;
}

TERVAImage::TERVAImage(TERVASpatialDataSet& dataSet, TERVAType<TERVAFileImage> fileImage,
                       TERVAType<TERVAImageGeoHeader> geoHeader,
                       const TERVATextualAttributes& attributes)
    : TERVASpatialObject(&dataSet),
      fileImage_(std::move(fileImage)),
      geoHeader_(std::move(geoHeader)),
      attributes_(attributes) {
    // Reads the member, because the parameter has already been moved from.
    setCover(geoHeader_->getCover());
}

TERVAImage::~TERVAImage() = default;

TERVASpoTType<TERVAImage> TERVAImage::create(TERVASpatialDataSet& dataSet,
                                             TERVAType<TERVAFileImage> fileImage,
                                             TERVAType<TERVAImageGeoHeader> geoHeader,
                                             const TERVATextualAttributes& attributes,
                                             long& status) {
    status = 0;
    if (geoHeader == nullptr || fileImage == nullptr) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
    } else if (geoHeader->getStatus() != 0) {
        status = geoHeader->getStatus();
    } else if (fileImage->getStatus() != 0) {
        status = fileImage->getStatus();
    }
    if (status != 0) return TERVASpoTType<TERVAImage>();
    return TERVASpoTType<TERVAImage>(
        new TERVAImage(dataSet, std::move(fileImage), std::move(geoHeader), attributes));
}

// The copy is made before the mask held so far is replaced.
void TERVAImage::setStm(const TERVASeeThroughMask& mask) { stm_.reset(mask.copy()); }

long TERVAImage::setDisplayAttributes(const TERVADisplayAttributes* attributes) {
    if (attributes == nullptr) {
        display_.reset();
        return 0;
    }
    if (dynamic_cast<const TERVAImageDisplayAttributes*>(attributes) == nullptr)
        return TERVAHostStatus::INVALID_ARGUMENT;
    if (attributes->getStatus() != 0) return attributes->getStatus();
    // The old attributes stay in place until a copy of the right type exists. Until then the copy
    // is held by its base type, so it is freed if the cast below fails.
    std::unique_ptr<TERVADisplayAttributes> copy(attributes->copy());
    auto* image = dynamic_cast<TERVAImageDisplayAttributes*>(copy.get());
    if (image == nullptr) return TERVAHostStatus::COPY_FAILED;
    // Ownership leaves the first holder before the second takes it, so the copy has one owner and
    // is not deleted twice.
    copy.release();
    display_.reset(image);
    return 0;
}

const char* TERVAImage::getClassName() const { return "TERVAImage"; }

}  // namespace TERVAPP_3_12_0
