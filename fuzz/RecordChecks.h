#pragma once

// Properties of records shared by the record reader and loader targets.

#include <cstring>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "TERVASpatialAgentFileRecord.h"

namespace terva_fuzz {

using TERVAPP_3_12_0::TERVASpatialAgentFileRecord;

inline bool endsWith(const char* text, const char* tail) {
    const size_t length = std::strlen(text), tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

// The block that `record` writes, or the writer's status in `status`.
// write() leaves the record as it was, but is not const: a const record is
// written through a copy.
inline std::string writtenBlock(TERVASpatialAgentFileRecord& record, long& status) {
    static MemoryOutput out;  // the targets run one input at a time
    out.restart();
    status = record.write(out.stream());
    return out.bytes();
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

// `back` was read from `block`, the block that `original` wrote, with the
// same root directory. It must be the same record: the same directories,
// the same file list (unless the reader reinterprets it, see above), and it
// must write the very same block, which covers the layer name and every
// other tag, name and value, in order.
//
// What the block cannot carry does not take part: pairs named "layername"
// after the first (the writer puts the layer name on the block's first line
// only, and never repeats it among the tags).
inline void checkSameRecord(const TERVASpatialAgentFileRecord& original, std::string block,
                            TERVASpatialAgentFileRecord& back) {
    if (!sameText(original.getTag("layername"), back.getTag("layername")))
        fail("layer name changed");
    if (!sameText(original.getFullDir(), back.getFullDir())) fail("full directory changed");
    if (!sameText(original.getRootDirectory(), back.getRootDirectory()))
        fail("root directory changed");
    if (!sameText(original.getRelativeDir(), back.getRelativeDir()))
        fail("relative directory changed");

    long status = 0;
    std::string blockBack = writtenBlock(back, status);
    if (status != 0) fail("a read record does not write");

    if (fileListIsReinterpreted(original)) {
        block = withoutFileLines(block);
        blockBack = withoutFileLines(blockBack);
    } else {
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
    }
    if (block != blockBack) fail("tags changed: the re-read record writes another block");
}

// The same when `back` was read from another copy of what `original` wrote.
inline void checkSameRecord(const TERVASpatialAgentFileRecord& original,
                            const TERVASpatialAgentFileRecord& back) {
    long status = 0;
    std::string block = writtenBlock(original, status);
    if (status != 0) fail("a read record does not write");
    TERVASpatialAgentFileRecord backCopy(back);
    checkSameRecord(original, std::move(block), backCopy);
}

}  // namespace terva_fuzz
