/*
 * Hands out the fixed attribute list by value and defines the destructors of the abstract bases
 * out of line.
 */
#include "TERVADBAttributes.h"

namespace TERVAPP_3_12_0 {

TERVADBConnection::~TERVADBConnection() = default;

TERVADBAttributes::~TERVADBAttributes() = default;

TERVAArray<TERVAMetaAttribute> TERVAFixedDBAttributes::getAttribInfo(long& status) const {
    status = 0;
    return attributes_;
}

}  // namespace TERVAPP_3_12_0
