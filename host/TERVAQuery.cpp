/*
 * Defines the virtual destructors of the query and result bases.
 */
#include "TERVAQuery.h"

namespace TERVAPP_3_12_0 {

TERVAQueryResult::~TERVAQueryResult() = default;

TERVAQuery::~TERVAQuery() = default;

}  // namespace TERVAPP_3_12_0
