// parseRes on arbitrary text (NUL-terminated copy of the input).
#include <string>

#include "FuzzSupport.h"
#include "TERVASpatialAgentFileHeader.h"

using namespace TERVAPP_3_12_0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    double a = 0, b = 0, c = 0;
    const long status = TERVASpatialAgentFileHeader::parseRes(text.c_str(), a, b, c);
    // Malformed text is an expected outcome, so the three refusal codes pass like 0; a, b and c
    // only receive the results and their values are not checked.
    if (status != 0 && status != 108857 && status != 108858 && status != 108859)
        terva_fuzz::fail("unexpected parseRes status");
    return 0;
}
