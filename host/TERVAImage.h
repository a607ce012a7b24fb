#pragma once

#include <memory>
#include <string>

#include "TERVACover.h"
#include "TERVADisplayAttributes.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"
#include "TERVASeeThroughMask.h"
#include "TERVASpatialObject.h"
#include "TERVASpoTType.h"
#include "TERVATextualAttributes.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// An image file as an image opener found it: its path and the size of one
// pixel in bytes. Plug-ins may derive richer file images.
class TERVAHOST_EXPORT TERVAFileImage : public TERVAObject {
public:
    // Keeps a copy of `path`. Status TERVAHostStatus::INVALID_ARGUMENT for a
    // null or empty path or a pixel size of 0.
    TERVAFileImage(const char* path, unsigned int bytesPerPixel);
    ~TERVAFileImage() override;

    // Never null.
    const char* getPath() const { return path_.c_str(); }
    unsigned int getBytesPerPixel() const { return bytesPerPixel_; }

private:
    std::string path_;
    unsigned int bytesPerPixel_;
};

// Where an image lies: its size in pixels and its geotransform. The world
// position of pixel corner (column, row) is
//   x = originX + column * pixelSizeX,  y = originY + row * pixelSizeY,
// so a north-up image has its origin at the top left corner and a negative
// pixelSizeY. The cover is the rectangle spanned by the four image corners.
class TERVAHOST_EXPORT TERVAImageGeoHeader : public TERVAObject {
public:
    // Status TERVAHostStatus::INVALID_ARGUMENT when the width or height is
    // 0, a pixel size is 0, or any value is not finite; the cover is then
    // null.
    TERVAImageGeoHeader(unsigned int width, unsigned int height, double originX, double originY,
                        double pixelSizeX, double pixelSizeY);
    ~TERVAImageGeoHeader() override;

    unsigned int getWidth() const { return width_; }
    unsigned int getHeight() const { return height_; }
    double getOriginX() const { return originX_; }
    double getOriginY() const { return originY_; }
    double getPixelSizeX() const { return pixelSizeX_; }
    double getPixelSizeY() const { return pixelSizeY_; }

    // The world position of pixel corner (column, row); any real values.
    void pixelToWorld(double column, double row, double& x, double& y) const;

    const TERVACover& getCover() const { return cover_; }

private:
    unsigned int width_, height_;
    double originX_, originY_, pixelSizeX_, pixelSizeY_;
    TERVACover cover_;
};

// A raster image object of a map: it owns its file image and its geo
// header, has the geo header's cover, textual attributes (normally the
// layer's name and number), an optional see-through mask and optional
// display attributes. It has no id.
//
// Images are created only through create() and held by handles; lifetime as
// for every spatial object (TERVASpatialObject).
class TERVAHOST_EXPORT TERVAImage : public TERVASpatialObject {
public:
    // A new image of `dataSet`, taking over `fileImage` and `geoHeader`, in
    // a handle that holds its first reference. Status 0 and a non-empty
    // handle, or an empty handle (both objects destroyed) with:
    //   TERVAHostStatus::INVALID_ARGUMENT  a holder is empty;
    //   the geo header's status             when it is not 0;
    //   the file image's status             when it is not 0 (the header is
    //                                       checked first).
    static TERVASpoTType<TERVAImage> create(TERVASpatialDataSet& dataSet,
                                            TERVAType<TERVAFileImage> fileImage,
                                            TERVAType<TERVAImageGeoHeader> geoHeader,
                                            const TERVATextualAttributes& attributes, long& status);

    // Keeps a copy of `mask` (TERVASeeThroughMask::copy), replacing the
    // previous one; the caller keeps its own. When the copy hands back
    // nothing the image has no mask.
    void setStm(const TERVASeeThroughMask& mask);
    // The image's own mask, or null.
    const TERVASeeThroughMask* getStm() const { return stm_.get(); }

    const TERVAFileImage& getFileImage() const { return *fileImage_; }
    const TERVAImageGeoHeader& getGeoHeader() const { return *geoHeader_; }
    const TERVATextualAttributes& getTextualAttributes() const { return attributes_; }

    // The image's own copy of its display attributes, or null.
    const TERVAImageDisplayAttributes* getDisplayAttributes() const { return display_.get(); }

    // Keeps a copy of image display attributes, made with their virtual
    // copy (null removes them). Returns 0, or (nothing changes)
    //   TERVAHostStatus::INVALID_ARGUMENT  attributes of another kind;
    //   their status                        when it is not 0;
    //   TERVAHostStatus::COPY_FAILED        the copy handed back nothing.
    long setDisplayAttributes(const TERVADisplayAttributes* attributes) override;

    // "TERVAImage".
    const char* getClassName() const override;

protected:
    ~TERVAImage() override;

private:
    TERVAImage(TERVASpatialDataSet& dataSet, TERVAType<TERVAFileImage> fileImage,
               TERVAType<TERVAImageGeoHeader> geoHeader, const TERVATextualAttributes& attributes);

    TERVAType<TERVAFileImage> fileImage_;
    TERVAType<TERVAImageGeoHeader> geoHeader_;
    TERVATextualAttributes attributes_;
    std::unique_ptr<TERVASeeThroughMask> stm_;
    std::unique_ptr<TERVAImageDisplayAttributes> display_;
};

}  // namespace TERVAPP_3_12_0
