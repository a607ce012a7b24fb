// The record reader: one record block of an agent file into a
// TERVASpatialAgentFileRecord, with directory resolution and the expansion
// of wildcard File entries.

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TERVAAgentFileText.h"
#include "TERVADirectorySearch.h"
#include "TERVARecordNames.h"
#include "TERVASpatialAgentFileRecord.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;
using agentfile::kFillByte;
using agentfile::nextToken;
using agentfile::OwnedString;
using agentfile::ownedCopy;
using agentfile::toLowerInPlace;
using agentfile::trimCopy;
using tagInfo = TERVASpatialAgent::tagInfo;

namespace {

const char kDesExtension[] = ".des";
const size_t kDesLength = sizeof kDesExtension - 1;

bool isWhitespaceOnly(const char* s) {
    for (; *s != '\0'; ++s)
        if (!isSpace(static_cast<unsigned char>(*s))) return false;
    return true;
}

// Cuts the line end off a value in place: everything from the first LF on,
// then one CR just before it.
void dropLineEnd(char* value) {
    const size_t length = std::strcspn(value, "\n");
    value[length] = '\0';
    if (length > 0 && value[length - 1] == '\r') value[length - 1] = '\0';
}

// The value of a tag line: what follows the colon that ended the name, up
// to the LF. Null when there is none: nothing but the line end after the
// colon, or no colon after the name at all.
char* takeValue(char* cursor, bool nameEndedByColon) {
    if (!nameEndedByColon) return nullptr;
    if (*cursor == '\n' || *cursor == '\0') return nullptr;
    dropLineEnd(cursor);
    return cursor;
}

bool hasWildcard(const char* name) {
    if (name == nullptr) return false;
    // "*" and "?" are single bytes in every narrow encoding the library
    // reads, so a name holding neither byte and nothing but ASCII needs no
    // conversion to be sure.
    bool ascii = true;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '*' || *p == '?') return true;
        if (static_cast<unsigned char>(*p) >= 0x80) ascii = false;
    }
    return !ascii &&
           TERVARegexUString(TERVAUString(name), TERVARegexUString::WILDCARD).hasWildcard();
}

}  // namespace

// The caller's stream, read and positioned with the C library as the
// reader's contract describes.
struct TERVASpatialAgentFileRecord::LineSource {
    explicit LineSource(FILE* file) : file_(file) {}
    virtual ~LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // As fgets into `line` of `size` bytes (at least 2): false when nothing
    // was left to read.
    virtual bool readLine(char* line, unsigned int size) {
        return std::fgets(line, static_cast<int>(size), file_) != nullptr;
    }
    // Remembers the position before the next line (fgetpos).
    virtual void mark() { std::fgetpos(file_, &resume_); }
    // Goes back to the remembered position and clears the end-of-file
    // indicator (fsetpos).
    virtual void backToMark() { std::fsetpos(file_, &resume_); }

protected:
    FILE* const file_;

private:
    fpos_t resume_{};
};

// The loader's source: the stream is read in large blocks from its current
// position on and lines are cut from the block in memory, so that neither
// reading a line nor remembering or going back to a position costs a system
// call. The bytes from the remembered position on stay in the block until
// the position moves past them. Lines, end-of-file indicator and positions
// are those that fgets, fgetpos and fsetpos would give on the stream; the
// stream itself ends up wherever the block reads left it.
struct TERVASpatialAgentFileRecord::BufferedLineSource final
    : TERVASpatialAgentFileRecord::LineSource {
    explicit BufferedLineSource(FILE* file)
        : LineSource(file),
          block_(kBlockSize),
          start_(std::ftell(file)),
          atEnd_(std::feof(file) != 0) {}

    bool readLine(char* line, unsigned int size) override {
        const size_t room = size - 1;  // fgets keeps one byte for the NUL
        size_t copied = 0;
        while (copied < room) {
            if (next_ == filled_ && !readMore()) {
                atEnd_ = true;
                break;
            }
            const size_t available = std::min(filled_ - next_, room - copied);
            const char* from = block_.data() + next_;
            const void* lf = std::memchr(from, '\n', available);
            const size_t take =
                lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - from) + 1
                              : available;
            std::memcpy(line + copied, from, take);
            copied += take;
            next_ += take;
            if (lf != nullptr) break;
        }
        if (copied == 0) return false;
        line[copied] = '\0';
        return true;
    }

    void mark() override { mark_ = next_; }

    void backToMark() override {
        next_ = mark_;
        atEnd_ = false;
    }

    // The end-of-file indicator: set when a line was cut short by the end
    // of the stream or nothing was left to read; cleared by backToMark.
    bool atEnd() const { return atEnd_; }

    // The offset in the file of the next byte to be read (ftell).
    long long offset() const { return start_ + static_cast<long long>(next_); }

private:
    static constexpr size_t kBlockSize = size_t{1} << 16;

    // Reads the next block behind the bytes held. What lies before the
    // remembered position is dropped first; the block grows only when the
    // bytes from that position on fill it. False at the end of the stream.
    bool readMore() {
        if (mark_ > 0) {
            std::memmove(block_.data(), block_.data() + mark_, filled_ - mark_);
            start_ += static_cast<long long>(mark_);
            next_ -= mark_;
            filled_ -= mark_;
            mark_ = 0;
        }
        if (filled_ == block_.size()) block_.resize(block_.size() * 2);
        const size_t n = std::fread(block_.data() + filled_, 1, block_.size() - filled_, file_);
        filled_ += n;
        return n > 0;
    }

    std::vector<char> block_;
    long long start_;    // offset in the file of block_[0]
    size_t next_ = 0;    // next byte to read
    size_t mark_ = 0;    // the remembered position
    size_t filled_ = 0;  // bytes held
    bool atEnd_;
};

TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord(FILE* const file,
                                                         const TERVAUString& rootDirectory,
                                                         unsigned int bufferSize)
    : TERVASpatialAgentFileRecord() {
    const char* root = rootDirectory.isEmpty() ? nullptr : rootDirectory.c_str();
    const long status = init(file, root, bufferSize);
    if (status != 0) setStatus(status);
}

long TERVASpatialAgentFileRecord::init(FILE* const file, const char* const rootDirectory,
                                       unsigned int bufferSize) {
    if (file == nullptr) return 108913;
    if (std::feof(file)) return 108907;

    if (bufferSize < 2) {
        // Not even a lone LF fits such a buffer. Look whether anything is
        // left, and put the byte back.
        const int c = std::fgetc(file);
        if (c == EOF) return 108913;
        std::ungetc(c, file);
        return 108908;
    }

    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    LineSource lines(file);
    return readBlock(lines, rootDirectory, bufferSize, buffer.get());
}

long TERVASpatialAgentFileRecord::readBlock(LineSource& lines, const char* const rootDirectory,
                                            unsigned int bufferSize, char* const line) {
    const char fill = static_cast<char>(kFillByte);
    // fgets never touches the last byte for a line that fits, so only that
    // byte needs the fill byte, here and after each line that is used.
    char& lastByte = line[bufferSize - 1];
    lastByte = fill;

    lines.mark();
    if (!lines.readLine(line, bufferSize)) return 108913;

    bool layerNameSeen = false;
    NameList pending;
    OwnedString directoryText;

    do {
        if (lastByte != fill && lastByte != '\n') return 108908;

        if (line[0] != '#' && line[0] != '\n') {
            if (std::strchr(line, ':') == nullptr) {
                if (!isWhitespaceOnly(line)) return 108909;
                // Whitespace only: ignored, and the resume position stays
                // before it, so that the next block reads it again.
                continue;
            }

            // The name starts at the first non-whitespace byte; colons right
            // there are skipped, and the name runs to the next colon.
            char* cursor = line;
            while (*cursor != '\0' && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
            char* name = nextToken(cursor, ":");
            bool nameEndedByColon = false;
            if (name == nullptr) {
                name = cursor;  // only colons (and whitespace) and no LF: an empty name
            } else {
                nameEndedByColon = cursor != name + std::strlen(name);
            }
            toLowerInPlace(name);

            if (std::strcmp(name, "layername") == 0) {
                if (layerNameSeen) {
                    lines.backToMark();
                    break;
                }
                layerNameSeen = true;
            }

            char* value = takeValue(cursor, nameEndedByColon);
            if (std::strcmp(name, "file") == 0) {
                pending.names.emplace_back();
                if (value == nullptr) return 108910;
                pending.names.back().reset(trimCopy(value));
            } else if (std::strcmp(name, "directory") == 0) {
                if (value == nullptr) return 108911;
                directoryText.reset(trimCopy(value));
            } else {
                if (value == nullptr) return 108912;
                std::unique_ptr<tagInfo> pair(new tagInfo);
                const long status = pair->setTag(name, value);
                if (status != 0) return status;
                tags_.append(pair.get());
                pair.release();
            }
        }

        lastByte = fill;
        lines.mark();
    } while (lines.readLine(line, bufferSize));

    if (pending.names.empty()) return 108913;
    if (!directoryText) return 108914;
    if (getTag("layername") == nullptr) return 108915;

    const long status = resolveDirectory(directoryText.get(), rootDirectory);
    if (status != 0) return status;
    return buildFileList(pending);
}

namespace {

// A directory text is absolute when it names a drive or scheme (holds ":");
// on POSIX systems also when it begins at the file system's root.
bool isAbsolute(const char* directoryText) {
#if !defined(_WIN32)
    if (directoryText[0] == '/') return true;
#endif
    return std::strchr(directoryText, ':') != nullptr;
}

}  // namespace

long TERVASpatialAgentFileRecord::resolveDirectory(const char* directoryText,
                                                   const char* rootDirectory) {
    if (std::strcmp(directoryText, "ROOTDIR") == 0) {
        if (rootDirectory == nullptr) return 108916;
        return setDirRelative(rootDirectory, nullptr);
    }
    if (std::strcmp(directoryText, "N/A") == 0) {
        OwnedString relative = ownedCopy(directoryText);
        OwnedString full = ownedCopy(directoryText);
        rootDir_.reset();
        relativeDir_ = std::move(relative);
        fullDir_ = std::move(full);
        return 0;
    }
    if (rootDirectory != nullptr && !isAbsolute(directoryText))
        return setDirRelative(rootDirectory, directoryText);
    return setDirAbsolute(directoryText);
}

long TERVASpatialAgentFileRecord::buildFileList(NameList& pending) {
    const char* first = pending.names.front().get();

    if (hasWildcard(first)) {
        // Pattern: full directory, one backslash, the entry, and ".???" when
        // the entry names no extension. Built to whatever length it needs.
        std::string pattern = fullDir_.get();
        pattern += '\\';
        pattern += first;
        if (std::strchr(first, '.') == nullptr) pattern += ".???";

        // Names cut before their first ".", distinct, ascending by UTF-16
        // code unit.
        std::set<TERVAUString> found;
        agentfile::DirectorySearch search(pattern.c_str());
        while (search.next()) {
            TERVAUString name(search.name());
            const int dot = name.getICUString().indexOf(static_cast<char16_t>(u'.'));
            if (dot >= 0) name.truncate(dot);
            found.insert(std::move(name));
        }
        pending.names.clear();
        if (found.empty()) return 0;  // nothing matches: no files, no wildcard

        NameList expanded;
        expanded.names.reserve(found.size());
        for (const TERVAUString& name : found) expanded.names.push_back(ownedCopy(name.c_str()));
        adoptFileList(expanded);
        wildcardUsed_ = true;
        return 0;
    }

    // The first entry's extension runs from its last "." to its end.
    const char* extension = first != nullptr ? std::strrchr(first, '.') : nullptr;
    const bool shorten = extension != nullptr && std::strcmp(extension, kDesExtension) == 0;
    for (OwnedString& name : pending.names) {
        if (!name) {
            name.reset(new char[1]);  // a File entry without text
            name[0] = '\0';
        } else if (shorten) {
            size_t length = std::strlen(name.get());
            length = length >= kDesLength ? length - kDesLength : 0;
            // Values read from the file carry no whitespace at their ends;
            // the cut must not leave any either ("a .des" gives "a"), or the
            // name would change when the record is written and read again.
            while (length > 0 && isSpace(static_cast<unsigned char>(name[length - 1]))) --length;
            name[length] = '\0';
        }
    }
    adoptFileList(pending);
    if (files_.getCount() == 0) return 108919;
    return 0;
}

long TERVASpatialAgentFileRecord::readRecords(FILE* file, const TERVAUString& rootDirectory,
                                              unsigned int bufferSize, unsigned int expectedCount,
                                              TERVAArray<TERVASpatialAgentFileRecord>& records,
                                              long long& blockStart, long long& failedAt) {
    const char* root = rootDirectory.isEmpty() ? nullptr : rootDirectory.c_str();
    BufferedLineSource lines(file);
    // One line buffer for all blocks; readBlock fills what it needs.
    std::unique_ptr<char[]> line(new char[bufferSize < 2 ? 2 : bufferSize]);
    records.reserve(expectedCount);
    while (!lines.atEnd()) {
        blockStart = lines.offset();
        TERVASpatialAgentFileRecord record;
        const long status = bufferSize < 2 ? 108908 : record.readBlock(lines, root, bufferSize,
                                                                         line.get());
        if (status != 0) {
            failedAt = lines.offset();
            // Nothing of a failed load is kept; assigning an empty array
            // releases the storage too.
            records = TERVAArray<TERVASpatialAgentFileRecord>();
            return status;
        }
        records.append(std::move(record));
    }
    return 0;
}

}  // namespace TERVAPP_3_12_0
