#pragma once

#include "TERVAHostExport.h"
#include "TERVAPen.h"

namespace TERVAPP_3_12_0 {

// How a polygon is drawn: its outline pen style and its fill style. The
// default is a solid outline with a solid fill.
class TERVAHOST_EXPORT TERVAPolygonSymbolizer {
public:
    TERVAPolygonSymbolizer() = default;
    virtual ~TERVAPolygonSymbolizer();

    TERVAPen::LineStyle getLineStyle() const { return lineStyle_; }
    TERVABrush::FillStyle getFillStyle() const { return fillStyle_; }

private:
    TERVAPen::LineStyle lineStyle_ = TERVAPen::SOLIDLINE;
    TERVABrush::FillStyle fillStyle_ = TERVABrush::SOLIDFILL;
};

}  // namespace TERVAPP_3_12_0
