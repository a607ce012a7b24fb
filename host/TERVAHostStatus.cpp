/*
 * Turns a host status code into a fixed English sentence with a single switch. The results are
 * string literals, so a caller may keep the pointer and must not free it.
 */
#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

const char* TERVAHostStatus::text(long status) {
    switch (status) {
        case 0:
            return "success";
        case INVALID_ARGUMENT:
            return "an argument is null, empty or out of range";
        case NO_COVER:
            return "the object has no cover";
        case INVALID_GEOMETRY:
            return "the geometry is not valid";
        case GEOMETRY_FAILURE:
            return "the geometry engine failed";
        case UNSUPPORTED:
            return "the object does not support the operation";
        case NOT_FOUND:
            return "no such name, id or number";
        case DUPLICATE:
            return "an entry of that name and number, or that id, is already held";
        case WRONG_DATA_SET:
            return "the object belongs to another data set";
        case COPY_FAILED:
            return "the object's copy handed back nothing";
        case OUT_OF_MEMORY:
            return "out of memory";
        // Codes of other libraries end here too, so a caller must test for null before printing
        // the text.
        default:
            return nullptr;
    }
}

}  // namespace TERVAPP_3_12_0
