#pragma once

#include "TERVAArray.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"

namespace TERVAPP_3_12_0 {

// Tells which pixels of an image are drawn see-through.
class TERVAHOST_EXPORT TERVASeeThroughMask : public TERVAObject {
public:
    TERVASeeThroughMask() = default;
    ~TERVASeeThroughMask() override;

    // A heap copy of the mask, owned by the caller.
    virtual TERVASeeThroughMask* copy() const = 0;
};

// A mask that makes every pixel of given values see-through. A value is a
// colour packed as 0xRRGGBB.
class TERVAHOST_EXPORT TERVAPixelValueSTM : public TERVASeeThroughMask {
public:
    TERVAPixelValueSTM() = default;

    void addPixel(long rgb);
    const TERVAArray<long>& getPixels() const { return pixels_; }
    bool isSeeThrough(long rgb) const;

    TERVASeeThroughMask* copy() const override;

private:
    TERVAArray<long> pixels_;
};

// A pixel-value mask that applies only to pixels connected to the image's
// edge (the usual way to hide a uniform background around a scanned sheet).
class TERVAHOST_EXPORT TERVAEdgePixelValueSTM : public TERVAPixelValueSTM {
public:
    TERVAEdgePixelValueSTM() = default;
    TERVASeeThroughMask* copy() const override;
};

}  // namespace TERVAPP_3_12_0
