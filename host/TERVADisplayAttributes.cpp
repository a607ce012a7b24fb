/*
 * Limits image opacity to 0..1 and provides the virtual copy: 1.5 is stored as 1.0, while -0.2 and
 * NaN become 0.0.
 */
#include "TERVADisplayAttributes.h"

namespace TERVAPP_3_12_0 {

TERVADisplayAttributes::~TERVADisplayAttributes() = default;

void TERVAImageDisplayAttributes::setOpacity(double opacity) {
    if (!(opacity >= 0.0)) opacity = 0.0;  // NaN too
    if (opacity > 1.0) opacity = 1.0;
    opacity_ = opacity;
}

TERVADisplayAttributes* TERVAImageDisplayAttributes::copy() const {
    return new TERVAImageDisplayAttributes(*this);
}

}  // namespace TERVAPP_3_12_0
