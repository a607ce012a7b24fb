#pragma once

#include "TERVALayer.h"
#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// A layer whose annotator switch is only remembered: the base of layers
// that draw nothing themselves and let the application ask
// (isAnnotatorShown). Off at first. Everything else as TERVALayer.
class TERVALAYER_EXPORT TERVAAnnotatedLayer : public TERVALayer {
public:
    // Remember the switch; both return 0.
    long showAnnotator() override;
    long hideAnnotator() override;
    bool isAnnotatorShown() const { return annotatorShown_; }

protected:
    using TERVALayer::TERVALayer;
    ~TERVAAnnotatedLayer() override;

private:
    bool annotatorShown_ = false;
};

}  // namespace TERVAPP_3_12_0
