/*
 * Turns a stored field value into a newly allocated data item of the matching type; NONE gives a
 * null pointer, not an empty item.
 */
#include "TERVAFieldValue.h"

namespace TERVAPP_3_12_0 {

TERVAType<TERVADataItem> TERVAFieldValue::item() const {
    switch (kind) {
        case NUMBER:
            return TERVAType<TERVADataItem>(new TERVANumberItem(number));
        case TEXT:
            return TERVAType<TERVADataItem>(new TERVATextItem(TERVAUString(text.c_str())));
        case NONE:
            break;
    }
    return TERVAType<TERVADataItem>();
}

}  // namespace TERVAPP_3_12_0
