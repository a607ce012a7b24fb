/*
 * Clamps a colour's opacity to 0..1 before storing it; the three colour bytes are stored exactly
 * as given.
 */
#include "TERVAColour.h"

namespace TERVAPP_3_12_0 {

TERVAColour::~TERVAColour() = default;

void TERVAColour::setAlpha(double alpha) {
    if (!(alpha >= 0.0)) alpha = 0.0;  // NaN too
    if (alpha > 1.0) alpha = 1.0;
    alpha_ = alpha;
}

void TERVARGBColour::setRGB(unsigned char r, unsigned char g, unsigned char b) {
    r_ = r;
    g_ = g;
    b_ = b;
}

}  // namespace TERVAPP_3_12_0
