/*
 * Implements the virtual copies: each allocates its own concrete type through the copy
 * constructor, so nothing is sliced.
 */
#include "TERVADataItem.h"

namespace TERVAPP_3_12_0 {

TERVADataItem::~TERVADataItem() = default;

TERVAType<TERVADataItem> TERVATextItem::copy() const {
    return TERVAType<TERVADataItem>(new TERVATextItem(*this));
}

TERVAType<TERVADataItem> TERVANumberItem::copy() const {
    return TERVAType<TERVADataItem>(new TERVANumberItem(*this));
}

}  // namespace TERVAPP_3_12_0
