#pragma once

// Properties of records shared by the record reader and loader targets.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "TERVASpatialAgentFileRecord.h"

namespace terva_fuzz {

using TERVAPP_3_12_0::TERVASpatialAgentFileRecord;

inline bool endsWith(const char* text, const char* tail) {
    const size_t length = std::strlen(text), tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

// The block that `record` writes into `block`, or the writer's status in
// `status`. write() leaves the record as it was, but is not const: a const
// record is written through a copy.
inline void writeBlock(TERVASpatialAgentFileRecord& record, long& status, std::string& block) {
    static MemoryOutput out;  // the targets run one input at a time
    out.restart();
    status = record.write(out.stream());
    out.bytesInto(block);
}

inline std::string writtenBlock(TERVASpatialAgentFileRecord& record, long& status) {
    std::string block;
    writeBlock(record, status, block);
    return block;
}

inline std::string writtenBlock(const TERVASpatialAgentFileRecord& record, long& status) {
    TERVASpatialAgentFileRecord copy(record);
    return writtenBlock(copy, status);
}

// The invariants of a record that the reader built with status 0.
inline void checkReadRecord(const TERVASpatialAgentFileRecord& record) {
    if (record.getTag("layername") == nullptr) fail("record read without a layer name");
    const char* root = record.getRootDirectory();
    const char* relative = record.getRelativeDir();
    const char* full = record.getFullDir();
    if (full == nullptr) fail("record read without a full directory");
    if (!sameText(full, record.getTag("directory"))) fail("directory tag is not the full one");
    if (root != nullptr) {
        // full == root, or root + one backslash + relative.
        const size_t rootLength = std::strlen(root);
        const bool joined =
            std::strncmp(full, root, rootLength) == 0 &&
            (relative == nullptr
                 ? full[rootLength] == '\0'
                 : full[rootLength] == '\\' && std::strcmp(full + rootLength + 1, relative) == 0);
        if (!joined) fail("full directory is not root + relative");
    } else if (relative != nullptr && std::strcmp(relative, "N/A") != 0) {
        fail("relative directory without a root");
    }
    long status = -1;
    const auto& files = record.getFileList(status);
    if (status != 0) fail("getFileList status");
    // A wildcard that matches nothing leaves the list empty and the flag
    // false; every other record read has at least one name.
    if (files.getCount() == 0 && record.wasWcUsed()) fail("wildcard flag on an empty list");
    for (unsigned int i = 0; i < files.getCount(); ++i)
        if (files[i] == nullptr) fail("null file name");
}

// True when the reader reinterprets the file list that `record` writes: it
// shortens every name when the first one ends in ".des", and expands a
// first name that holds a wildcard. These are the format's own rules,
// applied again on every read, so such a list is not expected to come back
// unchanged.
inline bool fileListIsReinterpreted(const TERVASpatialAgentFileRecord& record) {
    long status = 0;
    const auto& files = record.getFileList(status);
    if (files.getCount() == 0) return false;
    const char* first = files[0];
    return endsWith(first, ".des") || std::strpbrk(first, "*?") != nullptr;
}

// The written block without its File lines.
inline std::string withoutFileLines(const std::string& block) {
    std::string out;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        end = end == std::string::npos ? block.size() : end + 1;
        if (block.compare(start, 7, "\t\tFile:") != 0) out.append(block, start, end - start);
        start = end;
    }
    return out;
}

using Pair = std::pair<const char*, const char*>;

// The pairs of `record` in list order into `pairs` (pointers into the
// record), without those named "layername" unless `layerNames`.
inline void collectPairs(const TERVASpatialAgentFileRecord& record, bool layerNames,
                         std::vector<Pair>& pairs) {
    struct Context {
        bool layerNames;
        std::vector<Pair>& pairs;
    } context{layerNames, pairs};
    pairs.clear();
    record.visitTags(
        [](void* c, const char* name, const char* value) {
            Context& context = *static_cast<Context*>(c);
            if (context.layerNames || std::strcmp(name, "layername") != 0)
                context.pairs.emplace_back(name, value);
            return true;
        },
        &context);
}

inline bool samePairs(const std::vector<Pair>& a, const std::vector<Pair>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Pair& x, const Pair& y) {
        return sameText(x.first, y.first) && sameText(x.second, y.second);
    });
}

// `back` was read from `block`, the block that `original` wrote, with the
// same root directory. It must be the same record: the same layer name,
// directories, the same file list (unless the reader reinterprets it, see
// above; then the blocks they write must be the same but for their File
// lines), and every other pair, name and value, in order.
//
// What the block cannot carry does not take part: the place of the first
// "layername" pair among the others and the pairs named "layername" after
// it (the writer puts the layer name on the block's first line only, and
// never repeats it among the tags).
inline void checkSameRecord(const TERVASpatialAgentFileRecord& original, const std::string& block,
                            const TERVASpatialAgentFileRecord& back) {
    if (!sameText(original.getTag("layername"), back.getTag("layername")))
        fail("layer name changed");
    if (!sameText(original.getFullDir(), back.getFullDir())) fail("full directory changed");
    if (!sameText(original.getRootDirectory(), back.getRootDirectory()))
        fail("root directory changed");
    if (!sameText(original.getRelativeDir(), back.getRelativeDir()))
        fail("relative directory changed");

    long status = 0;
    if (fileListIsReinterpreted(original)) {
        const std::string blockBack = writtenBlock(back, status);
        if (status != 0) fail("a read record does not write");
        if (withoutFileLines(block) != withoutFileLines(blockBack))
            fail("tags changed: the re-read record writes another block");
        return;
    }
    const auto& files = original.getFileList(status);
    const auto& filesBack = back.getFileList(status);
    if (files.getCount() != filesBack.getCount()) fail("number of files changed");
    for (unsigned int k = 0; k < files.getCount(); ++k)
        if (std::strcmp(files[k], filesBack[k]) != 0) {
            std::fprintf(stderr, "file %u: \"%s\" read back as \"%s\"\n", k, files[k],
                         filesBack[k]);
            fail("file name changed");
        }
    if (back.wasWcUsed()) fail("written file list expanded again");

    // Kept from call to call: collecting costs no allocation once they have
    // grown (the targets run one input at a time).
    static std::vector<Pair> pairs, pairsBack;
    collectPairs(original, false, pairs);
    collectPairs(back, false, pairsBack);
    if (!samePairs(pairs, pairsBack)) fail("tags changed: the re-read record holds other pairs");
}

// The same when `back` was read from another copy of what `original` wrote.
inline void checkSameRecord(const TERVASpatialAgentFileRecord& original,
                            const TERVASpatialAgentFileRecord& back) {
    long status = 0;
    const std::string block = writtenBlock(original, status);
    if (status != 0) fail("a read record does not write");
    checkSameRecord(original, block, back);
}

}  // namespace terva_fuzz
