// The record reader: one record block of an agent file into a
// TERVASpatialAgentFileRecord, with directory resolution and the expansion
// of wildcard File entries.

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVADirectorySearch.h"
#include "agentfile/TERVARecordNames.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;

namespace {

const char kDesExtension[] = ".des";
const size_t kDesLength = sizeof kDesExtension - 1;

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

// Where the reader takes its lines from. A line is handed out through its
// LF and stays valid until the next line is asked for.
struct TERVASpatialAgentFileRecord::LineSource {
    enum Result { kLine, kEnd, kFilled, kNul };

    LineSource() = default;
    virtual ~LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line: kLine, kEnd when nothing was left to read, kFilled
    // when the line fills the line buffer (bufferSize - 1 bytes or more,
    // its LF included; then only that part of it is consumed), or kNul when
    // it holds a NUL byte (and does not fill the buffer).
    virtual Result next(const char*& text, size_t& length) = 0;
    // Remembers the position before the next line.
    virtual void mark() = 0;
    // Goes back to the remembered position and clears the end-of-file
    // indicator.
    virtual void backToMark() = 0;
};

// The caller's stream, read line by line as fgets would into a line buffer
// of bufferSize bytes, and positioned with fgetpos and fsetpos, as the
// reader's contract describes.
struct TERVASpatialAgentFileRecord::StreamLineSource final
    : TERVASpatialAgentFileRecord::LineSource {
    StreamLineSource(FILE* file, unsigned int bufferSize)
        : file_(file), line_(new char[bufferSize]), size_(bufferSize) {}

    Result next(const char*& text, size_t& length) override {
        const size_t n = agentfile::readLine(file_, line_.get(), size_);
        if (n == 0) return kEnd;
        if (n == size_ - 1) return kFilled;
        if (std::memchr(line_.get(), '\0', n) != nullptr) return kNul;
        text = line_.get();
        length = n;
        return kLine;
    }
    void mark() override { std::fgetpos(file_, &resume_); }
    void backToMark() override { std::fsetpos(file_, &resume_); }

private:
    FILE* const file_;
    std::unique_ptr<char[]> line_;
    const unsigned int size_;
    fpos_t resume_{};
};

// The loader's source: the stream is read in large blocks from its current
// position on and lines are handed out from the block in memory, so that
// neither reading a line nor remembering or going back to a position costs
// a system call or a copy. The bytes from the remembered position on stay in
// the block until the position moves past them. Lines, end-of-file
// indicator and positions are those that the stream source would give with
// a line buffer of the same size; the stream itself ends up wherever the
// block reads left it.
struct TERVASpatialAgentFileRecord::BufferedLineSource final
    : TERVASpatialAgentFileRecord::LineSource {
    // `mayHoldNul` false promises that no NUL byte follows in the stream,
    // which saves looking for one in every line.
    BufferedLineSource(FILE* file, unsigned int bufferSize, bool mayHoldNul)
        : file_(file),
          room_(bufferSize - 1),
          mayHoldNul_(mayHoldNul),
          block_(kBlockSize),
          start_(std::ftell(file)),
          atEnd_(std::feof(file) != 0) {}

    Result next(const char*& text, size_t& length) override {
        // The line runs to its LF, to the end of the stream, or as far as
        // fgets would read into the line buffer (room_ bytes).
        size_t scanned = 0;
        size_t lineLength = 0;
        for (;;) {
            const size_t available = filled_ - next_;
            const size_t limit = std::min(available, room_);
            const char* const line = block_.data() + next_;
            const void* lf = std::memchr(line + scanned, '\n', limit - scanned);
            if (lf != nullptr) {
                lineLength = static_cast<size_t>(static_cast<const char*>(lf) - line) + 1;
                break;
            }
            scanned = limit;
            if (limit == room_) {
                lineLength = room_;
                break;
            }
            if (!readMore()) {
                atEnd_ = true;
                lineLength = filled_ - next_;
                break;
            }
        }
        if (lineLength == 0) return kEnd;
        text = block_.data() + next_;
        next_ += lineLength;
        if (lineLength == room_) return kFilled;  // fgets would fill the buffer
        length = lineLength;
        if (mayHoldNul_ && std::memchr(text, '\0', lineLength) != nullptr) return kNul;
        return kLine;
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

    FILE* const file_;
    const size_t room_;  // what fgets reads at most: bufferSize - 1
    const bool mayHoldNul_;
    std::vector<char> block_;
    long long start_;    // offset in the file of block_[0]
    size_t next_ = 0;    // next byte to read
    size_t mark_ = 0;    // the remembered position
    size_t filled_ = 0;  // bytes held
    bool atEnd_;
};

// The reader's working state, kept by the loader from one block to the next
// so that its buffers are allocated once per file.
struct TERVASpatialAgentFileRecord::Scratch {
    Content content;            // pairs, directories and files so far
    std::vector<Span> pending;  // File entries (null: whitespace only)
    // The last directory line's trimmed value, outside the content: the
    // directories made of it go there.
    std::string directoryText;
    bool hasDirectory = false;  // false also when that value was whitespace only
    bool named = false;         // a pair named "layername" was kept
    std::vector<Span> found;    // names a wildcard expansion reports

    Scratch() {
        content.pairText.reserve(1024);
        content.text.reserve(4096);
        content.files.reserve(16);
        pending.reserve(16);
    }

    void begin() {
        content.clear();
        pending.clear();
        hasDirectory = false;
        named = false;
    }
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

    Scratch scratch;
    StreamLineSource lines(file, bufferSize);
    return readBlock(lines, rootDirectory, scratch);
}

namespace {

// Whether `length` bytes at `s` are `lowered` (lower case), ignoring the
// case of A to Z.
bool equalsLowered(const char* s, size_t length, const char* lowered, size_t loweredLength) {
    if (length != loweredLength) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowered[i]) return false;
    }
    return true;
}

}  // namespace

long TERVASpatialAgentFileRecord::readBlock(LineSource& lines, const char* const rootDirectory,
                                            Scratch& scratch) {
    scratch.begin();
    Content& content = scratch.content;

    // The lines of the block, into the scratch. On a failure the pairs read
    // so far are kept, and nothing else.
    long status = [&]() -> long {
        const char* line = nullptr;
        size_t length = 0;
        lines.mark();
        LineSource::Result result = lines.next(line, length);
        if (result == LineSource::kEnd) return 108913;

        bool layerNameSeen = false;
        do {
            if (result == LineSource::kFilled) return 108908;
            if (result == LineSource::kNul) return agentfile::LINE_HOLDS_NUL;

            if (length == 0 || (line[0] != '#' && line[0] != '\n')) {
                // The name starts at the first non-whitespace byte, colons
                // right there are skipped, and the name runs to the next
                // colon (as strtok with ":" finds it).
                const char* const end = line + length;
                const char* cursor = line;
                while (cursor < end && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
                if (cursor == end) {
                    // Whitespace only: ignored, and the resume position
                    // stays before it, so that the next block reads it
                    // again.
                    continue;
                }
                const char* const afterSpace = cursor;
                while (cursor < end && *cursor == ':') ++cursor;
                const char* const name = cursor;
                while (cursor < end && *cursor != ':') ++cursor;
                const size_t nameLength = static_cast<size_t>(cursor - name);
                const bool nameEndedByColon = cursor < end;
                // No colon anywhere in the line, and not whitespace only.
                if (!nameEndedByColon && name == afterSpace) return 108909;
                if (nameEndedByColon) ++cursor;

                if (equalsLowered(name, nameLength, "layername", 9)) {
                    if (layerNameSeen) {
                        lines.backToMark();
                        break;
                    }
                    layerNameSeen = true;
                }

                // The value: what follows that colon up to the LF; none when
                // the name was not ended by a colon or only the line end
                // follows it. Trimming takes the LF (and a CR before it)
                // away with the other whitespace.
                const bool hasValue = nameEndedByColon && cursor < end && *cursor != '\n';
                const size_t valueLength = static_cast<size_t>(end - cursor);
                if (equalsLowered(name, nameLength, "file", 4)) {
                    if (!hasValue) return 108910;
                    scratch.pending.push_back(content.text.addTrimmed(cursor, valueLength));
                } else if (equalsLowered(name, nameLength, "directory", 9)) {
                    if (!hasValue) return 108911;
                    const char* begin = cursor;
                    const char* stop = end;
                    agentfile::trimRange(begin, stop);
                    scratch.hasDirectory = begin != stop;
                    scratch.directoryText.assign(begin, static_cast<size_t>(stop - begin));
                } else {
                    if (!hasValue) return 108912;
                    // The pair text holds the pairs and nothing else: a
                    // pair refused takes its name back out.
                    Text& pairs = content.pairText;
                    const size_t before = pairs.size;
                    const Span trimmedName = pairs.addTrimmed(name, nameLength);
                    const Span trimmedValue =
                        trimmedName.isNull() ? Span() : pairs.addTrimmed(cursor, valueLength);
                    if (trimmedValue.isNull()) {
                        pairs.size = before;
                        return 100001;
                    }
                    // Names are kept lower-cased (A to Z only).
                    char* lowered = pairs.at(trimmedName);
                    for (size_t i = 0; i < trimmedName.length; ++i)
                        if (lowered[i] >= 'A' && lowered[i] <= 'Z')
                            lowered[i] = static_cast<char>(lowered[i] - 'A' + 'a');
                    ++content.pairCount;
                    scratch.named = scratch.named || (trimmedName.length == 9 &&
                                                      std::memcmp(lowered, "layername", 9) == 0);
                }
            }

            lines.mark();
        } while ((result = lines.next(line, length)) != LineSource::kEnd);
        return 0;
    }();

    if (status == 0) {
        if (scratch.pending.empty()) {
            status = 108913;
        } else if (!scratch.hasDirectory) {
            status = 108914;
        } else if (!scratch.named) {
            status = 108915;
        }
    }
    if (status == 0) status = resolveDirectory(scratch, rootDirectory);
    if (status == 0) status = buildFileList(scratch);
    // The directories stay with a file list that came out empty (108919).
    if (status != 0 && status != 108919) content.root = content.relative = content.full = Span();
    if (status != 0) content.files.clear();
    pack(content);
    return status;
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

long TERVASpatialAgentFileRecord::resolveDirectory(Scratch& scratch, const char* rootDirectory) {
    Content& content = scratch.content;
    const std::string& text = scratch.directoryText;
    if (text == "ROOTDIR") {
        if (rootDirectory == nullptr) return 108916;
        content.root = content.full = content.text.add(rootDirectory);
        return 0;
    }
    if (text == "N/A") {
        content.relative = content.full = content.text.add(text.data(), text.size());
        return 0;
    }
    if (rootDirectory != nullptr && !isAbsolute(text.c_str())) {
        // root, then root + one backslash + the text, whose tail is the
        // relative directory.
        const size_t rootLength = std::strlen(rootDirectory);
        content.root = content.text.add(rootDirectory, rootLength);
        content.full = content.text.addJoined(rootDirectory, rootLength, text.data(), text.size());
        content.relative.offset = content.full.offset + rootLength + 1;
        content.relative.length = text.size();
        return 0;
    }
    content.full = content.text.add(text.data(), text.size());
    return 0;
}

namespace {

bool isAscii(const char* s, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

}  // namespace

long TERVASpatialAgentFileRecord::buildFileList(Scratch& scratch) {
    Content& content = scratch.content;
    const Span firstSpan = scratch.pending.front();
    // Valid until something is added to the content.
    const char* first = firstSpan.isNull() ? nullptr : content.text.at(firstSpan);

    if (hasWildcard(first)) {
        // Pattern: full directory, one backslash, the entry, and ".???" when
        // the entry names no extension. Built to whatever length it needs.
        std::string pattern = content.text.at(content.full);
        pattern += '\\';
        pattern += first;
        if (std::strchr(first, '.') == nullptr) pattern += ".???";

        // Names cut before their first "." ("." is one byte in every narrow
        // encoding), distinct, ascending by UTF-16 code unit. For names of
        // nothing but ASCII that is the order of their bytes; any other
        // name sends all of them through Unicode text.
        std::vector<Span>& found = scratch.found;
        found.clear();
        bool ascii = true;
        agentfile::DirectorySearch search(pattern.c_str());
        while (search.next()) {
            const char* name = search.name();
            const size_t length = std::strcspn(name, ".");
            ascii = ascii && isAscii(name, length);
            found.push_back(content.text.add(name, length));
        }
        if (found.empty()) return 0;  // nothing matches: no files, no wildcard

        if (ascii) {
            const Text& names = content.text;
            const auto view = [&names](const Span& span) {
                return std::string_view(names.at(span), span.length);
            };
            std::sort(found.begin(), found.end(),
                      [&view](const Span& a, const Span& b) { return view(a) < view(b); });
            found.erase(
                std::unique(found.begin(), found.end(),
                            [&view](const Span& a, const Span& b) { return view(a) == view(b); }),
                found.end());
            content.files.assign(found.begin(), found.end());
        } else {
            std::set<TERVAUString> names;
            for (const Span& span : found) names.insert(TERVAUString(content.text.at(span)));
            for (const TERVAUString& name : names)
                content.files.push_back(content.text.add(name.c_str()));
        }
        wildcardUsed_ = true;
        wildcardPattern_ = std::move(pattern);
        return 0;
    }

    // The first entry's extension runs from its last "." to its end.
    const char* extension = first != nullptr ? std::strrchr(first, '.') : nullptr;
    const bool shorten = extension != nullptr && std::strcmp(extension, kDesExtension) == 0;
    first = extension = nullptr;  // the content may move from here on
    for (Span name : scratch.pending) {
        if (name.isNull()) {
            name = content.text.add("", 0);  // a File entry without text
        } else if (shorten) {
            size_t length = name.length >= kDesLength ? name.length - kDesLength : 0;
            // Values read from the file carry no whitespace at their ends;
            // the cut must not leave any either ("a .des" gives "a"), or the
            // name would change when the record is written and read again.
            const char* text = content.text.at(name);
            while (length > 0 && isSpace(static_cast<unsigned char>(text[length - 1]))) --length;
            name.length = length;
        }
        content.files.push_back(name);
    }
    if (content.files.empty()) return 108919;
    return 0;
}

long TERVASpatialAgentFileRecord::readRecords(FILE* file, const TERVAUString& rootDirectory,
                                              unsigned int bufferSize, unsigned int expectedCount,
                                              bool mayHoldNul,
                                              TERVAArray<TERVASpatialAgentFileRecord>& records,
                                              long long& blockStart, long long& failedAt) {
    const char* root = rootDirectory.isEmpty() ? nullptr : rootDirectory.c_str();
    // The loader's buffer size is the longest line plus 3 bytes; at least 2
    // is what a stream reader needs too.
    if (bufferSize < 2) bufferSize = 2;
    BufferedLineSource lines(file, bufferSize, mayHoldNul);
    Scratch scratch;
    records.reserve(expectedCount);
    while (!lines.atEnd()) {
        blockStart = lines.offset();
        // Each block is read straight into its place in the array, which
        // grows geometrically should the count have been too low.
        const unsigned int count = records.getCount();
        if (count == records.getCapacity()) records.reserve(count < 4 ? 4 : count * 2);
        records.resize(count + 1);
        const long status = records[count].readBlock(lines, root, scratch);
        if (status != 0) {
            failedAt = lines.offset();
            // Nothing of a failed load is kept; assigning an empty array
            // releases the storage too.
            records = TERVAArray<TERVASpatialAgentFileRecord>();
            return status;
        }
    }
    return 0;
}

}  // namespace TERVAPP_3_12_0
