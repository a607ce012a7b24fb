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
#include <algorithm>
#include <string>
#include <utility>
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

// The five root-directory choices, made once: converting them per input
// would only repeat the same work.
const TERVAUString& rootFor(uint8_t choice) {
    static const TERVAUString roots[5] = {
        TERVAUString(),  // no root directory
        TERVAUString(terva_fuzz::PrivateDirectory::instance().path().c_str()),
        TERVAUString((terva_fuzz::PrivateDirectory::instance().path() + "/data").c_str()),
        TERVAUString((terva_fuzz::PrivateDirectory::instance().path() + "\\data\\").c_str()),
        TERVAUString("C:\\data"),
    };
    return roots[choice % 5];
}

// The properties of a record read with status 0.
void checkRecord(TERVASpatialAgentFileRecord& record, const TERVAUString& root) {
    terva_fuzz::checkReadRecord(record);

    long writeStatus = 0;
    long fileStatus = -1;
    static std::string block;  // its room kept from record to record
    terva_fuzz::writeBlock(record, writeStatus, block);
    if (writeStatus != 0) {
        // Only a wildcard leaves a record unwritable: one that matched
        // nothing (108871), or one that expanded to a name no File line
        // can carry (108932).
        const bool noMatch =
            writeStatus == 108871 && record.getFileList(fileStatus).getCount() == 0;
        const bool oddName = writeStatus == 108932 && record.wasWcUsed();
        if (!noMatch && !oddName) fail("a read record does not write");
        return;
    }
    terva_fuzz::MemoryInput written(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    const unsigned int roomy = static_cast<unsigned int>(block.size()) + 3;
    TERVASpatialAgentFileRecord back(written.get(), root, roomy);
    if (back.getStatus() != 0) fail("a written record does not read back");
    terva_fuzz::checkSameRecord(record, block, back);
    TERVASpatialAgentFileRecord after(written.get(), root, roomy);
    if (after.getStatus() != 108907) fail("stream not at its end after the block");
}

// The names of a record's file list in order, into `files`.
void collectFiles(const TERVASpatialAgentFileRecord& r, std::vector<const char*>& files) {
    files.clear();
    r.visitFiles(
        [](void* context, const char* name) {
            static_cast<std::vector<const char*>*>(context)->push_back(name);
            return true;
        },
        &files);
}

// True when the two records hold the same: every pair in order, the
// directories, the file list, the wildcard flag and pattern. (What a record
// writes is made of these alone.)
bool sameRecord(const TERVASpatialAgentFileRecord& a, const TERVASpatialAgentFileRecord& b) {
    using terva_fuzz::sameText;
    if (!sameText(a.getRootDirectory(), b.getRootDirectory()) ||
        !sameText(a.getRelativeDir(), b.getRelativeDir()) ||
        !sameText(a.getFullDir(), b.getFullDir()) || a.wasWcUsed() != b.wasWcUsed() ||
        !sameText(a.getWildcardPattern(), b.getWildcardPattern()))
        return false;
    // Kept from input to input: collecting costs no allocation once they
    // have grown.
    static std::vector<terva_fuzz::Pair> pairsA, pairsB;
    static std::vector<const char*> filesA, filesB;
    terva_fuzz::collectPairs(a, true, pairsA);
    terva_fuzz::collectPairs(b, true, pairsB);
    collectFiles(a, filesA);
    collectFiles(b, filesB);
    return terva_fuzz::samePairs(pairsA, pairsB) &&
           std::equal(filesA.begin(), filesA.end(), filesB.begin(), filesB.end(), sameText);
}

// One block as the reader gave it: the status, and the record when it is 0.
struct Outcome {
    long status;
    TERVASpatialAgentFileRecord record;
};

// Reads blocks into `outcomes` until the first failure (or the record
// limit). With `check`, each record read is checked: its invariants, its
// write and the record read back from what it wrote.
void readAll(FILE* in, const TERVAUString& root, unsigned int bufferSize, bool check,
             std::vector<Outcome>& outcomes) {
    outcomes.clear();
    while (outcomes.size() < kMaxRecords) {
        TERVASpatialAgentFileRecord record(in, root, bufferSize);
        const long status = record.getStatus();
        if (!isReaderCode(status)) fail("unexpected record reader status");
        long fileStatus = -1;
        if (status != 0) {
            if (record.getFileList(fileStatus).getCount() != 0) fail("failed record has files");
            if (status != 108919 && record.getFullDir() != nullptr)
                fail("failed record has a directory");
            outcomes.push_back({status, TERVASpatialAgentFileRecord()});
            break;
        }
        if (check) checkRecord(record, root);
        outcomes.push_back({0, std::move(record)});
        if (std::feof(in)) break;
    }
}

// The properties for one input; `small` and `big` come in empty.
void checkInput(const uint8_t* data, size_t size, std::vector<Outcome>& small,
                std::vector<Outcome>& big) {
    const unsigned int large = static_cast<unsigned int>(size) + 3;
    const unsigned int bufferSize = data[0] < 240 ? data[0] % 48 : large;
    const TERVAUString& root = rootFor(data[1]);
    terva_fuzz::MemoryInput in(data + 2, size - 2);
    readAll(in.get(), root, bufferSize, true, small);

    if (bufferSize == large || small.back().status == 108908) return;
    // Every line the small buffer met fitted it, so a buffer that holds any
    // line must give the same records and the same failure. The records of
    // the small buffer passed the checks; those of the large one must equal
    // them.
    terva_fuzz::MemoryInput again(data + 2, size - 2);
    readAll(again.get(), root, large, false, big);
    if (big.size() != small.size()) fail("buffer size changes the number of records");
    for (size_t i = 0; i < big.size(); ++i)
        if (big[i].status != small[i].status || !sameRecord(big[i].record, small[i].record))
            fail("buffer size changes a record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The room for the records stays from input to input (one at a time);
    // the records go before the input ends, so that every allocation of an
    // input is freed within it, as libFuzzer's leak detection expects.
    static std::vector<Outcome> small, big;
    checkInput(data, size, small, big);
    small.clear();
    big.clear();
    return 0;
}
