/*
 * Defines the destructor of the attribute source out of line.
 */
#include "TERVAAttributeSource.h"

namespace TERVAPP_3_12_0 {

TERVAAttributeSource::~TERVAAttributeSource() = default;

}  // namespace TERVAPP_3_12_0
