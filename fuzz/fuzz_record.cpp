// The record reader on a stream, block after block, with small and odd line
// buffer sizes and an optional root directory. The first byte chooses the
// buffer size, the second the root directory; the rest is the stream.
//
// Properties:
//  - every status is one of the reader's codes, and a failed record holds
//    no files and no directories;
//  - a record read with status 0 keeps the directory invariants, writes
//    (unless its wildcard matched nothing) and reads back from what it wrote
//    as the same record, with the stream then at its end;
//  - when no line was too long for the small buffer, a buffer that holds
//    any line gives the same records and the same final status.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RecordChecks.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAUString.h"

using namespace TERVAPP_3_12_0;
using terva_fuzz::fail;

namespace {

const unsigned int kMaxRecords = 64;

bool isReaderCode(long status) {
    return status == 0 || status == 100001 || (status >= 108907 && status <= 108916) ||
           status == 108919 || status == 108936;
}

TERVAUString rootFor(uint8_t choice) {
    const terva_fuzz::PrivateDirectory& dir = terva_fuzz::PrivateDirectory::instance();
    switch (choice % 5) {
        case 0:
            return TERVAUString();  // no root directory
        case 1:
            return TERVAUString(dir.path().c_str());
        case 2:
            return TERVAUString((dir.path() + "/data").c_str());
        case 3:
            return TERVAUString((dir.path() + "\\data\\").c_str());
        default:
            return TERVAUString("C:\\data");
    }
}

struct Outcome {
    long status;
    std::string block;  // what the record writes (status 0 only)
};

// Reads blocks until the first failure (or the record limit) and checks
// each record.
std::vector<Outcome> readAll(FILE* in, const TERVAUString& root, unsigned int bufferSize) {
    std::vector<Outcome> outcomes;
    while (outcomes.size() < kMaxRecords) {
        TERVASpatialAgentFileRecord record(in, root, bufferSize);
        const long status = record.getStatus();
        if (!isReaderCode(status)) fail("unexpected record reader status");
        long fileStatus = -1;
        if (status != 0) {
            if (record.getFileList(fileStatus).getCount() != 0) fail("failed record has files");
            if (status != 108919 && record.getFullDir() != nullptr)
                fail("failed record has a directory");
            outcomes.push_back({status, std::string()});
            break;
        }
        terva_fuzz::checkReadRecord(record);

        long writeStatus = 0;
        const std::string block = terva_fuzz::writtenBlock(record, writeStatus);
        if (writeStatus != 0) {
            // Only a wildcard leaves a record unwritable: one that matched
            // nothing (108871), or one that expanded to a name no File line
            // can carry (108932).
            const bool noMatch =
                writeStatus == 108871 && record.getFileList(fileStatus).getCount() == 0;
            const bool oddName = writeStatus == 108932 && record.wasWcUsed();
            if (!noMatch && !oddName) fail("a read record does not write");
        } else {
            auto written = terva_fuzz::streamOver(reinterpret_cast<const uint8_t*>(block.data()),
                                                  block.size());
            TERVASpatialAgentFileRecord back(written.get(), root,
                                             static_cast<unsigned int>(block.size()) + 3);
            if (back.getStatus() != 0) fail("a written record does not read back");
            terva_fuzz::checkSameRecord(record, block, back);
            TERVASpatialAgentFileRecord after(written.get(), root,
                                              static_cast<unsigned int>(block.size()) + 3);
            if (after.getStatus() != 108907) fail("stream not at its end after the block");
        }
        outcomes.push_back({0, block});
        if (std::feof(in)) break;
    }
    return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned int large = static_cast<unsigned int>(size) + 3;
    const unsigned int bufferSize = data[0] < 240 ? data[0] % 48 : large;
    const TERVAUString root = rootFor(data[1]);
    auto in = terva_fuzz::streamOver(data + 2, size - 2);
    const std::vector<Outcome> small = readAll(in.get(), root, bufferSize);

    if (bufferSize == large || small.back().status == 108908) return 0;
    // Every line the small buffer met fitted it, so a buffer that holds any
    // line must give the same records and the same failure.
    auto again = terva_fuzz::streamOver(data + 2, size - 2);
    const std::vector<Outcome> big = readAll(again.get(), root, large);
    if (big.size() != small.size()) fail("buffer size changes the number of records");
    for (size_t i = 0; i < big.size(); ++i)
        if (big[i].status != small[i].status || big[i].block != small[i].block)
            fail("buffer size changes a record");
    return 0;
}
