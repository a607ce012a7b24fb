// The record reader: one record block of an agent file into a
// TERVASpatialAgentFileRecord, with directory resolution and the expansion
// of wildcard File entries; and the loader's loop over a whole file's
// blocks, which lays each record out in the file's own bytes.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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

TERVASpatialAgentFileRecord::Reader::Scratch::Scratch() {
    content.pairText.reserve(1024);
    content.text.reserve(4096);
    content.files.reserve(16);
    pending.reserve(16);
}

void TERVASpatialAgentFileRecord::Reader::Scratch::begin() {
    content.clear();
    pending.clear();
    hasDirectory = false;
    named = false;
    wildcardUsed = false;
    wildcardPattern.clear();
    failedLine = 0;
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

    Reader::Scratch scratch;
    agentfile::StreamLineSource lines(file, bufferSize);
    const long status = Reader::readBlock(lines, rootDirectory, scratch);
    pack(scratch.content);
    if (scratch.wildcardUsed) flags_ |= Flags::kWildcardUsed;
    if (!scratch.wildcardPattern.empty()) details().wildcardPattern = scratch.wildcardPattern;
    return status;
}

namespace {

// What one line of a block is to the block.
enum class LineRole { kFile, kDirectory, kPair };

inline LineRole roleOf(std::string_view name) {
    if (agentfile::equalsIgnoringCase(name, agentfile::kFileTag)) return LineRole::kFile;
    if (agentfile::equalsIgnoringCase(name, agentfile::kDirectoryTag)) return LineRole::kDirectory;
    return LineRole::kPair;
}

}  // namespace

long TERVASpatialAgentFileRecord::Reader::readBlock(LineSource& lines, const char* rootDirectory,
                                                    Scratch& scratch) {
    long status = readTags(lines, scratch);
    if (status == 0) status = resolveDirectory(scratch, rootDirectory);
    if (status == 0) status = buildFileList(scratch, scratch.content.text.at(scratch.content.full));
    return finish(scratch, status);
}

template <typename Lines>
long TERVASpatialAgentFileRecord::Reader::readTags(Lines& lines, Scratch& scratch) {
    scratch.begin();
    unsigned long layerNameLine = 0;
    const unsigned long firstLine = lines.lineNumber() + 1;
    long status = readLines(lines, scratch, layerNameLine);
    if (status != 0) {
        scratch.failedLine = lines.lineNumber();
        return status;
    }
    // A block that is incomplete is blamed on its LayerName line.
    scratch.failedLine = layerNameLine != 0 ? layerNameLine : firstLine;
    if (scratch.pending.empty()) return TERVAStatus::BLOCK_WITHOUT_FILE_LINE;
    if (!scratch.hasDirectory) return TERVAStatus::BLOCK_WITHOUT_DIRECTORY_LINE;
    if (!scratch.named) return TERVAStatus::BLOCK_WITHOUT_LAYER_NAME;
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

template <typename Lines>
long TERVASpatialAgentFileRecord::Reader::readLines(Lines& lines, Scratch& scratch,
                                                    unsigned long& layerNameLine) {
    Content& content = scratch.content;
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
            if (agentfile::equalsIgnoringCase(tag.name, agentfile::kLayerNameTag)) {
                if (layerNameLine != 0) {
                    lines.backToMark();
                    break;
                }
                layerNameLine = lines.lineNumber();
            }
            // Trimming takes the LF (and a CR before it) away with the other
            // whitespace.
            const LineRole role = roleOf(tag.name);
            if (role == LineRole::kFile) {
                if (!tag.hasValue()) return TERVAStatus::FILE_LINE_WITHOUT_NAME;
                scratch.pending.push_back(
                    content.text.addTrimmed(tag.value.data(), tag.value.size()));
            } else if (role == LineRole::kDirectory) {
                if (!tag.hasValue()) return TERVAStatus::DIRECTORY_LINE_WITHOUT_DIRECTORY;
                const char* begin = tag.value.data();
                const char* stop = begin + tag.value.size();
                agentfile::trimRange(begin, stop);
                scratch.hasDirectory = begin != stop;
                scratch.directoryText.assign(begin, static_cast<size_t>(stop - begin));
            } else {
                if (!tag.hasValue()) return TERVAStatus::BLOCK_TAG_WITHOUT_VALUE;
                // The pair text holds the pairs and nothing else: a pair
                // refused takes its name back out.
                Text& pairs = content.pairText;
                const size_t before = pairs.size;
                const Span name = pairs.addTrimmed(tag.name.data(), tag.name.size());
                const Span value =
                    name.isNull() ? Span() : pairs.addTrimmed(tag.value.data(), tag.value.size());
                if (value.isNull()) {
                    pairs.size = before;
                    return TERVAStatus::EMPTY_TAG;
                }
                char* const lowered = pairs.at(name);
                agentfile::lowerInPlace(lowered, name.length);
                ++content.pairCount;
                scratch.named = scratch.named ||
                                std::string_view(lowered, name.length) == agentfile::kLayerNameTag;
            }
        }
        lines.mark();
    } while ((result = lines.next(line, length)) != LineSource::kEnd);
    return 0;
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

long TERVASpatialAgentFileRecord::Reader::resolveDirectory(Scratch& scratch,
                                                           const char* rootDirectory) {
    Content& content = scratch.content;
    const std::string& text = scratch.directoryText;
    if (text == agentfile::kRootDirText) {
        if (rootDirectory == nullptr) return TERVAStatus::ROOTDIR_WITHOUT_ROOT;
        content.root = content.full = content.text.add(rootDirectory);
        return 0;
    }
    if (text == agentfile::kNotApplicableText) {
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

    if (hasWildcard(first)) {
        expandWildcard(scratch, fullDirectory, first);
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
    if (content.files.empty()) return TERVAStatus::FILE_LIST_EMPTY;
    return 0;
}

long TERVASpatialAgentFileRecord::Reader::readRecords(
    agentfile::MemoryLineSource& lines, char* bytes, const char* rootDirectory,
    unsigned int expectedCount, std::vector<std::unique_ptr<char[]>>& directories,
    TERVAArray<TERVASpatialAgentFileRecord>& records, unsigned long& failedLine) {
    Scratch scratch;
    // Records with the same directory text share one entry.
    std::unordered_map<std::string, const Directories*> entries;
    // Room for the records the first pass counted, all made at once; the
    // array's count is cut to the records read at the end.
    records.resize(expectedCount);
    unsigned int count = 0;
    // Every record's text is laid out at `laidOut`, which never passes the
    // start of the lines still to be read: a record needs no more bytes
    // than the lines it came from (a tag line gives up its colon and LF for
    // two NULs, a File line its "File:" for one), and the one byte of room
    // after the file's end takes the NUL of a last line without LF.
    size_t laidOut = lines.offset();
    while (!lines.atEnd()) {
        // Each block is read straight into its place in the array, which
        // grows geometrically should the count have been too low.
        if (count == records.getCount()) records.resize(count < 4 ? 4 : count * 2);
        TERVASpatialAgentFileRecord& record = records[count++];
        // The directories: those of an earlier record with the same
        // directory text, or resolved and kept for the next.
        long status = readTags(lines, scratch);
        const Directories* entry = nullptr;
        if (status == 0) {
            const auto found = entries.find(scratch.directoryText);
            if (found != entries.end()) {
                entry = found->second;
                status = buildFileList(scratch, entry->full);
            } else {
                status = resolveDirectory(scratch, rootDirectory);
                if (status == 0) {
                    entry = keepDirectories(scratch.content, directories);
                    entries.emplace(scratch.directoryText, entry);
                    status = buildFileList(scratch, entry->full);
                }
            }
        }
        status = finish(scratch, status);
        if (status != 0) {
            failedLine = scratch.failedLine;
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
            record.directories_ = entry;
            if (scratch.wildcardUsed) record.flags_ |= Flags::kWildcardUsed;
            if (!scratch.wildcardPattern.empty())
                record.details().wildcardPattern = scratch.wildcardPattern;
            continue;
        }
        content.writeText(bytes + laidOut);
        record.adopt(bytes + laidOut, content, entry);
        laidOut += size;
    }
    records.resize(count);
    return 0;
}

const TERVASpatialAgentFileRecord::Directories*
TERVASpatialAgentFileRecord::Reader::keepDirectories(const Content& content,
                                                     std::vector<std::unique_ptr<char[]>>& kept) {
    // One block: the entry, then its strings.
    const auto bytes = [](const Span& span) { return span.isNull() ? 0 : span.length + 1; };
    const size_t size =
        sizeof(Directories) + bytes(content.root) + bytes(content.relative) + bytes(content.full);
    std::unique_ptr<char[]> block(new char[size]);
    Directories* entry = new (block.get()) Directories;
    char* next = block.get() + sizeof(Directories);
    const auto place = [&next, &content](const Span& span) { return content.copyTo(span, next); };
    entry->root = place(content.root);
    entry->relative = place(content.relative);
    entry->full = place(content.full);
    kept.push_back(std::move(block));
    return entry;
}

}  // namespace TERVAPP_3_12_0
