#pragma once

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// A colour's opacity: alpha from 0 (fully see-through) to 1 (opaque).
class TERVAHOST_EXPORT TERVAColour {
public:
    TERVAColour() = default;
    virtual ~TERVAColour();

    // Sets alpha; values outside 0..1 are clamped to that range.
    void setAlpha(double alpha);
    double getAlpha() const { return alpha_; }

private:
    double alpha_ = 1.0;
};

// A colour given by its red, green and blue bytes; black and opaque when
// default-constructed.
class TERVAHOST_EXPORT TERVARGBColour : public TERVAColour {
public:
    TERVARGBColour() = default;

    void getRGBc(unsigned char& r, unsigned char& g, unsigned char& b) const {
        r = r_;
        g = g_;
        b = b_;
    }
    virtual void setRGB(unsigned char r, unsigned char g, unsigned char b);

private:
    unsigned char r_ = 0, g_ = 0, b_ = 0;
};

}  // namespace TERVAPP_3_12_0
