/*
 * Keeps see-through values in a list that is searched linearly, and clones masks through the base
 * type.
 */
#include "TERVASeeThroughMask.h"

namespace TERVAPP_3_12_0 {

TERVASeeThroughMask::~TERVASeeThroughMask() = default;

void TERVAPixelValueSTM::addPixel(long rgb) {
    // Duplicates are stored too; they only lengthen the search.
    const unsigned int n = pixels_.getCount();
    pixels_.resize(n + 1);
    pixels_[n] = rgb;
}

bool TERVAPixelValueSTM::isSeeThrough(long rgb) const {
    for (long value : pixels_)
        if (value == rgb) return true;
    return false;
}

TERVASeeThroughMask* TERVAPixelValueSTM::copy() const { return new TERVAPixelValueSTM(*this); }

// Overridden so that a copy keeps its edge type.
TERVASeeThroughMask* TERVAEdgePixelValueSTM::copy() const {
    return new TERVAEdgePixelValueSTM(*this);
}

}  // namespace TERVAPP_3_12_0
