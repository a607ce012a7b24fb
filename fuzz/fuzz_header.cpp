// The header reader on a stream, with small and odd line buffer sizes. The
// first byte chooses the buffer size; the rest is the file.
//
// Property: a header read with status 0 writes out and reads back with the
// same tags in the same order (apart from "version", which is written as
// "1.0").
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "TERVASpatialAgentFileHeader.h"

using namespace TERVAPP_3_12_0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned int bufferSize = data[0] < 200 ? data[0] % 40 : 4096;
    terva_fuzz::MemoryInput in(data + 1, size - 1);
    TERVASpatialAgentFileHeader header(in.get(), bufferSize);
    if (header.getStatus() != 0) return 0;

    static terva_fuzz::MemoryOutput out;  // one input at a time
    out.restart();
    if (header.write(out.stream()) != 0) terva_fuzz::fail("write of a read header failed");
    const std::string written = out.bytes();
    terva_fuzz::MemoryInput again(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    TERVASpatialAgentFileHeader back(again.get(), static_cast<unsigned int>(size) + 4096);
    if (back.getStatus() != 0) terva_fuzz::fail("written header does not read back");

    const auto& a = header.getHeaderTags();
    const auto& b = back.getHeaderTags();
    unsigned int j = 0;
    if (b.getCount() == 0 || std::strcmp(b[0]->getTag(), "version") != 0 ||
        std::strcmp(b[0]->getValue(), "1.0") != 0)
        terva_fuzz::fail("version line missing");
    j = 1;
    for (unsigned int i = 0; i < a.getCount(); ++i) {
        if (std::strcmp(a[i]->getTag(), "version") == 0) continue;
        if (j >= b.getCount()) terva_fuzz::fail("tag lost");
        if (std::strcmp(a[i]->getTag(), b[j]->getTag()) != 0 ||
            std::strcmp(a[i]->getValue(), b[j]->getValue()) != 0)
            terva_fuzz::fail("tag changed");
        ++j;
    }
    if (j != b.getCount()) terva_fuzz::fail("tag added");
    return 0;
}
