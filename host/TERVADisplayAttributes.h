#pragma once

#include "TERVAHostExport.h"
#include "TERVAObject.h"

namespace TERVAPP_3_12_0 {

// How the objects of a layer are drawn. Abstract: each kind of data has its
// own attributes, copied through the virtual copy so that a look-up table or
// a map can keep them without knowing their type.
class TERVAHOST_EXPORT TERVADisplayAttributes : public TERVAObject {
public:
    ~TERVADisplayAttributes() override;

    // A heap copy of the same concrete type, owned by the caller (null only
    // when memory runs out in a derived class that reports it so).
    virtual TERVADisplayAttributes* copy() const = 0;

protected:
    TERVADisplayAttributes() = default;
    TERVADisplayAttributes(const TERVADisplayAttributes&) = default;
    TERVADisplayAttributes& operator=(const TERVADisplayAttributes&) = default;
};

// Display attributes of raster images: the opacity the image is drawn with,
// from 0 (invisible) to 1 (opaque, the default).
class TERVAHOST_EXPORT TERVAImageDisplayAttributes : public TERVADisplayAttributes {
public:
    // Opaque; status 0.
    TERVAImageDisplayAttributes() = default;
    TERVAImageDisplayAttributes(const TERVAImageDisplayAttributes& other) = default;
    TERVAImageDisplayAttributes& operator=(const TERVAImageDisplayAttributes& other) = default;

    // Values outside 0..1 (NaN included) are clamped to that range.
    void setOpacity(double opacity);
    double getOpacity() const { return opacity_; }

    TERVADisplayAttributes* copy() const override;

private:
    double opacity_ = 1.0;
};

}  // namespace TERVAPP_3_12_0
