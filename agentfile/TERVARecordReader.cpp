// The record reader: one record block of an agent file into a
// TERVASpatialAgentFileRecord, with directory resolution and the expansion
// of wildcard File entries; and the loader's loop over a whole file's
// blocks, which lays each record out in the file's own bytes.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVADirectorySearch.h"
#include "agentfile/TERVALineSource.h"
#include "agentfile/TERVARecordStorage.h"
#include "agentfile/TERVAStatusCodes.h"
#include "agentfile/TERVATagLine.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;
using agentfile::LineSource;
using agentfile::TagLine;

namespace {

const char kDesExtension[] = ".des";
const size_t kDesLength = sizeof kDesExtension - 1;

bool isAscii(const char* s, size_t length) {
    unsigned char any = 0;
    for (size_t i = 0; i < length; ++i) any |= static_cast<unsigned char>(s[i]);
    return any < 0x80;
}

// Whether the File entry of `length` bytes at `name` (null: whitespace
// only) is a wildcard: holds "*" or "?". Both are single bytes in every
// narrow encoding the library reads, and no other byte sequence becomes
// either in Unicode text (one that does not decode becomes a replacement
// character), so the bytes tell without a conversion.
bool hasWildcard(const char* name, size_t length) {
    return name != nullptr &&
           (std::memchr(name, '*', length) != nullptr || std::memchr(name, '?', length) != nullptr);
}

// Whether a file list whose first entry is `first` (`length` bytes; null:
// whitespace only) loses ".des": when the first entry's extension, from its
// last ".", is exactly ".des".
bool dropsDes(const char* first, size_t length) {
    return first != nullptr && length >= kDesLength &&
           std::memcmp(first + length - kDesLength, kDesExtension, kDesLength) == 0;
}

// The length of a file name of `length` bytes at `name` once ".des" is
// dropped. Values read from the file carry no whitespace at their ends; the
// cut must not leave any either ("a .des" gives "a"), or the name would
// change when the record is written and read again. A name shorter than
// ".des" becomes empty.
size_t withoutDes(const char* name, size_t length) {
    length = length >= kDesLength ? length - kDesLength : 0;
    while (length > 0 && isSpace(static_cast<unsigned char>(name[length - 1]))) --length;
    return length;
}

}  // namespace

TERVASpatialAgentFileRecord::Reader::Scratch::Scratch() = default;

void TERVASpatialAgentFileRecord::Reader::Scratch::begin() {
    static_cast<Tally&>(*this) = Tally();
    content.clear();
    pending.clear();
    wildcardUsed = false;
    wildcardPattern.clear();
}

void TERVASpatialAgentFileRecord::Reader::Scratch::pair(const char* name, size_t nameLength,
                                                        const char* value, size_t valueLength) {
    Text& pairs = content.pairText;
    const Span kept = pairs.add(name, nameLength);
    agentfile::lowerInPlace(pairs.at(kept), nameLength);
    pairs.add(value, valueLength);
    ++content.pairCount;
}

void TERVASpatialAgentFileRecord::Reader::Scratch::file(const char* begin, const char* end) {
    pending.push_back(begin == end ? Span()
                                   : content.text.add(begin, static_cast<size_t>(end - begin)));
}

void TERVASpatialAgentFileRecord::Reader::Scratch::directory(const char* begin, const char* end) {
    directoryText.assign(begin, static_cast<size_t>(end - begin));
}

// A scratch for one stream read. Reading block after block, each read
// takes over the scratch the last one gave back, with the room its buffers
// grew to, so that a block's tags cost no allocation but the record's own
// arena. One scratch at most is kept (the first given back; a read that
// finds none, as a second thread may, makes its own), and none whose
// buffers grew past kKeptBytes: what stays allocated between reads is
// bounded.
class TERVASpatialAgentFileRecord::Reader::ScratchLease {
public:
    ScratchLease() : scratch_(spare_.held.exchange(nullptr, std::memory_order_acquire)) {
        if (scratch_ == nullptr) scratch_ = new Scratch;
    }
    ~ScratchLease() {
        Scratch* empty = nullptr;
        if (bytesHeld(*scratch_) > kKeptBytes ||
            !spare_.held.compare_exchange_strong(empty, scratch_, std::memory_order_release))
            delete scratch_;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    Scratch& operator*() const { return *scratch_; }

private:
    static constexpr std::size_t kKeptBytes = 64 * 1024;

    // The kept scratch; released when the library is unloaded.
    struct Spare {
        std::atomic<Scratch*> held{nullptr};
        ~Spare() { delete held.exchange(nullptr); }
    };
    static Spare spare_;

    static std::size_t bytesHeld(const Scratch& scratch) {
        const Content& content = scratch.content;
        return content.pairText.capacity + content.text.capacity +
               (content.files.capacity() + scratch.pending.capacity() + scratch.found.capacity()) *
                   sizeof(Span) +
               scratch.directoryText.capacity() + scratch.wildcardPattern.capacity();
    }

    Scratch* scratch_;
};

TERVASpatialAgentFileRecord::Reader::ScratchLease::Spare
    TERVASpatialAgentFileRecord::Reader::ScratchLease::spare_;

TERVASpatialAgentFileRecord::Reader::Views::Views() {
    pairs.reserve(16);
    files.reserve(16);
}

void TERVASpatialAgentFileRecord::Reader::Views::begin() {
    static_cast<Tally&>(*this) = Tally();
    pairs.clear();
    files.clear();
    directoryText = std::string_view();
    filesAfterPairs = true;
}

void TERVASpatialAgentFileRecord::Reader::Views::copyTo(Scratch& scratch) const {
    scratch.begin();
    static_cast<Tally&>(scratch) = *this;
    for (const Tag& tag : pairs) scratch.pair(tag.name, tag.nameLength, tag.value, tag.valueLength);
    for (const Entry& entry : files)
        scratch.file(entry.text, entry.text == nullptr ? entry.text : entry.text + entry.length);
    scratch.directoryText.assign(directoryText.data(), directoryText.size());
}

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
    if (file == nullptr) return TERVAStatus::BLOCK_WITHOUT_FILE_LINE;
    if (std::feof(file)) return TERVAStatus::NO_FURTHER_BLOCK;

    if (bufferSize < 2) {
        // Not even a lone LF fits such a buffer. Look whether anything is
        // left, and put the byte back.
        const int c = std::fgetc(file);
        if (c == EOF) return TERVAStatus::BLOCK_WITHOUT_FILE_LINE;
        std::ungetc(c, file);
        return TERVAStatus::BLOCK_LINE_TOO_LONG;
    }

    const Reader::ScratchLease lease;
    Reader::Scratch& scratch = *lease;
    agentfile::StreamLineSource lines(file, bufferSize);
    const long status = Reader::readBlock(lines, rootDirectory, scratch);
    pack(scratch.content);
    if (scratch.wildcardUsed) addFlags(Flags::kWildcardUsed);
    if (!scratch.wildcardPattern.empty()) details().wildcardPattern = scratch.wildcardPattern;
    return status;
}

namespace {

// What one line of a block is to the block, by its tag's name (as it
// stands, not trimmed). A "layername" line is a pair too.
enum class LineRole { kLayerName, kFile, kDirectory, kPair };

inline LineRole roleOf(std::string_view name) {
    // By the name's length first: only one role's name can then match.
    // (Each comparison ends at the first word that differs.)
    static_assert(agentfile::kLayerNameTag.size() == agentfile::kDirectoryTag.size() &&
                      agentfile::kFileTag.size() != agentfile::kLayerNameTag.size(),
                  "the names of the roles");
    if (name.size() == agentfile::kFileTag.size())
        return agentfile::equalsIgnoringCase(name, agentfile::kFileTag) ? LineRole::kFile
                                                                        : LineRole::kPair;
    if (name.size() != agentfile::kLayerNameTag.size()) return LineRole::kPair;
    if (agentfile::equalsIgnoringCase(name, agentfile::kLayerNameTag)) return LineRole::kLayerName;
    if (agentfile::equalsIgnoringCase(name, agentfile::kDirectoryTag)) return LineRole::kDirectory;
    return LineRole::kPair;
}

}  // namespace

long TERVASpatialAgentFileRecord::Reader::readBlock(agentfile::StreamLineSource& lines,
                                                    const char* rootDirectory, Scratch& scratch) {
    long status = readTags(lines, scratch);
    if (status == 0)
        status = resolveDirectory(scratch.content, scratch.directoryText, rootDirectory);
    if (status == 0) status = buildFileList(scratch, scratch.content.text.at(scratch.content.full));
    return finish(scratch, status);
}

template <typename Lines, typename Sink>
long TERVASpatialAgentFileRecord::Reader::readTags(Lines& lines, Sink& sink) {
    sink.begin();
    unsigned long layerNameLine = 0;
    const unsigned long firstLine = lines.lineNumber() + 1;
    long status = readLines(lines, sink, layerNameLine);
    if (status != 0) {
        sink.failedLine = lines.lineNumber();
        return status;
    }
    // A block that is incomplete is blamed on its LayerName line.
    sink.failedLine = layerNameLine != 0 ? layerNameLine : firstLine;
    if (sink.fileEntries == 0) return TERVAStatus::BLOCK_WITHOUT_FILE_LINE;
    if (!sink.hasDirectory) return TERVAStatus::BLOCK_WITHOUT_DIRECTORY_LINE;
    if (!sink.named) return TERVAStatus::BLOCK_WITHOUT_LAYER_NAME;
    return 0;
}

long TERVASpatialAgentFileRecord::Reader::finish(Scratch& scratch, long status) {
    Content& content = scratch.content;
    if (status == 0) scratch.failedLine = 0;
    // The directories stay with a file list that came out empty (108919).
    if (status != 0 && status != TERVAStatus::FILE_LIST_EMPTY)
        content.root = content.relative = content.full = Span();
    if (status != 0) content.files.clear();
    return status;
}

template <typename Lines, typename Sink>
long TERVASpatialAgentFileRecord::Reader::readLines(Lines& lines, Sink& sink,
                                                    unsigned long& layerNameLine) {
    const char* line = nullptr;
    size_t length = 0;
    lines.mark();
    LineSource::Result result = lines.next(line, length);
    // Nothing to read: a block without a File line (108913).
    if (result == LineSource::kEnd) return 0;

    do {
        if (result == LineSource::kFilled) return TERVAStatus::BLOCK_LINE_TOO_LONG;
        if (result == LineSource::kNul) return TERVAStatus::LINE_HOLDS_NUL;

        const TagLine tag = TagLine::parse(line, length, TagLine::kAfterBlanksAndColons);
        if (tag.kind == TagLine::kBlank) {
            // Ignored, and the resume position stays before it, so that the
            // next block reads it again.
            continue;
        }
        if (tag.kind == TagLine::kText) return TERVAStatus::BLOCK_LINE_WITHOUT_COLON;
        if (tag.kind == TagLine::kTag) {
            const LineRole role = roleOf(tag.name);
            if (role == LineRole::kLayerName) {
                if (layerNameLine != 0) {
                    lines.backToMark();
                    break;
                }
                layerNameLine = lines.lineNumber();
            }
            // Trimming takes the LF (and a CR before it) away with the other
            // whitespace.
            const char* begin = tag.value.data();
            const char* end = begin + tag.value.size();
            if (role == LineRole::kFile) {
                if (!tag.hasValue()) return TERVAStatus::FILE_LINE_WITHOUT_NAME;
                agentfile::trimRange(begin, end);
                sink.file(begin, end);
                ++sink.fileEntries;
            } else if (role == LineRole::kDirectory) {
                if (!tag.hasValue()) return TERVAStatus::DIRECTORY_LINE_WITHOUT_DIRECTORY;
                agentfile::trimRange(begin, end);
                sink.hasDirectory = begin != end;
                sink.directory(begin, end);
            } else {
                if (!tag.hasValue()) return TERVAStatus::BLOCK_TAG_WITHOUT_VALUE;
                const char* name = tag.name.data();
                const char* nameEnd = name + tag.name.size();
                agentfile::trimRange(name, nameEnd);
                agentfile::trimRange(begin, end);
                if (name == nameEnd || begin == end) return TERVAStatus::EMPTY_TAG;
                const std::string_view trimmedName(name, static_cast<size_t>(nameEnd - name));
                sink.pair(name, trimmedName.size(), begin, static_cast<size_t>(end - begin));
                // A name that trimming shortened may be "layername" only now.
                sink.named = sink.named || role == LineRole::kLayerName ||
                             (trimmedName.size() != tag.name.size() &&
                              agentfile::equalsIgnoringCase(trimmedName, agentfile::kLayerNameTag));
            }
        }
        lines.mark();
    } while ((result = lines.next(line, length)) != LineSource::kEnd);
    return 0;
}

namespace {

// A directory text is absolute when it names a drive or scheme (holds ":");
// on POSIX systems also when it begins at the file system's root.
bool isAbsolute(std::string_view directoryText) {
#if !defined(_WIN32)
    if (!directoryText.empty() && directoryText[0] == '/') return true;
#endif
    return directoryText.find(':') != std::string_view::npos;
}

}  // namespace

long TERVASpatialAgentFileRecord::Reader::resolveDirectory(Content& content, std::string_view text,
                                                           const char* rootDirectory) {
    if (text == agentfile::kRootDirText) {
        if (rootDirectory == nullptr) return TERVAStatus::ROOTDIR_WITHOUT_ROOT;
        content.root = content.full = content.text.add(rootDirectory);
        return 0;
    }
    if (text == agentfile::kNotApplicableText) {
        content.relative = content.full = content.text.add(text.data(), text.size());
        return 0;
    }
    if (rootDirectory != nullptr && !isAbsolute(text)) {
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

void TERVASpatialAgentFileRecord::Reader::expandWildcard(Scratch& scratch,
                                                         const char* fullDirectory,
                                                         const char* first) {
    Content& content = scratch.content;
    // Pattern: full directory, one backslash, the entry, and ".???" when
    // the entry names no extension. Built to whatever length it needs.
    std::string pattern = fullDirectory;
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
    if (found.empty()) return;  // nothing matches: no files, no wildcard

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
    scratch.wildcardUsed = true;
    scratch.wildcardPattern = std::move(pattern);
}

long TERVASpatialAgentFileRecord::Reader::buildFileList(Scratch& scratch,
                                                        const char* fullDirectory) {
    Content& content = scratch.content;
    const Span firstSpan = scratch.pending.front();
    // Valid until something is added to the content.
    const char* first = firstSpan.isNull() ? nullptr : content.text.at(firstSpan);

    if (hasWildcard(first, firstSpan.length)) {
        expandWildcard(scratch, fullDirectory, first);
        return 0;
    }

    const bool shorten = dropsDes(first, firstSpan.length);
    first = nullptr;  // the content may move from here on
    for (Span name : scratch.pending) {
        if (name.isNull()) {
            name = content.text.add("", 0);  // a File entry without text
        } else if (shorten) {
            name.length = withoutDes(content.text.at(name), name.length);
        }
        content.files.push_back(name);
    }
    if (content.files.empty()) return TERVAStatus::FILE_LIST_EMPTY;
    return 0;
}

char* TERVASpatialAgentFileRecord::Reader::layOut(const Views& views, char* out,
                                                  TERVASpatialAgentFileRecord& record,
                                                  const Directories* directories) {
    // Each string moves to `out`, which never passes the string's own
    // place: memmove.
    const auto place = [&out](const char* text, size_t length) {
        if (length > 0) std::memmove(out, text, length);
        out[length] = '\0';
        out += length + 1;
    };
    char* const text = out;
    for (const Views::Tag& tag : views.pairs) {
        // Names are short: lower-cased as they move, byte by byte (forwards,
        // so never over a byte still to be read).
        for (size_t i = 0; i < tag.nameLength; ++i) out[i] = agentfile::lowered(tag.name[i]);
        out[tag.nameLength] = '\0';
        out += tag.nameLength + 1;
        place(tag.value, tag.valueLength);
    }
    const Views::Entry& first = views.files.front();
    const bool shorten = dropsDes(first.text, first.length);
    for (const Views::Entry& entry : views.files) {
        if (entry.text == nullptr)
            place("", 0);  // a File entry without text
        else
            place(entry.text, shorten ? withoutDes(entry.text, entry.length) : entry.length);
    }
    record.adopt(text, views.pairs.size(), views.files.size(), directories);
    return out;
}

// The loader's directory entries by directory text: open addressing over
// a power-of-two table kept at most half full, the texts viewed where the
// entries keep them.
class TERVASpatialAgentFileRecord::Reader::DirectoryTable {
public:
    DirectoryTable() : slots_(64) {}

    // The slot of `text`: its entry, or null when it has none yet.
    const Directories** find(std::string_view text) {
        Slot& slot = slotOf(text);
        return &slot.entry;
    }
    // Keeps `entry` for `text`, which must have none; returns its slot.
    const Directories** insert(std::string_view text, const Directories* entry) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        Slot& slot = slotOf(text);
        slot.text = text;
        slot.entry = entry;
        ++used_;
        return &slot.entry;
    }

private:
    struct Slot {
        std::string_view text;
        const Directories* entry = nullptr;
    };

    static std::size_t hashOf(std::string_view text) {
        std::size_t hash = 14695981039346656037ull & ~std::size_t{0};  // FNV-1a
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }
    Slot& slotOf(std::string_view text) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hashOf(text) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.entry == nullptr || slot.text == text) return slot;
        }
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.entry != nullptr) slotOf(slot.text) = slot;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

namespace {

// True when the line of `length` bytes at `line` (its LF excluded) opens a
// record block: a "layername" tag line.
bool opensBlock(const char* line, size_t length) {
    const TagLine tag = TagLine::parse(line, length, TagLine::kAfterBlanksAndColons);
    return tag.kind == TagLine::kTag && tag.colonAfterName &&
           agentfile::equalsIgnoringCase(tag.name, agentfile::kLayerNameTag);
}

// Blocks that `size` bytes of lines hold at least, as a sample of their
// lines tells: all of them up to kExactBytes; beyond, a sixteenth of the
// bytes (at least kExactBytes) counted and the count scaled to the whole,
// with 1 % to spare. Only an estimate, of the room to make.
constexpr size_t kExactBytes = size_t{1} << 20;

unsigned int estimateBlocks(const char* bytes, size_t size) {
    const size_t sampled = size <= kExactBytes ? size : std::max(kExactBytes, size / 16);
    size_t count = 0;
    const char* p = bytes;
    const char* const end = bytes + size;
    const char* const stop = bytes + sampled;
    while (p < stop) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        const char* const lineEnd = lf != nullptr ? static_cast<const char*>(lf) : end;
        // Only a name's first bytes are needed to tell it.
        if (opensBlock(p, std::min<size_t>(static_cast<size_t>(lineEnd - p), 64))) ++count;
        p = lineEnd + 1;
    }
    if (sampled == size) return static_cast<unsigned int>(count);
    const double scaled = static_cast<double>(count) * static_cast<double>(size) /
                              static_cast<double>(p - bytes) * 1.01 +
                          1;
    return scaled < 1e9 ? static_cast<unsigned int>(scaled) : 1000000000u;
}

// Room for more records once `count` records took the `done` bytes of
// lines and `left` bytes remain: as many more as the remaining bytes
// promise at the same rate, with a little to spare, and at least an eighth
// more.
unsigned int grownRoom(unsigned int count, size_t done, size_t left) {
    const double rate = done > 0 ? static_cast<double>(count) / static_cast<double>(done) : 0;
    const double more = std::max(static_cast<double>(left) * rate * 1.05, count / 8.0) + 4;
    const double room = static_cast<double>(count) + more;
    return room < 4e9 ? static_cast<unsigned int>(room) : 4000000000u;
}

}  // namespace

long TERVASpatialAgentFileRecord::Reader::readRecords(
    agentfile::MemoryLineSource& lines, char* bytes, const char* rootDirectory,
    std::vector<std::unique_ptr<char[]>>& directories,
    TERVAArray<TERVASpatialAgentFileRecord>& records, unsigned long& failedLine) {
    Views views;
    Scratch scratch;
    // Records with the same directory text share one entry, found by that
    // text (kept in the entry's block).
    DirectoryTable entries;
    const auto directoriesOf = [&](std::string_view text, const Directories*& entry) {
        const Directories** slot = entries.find(text);
        if (*slot == nullptr) {
            scratch.content.clear();
            const long status = resolveDirectory(scratch.content, text, rootDirectory);
            if (status != 0) return status;
            const Directories* made = keepDirectories(scratch.content, text, directories);
            slot = entries.insert(text, made);
        }
        entry = *slot;
        return 0L;
    };
    // Room for the records a sample of the lines promises, all made at
    // once; the array's count is cut to the records read at the end.
    const size_t start = lines.offset();
    records.resize(estimateBlocks(bytes + start, lines.size() - start));
    unsigned int count = 0;
    // Every record's text is laid out at `laidOut`, which never passes the
    // start of the lines still to be read: a record needs no more bytes
    // than the lines it came from (a tag line gives up its colon and LF for
    // two NULs, a File line its "File:" for one), and the one byte of room
    // after the file's end takes the NUL of a last line without LF.
    size_t laidOut = lines.offset();
    while (!lines.atEnd()) {
        // Each block is read straight into its place in the array, which
        // grows should the estimate have been too low.
        if (count == records.getCount())
            records.resize(grownRoom(count, lines.offset() - start, lines.size() - lines.offset()));
        TERVASpatialAgentFileRecord& record = records[count++];
        long status = readTags(lines, views);
        const Directories* entry = nullptr;
        if (status == 0) status = directoriesOf(views.directoryText, entry);
        if (status == 0 && views.filesAfterPairs &&
            !hasWildcard(views.files.front().text, views.files.front().length)) {
            laidOut = static_cast<size_t>(layOut(views, bytes + laidOut, record, entry) - bytes);
            continue;
        }
        // A wildcard, or File lines before a pair: through a copy.
        if (status == 0) {
            views.copyTo(scratch);
            status = finish(scratch, buildFileList(scratch, entry->full));
        }
        if (status != 0) {
            failedLine = views.failedLine;
            // Nothing of a failed load is kept; assigning an empty array
            // releases the storage too.
            records = TERVAArray<TERVASpatialAgentFileRecord>();
            return status;
        }
        const Content& content = scratch.content;
        const size_t end = lines.atEnd() ? lines.offset() + 1 : lines.markOffset();
        const size_t size = content.textSize();
        if (scratch.wildcardUsed || laidOut + size > end) {
            // Names a directory search found have no place in the file.
            record.pack(content);
            record.setDirectoriesEntry(entry);
            if (scratch.wildcardUsed) record.addFlags(Flags::kWildcardUsed);
            if (!scratch.wildcardPattern.empty())
                record.details().wildcardPattern = scratch.wildcardPattern;
            continue;
        }
        content.writeText(bytes + laidOut);
        record.adopt(bytes + laidOut, content.pairCount, content.files.size(), entry);
        laidOut += size;
    }
    records.resize(count);
    return 0;
}

const TERVASpatialAgentFileRecord::Directories*
TERVASpatialAgentFileRecord::Reader::keepDirectories(const Content& content, std::string_view& text,
                                                     std::vector<std::unique_ptr<char[]>>& kept) {
    // One block: the entry, its strings, then the directory text they were
    // made of.
    const auto bytes = [](const Span& span) { return span.isNull() ? 0 : span.length + 1; };
    const size_t size = sizeof(Directories) + bytes(content.root) + bytes(content.relative) +
                        bytes(content.full) + text.size();
    std::unique_ptr<char[]> block(new char[size]);
    Directories* entry = new (block.get()) Directories;
    char* next = block.get() + sizeof(Directories);
    const auto place = [&next, &content](const Span& span) { return content.copyTo(span, next); };
    entry->root = place(content.root);
    entry->relative = place(content.relative);
    entry->full = place(content.full);
    if (!text.empty()) std::memcpy(next, text.data(), text.size());
    text = std::string_view(next, text.size());
    kept.push_back(std::move(block));
    return entry;
}

}  // namespace TERVAPP_3_12_0
