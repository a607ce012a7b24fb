/*
 * Defines the destructor out of line, with default behaviour only.
 */
#include "TERVAMemberCount.h"

namespace TERVAPP_3_12_0 {

TERVAMemberCount::~TERVAMemberCount() = default;

}  // namespace TERVAPP_3_12_0
