#pragma once

#include <string>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// A short English sentence for one of the library's status codes, such as
// "the layer has no directory line" for 108914, for callers that show or log
// failures (the library itself shows and logs nothing). 0 gives "success";
// any code the library does not know gives "unknown status N".
//
// Thread-safe.
TERVALAYER_EXPORT std::string TERVAStatusText(long status);

// True when `status` is one of the library's own codes (0 included).
TERVALAYER_EXPORT bool TERVAIsKnownStatus(long status);

}  // namespace TERVAPP_3_12_0
