/*
 * Defines the symbolizer's virtual destructor out of line, in one place.
 */
#include "TERVAPolygonSymbolizer.h"

namespace TERVAPP_3_12_0 {

TERVAPolygonSymbolizer::~TERVAPolygonSymbolizer() = default;

}  // namespace TERVAPP_3_12_0
