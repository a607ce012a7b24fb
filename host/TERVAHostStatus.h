#pragma once

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Status codes raised by the host services themselves. 0 always means
// success. The codes lie in a range of their own (209001 and up), apart from
// the layer library's codes, so that a status passed through several layers
// still tells where it came from.
struct TERVAHostStatus {
    // A required argument is null, empty or out of range (a null name, a
    // null cover, a malformed predicate text, a negative scale ...).
    static constexpr long INVALID_ARGUMENT = 209001;
    // The object has no cover, so nothing can be derived from it.
    static constexpr long NO_COVER = 209002;
    // A geometry is not valid: too few points, a non-finite coordinate,
    // a self-intersecting ring, a hole outside its shell.
    static constexpr long INVALID_GEOMETRY = 209003;
    // The geometry engine failed on valid-looking input.
    static constexpr long GEOMETRY_FAILURE = 209004;
    // The object does not support the operation.
    static constexpr long UNSUPPORTED = 209005;
    // Nothing of that name, id or number is known.
    static constexpr long NOT_FOUND = 209006;
    // An entry of that name and number, or that id, is already held.
    static constexpr long DUPLICATE = 209007;
    // The object belongs to another data set.
    static constexpr long WRONG_DATA_SET = 209008;
    // An object's virtual copy handed back nothing.
    static constexpr long COPY_FAILED = 209009;
    // Memory ran out inside a host service.
    static constexpr long OUT_OF_MEMORY = 209010;

    // A short English sentence for one of the codes above, "success" for 0,
    // or null for any other value. The text is static. Thread-safe.
    static TERVAHOST_EXPORT const char* text(long status);
};

}  // namespace TERVAPP_3_12_0
