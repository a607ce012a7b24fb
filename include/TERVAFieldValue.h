#pragma once

#include <string>

#include "TERVADataItem.h"
#include "TERVALayerExport.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// One attribute value of a plug-in's data as a layer keeps it: a number, a
// text, or none (a field without a value).
struct TERVAFieldValue {
    enum Kind : unsigned char { NONE, NUMBER, TEXT };
    Kind kind = NONE;
    double number = 0.0;
    std::string text;

    // The value as a new data item owned by the caller (a TERVANumberItem
    // or a TERVATextItem of the UTF-8 text); an empty holder for none.
    TERVALAYER_EXPORT TERVAType<TERVADataItem> item() const;
};

}  // namespace TERVAPP_3_12_0
