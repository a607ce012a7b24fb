#pragma once

// How a TERVASpatialAgentFileRecord keeps its contents, and the reader that
// fills it. Internal: not part of the library's exported surface.
//
// A record keeps its strings in one run of bytes, `text_`: the pairs as
// name, NUL, value, NUL for each pair in order, then the file names, each
// followed by a NUL; no table of pointers at all. The directories are one
// Directories entry (three strings) beside it. Where these bytes live:
//   - a record loaded by TERVASpatialAgentFileInterface points into the
//     loaded file's own bytes, which the interface owns: the loader lays
//     each record's strings out again at the start of the bytes its block
//     took (they never need more room than the lines they came from, NUL
//     for delimiter), and records with the same directory text share one
//     Directories entry of the interface;
//   - a record read from a caller's stream or copied owns one block, its
//     arena: the text, then its Directories entry and the directory strings
//     (with the relative directory inside the full one where it is its
//     tail, and a root directory equal to the full one stored once);
//   - what the operations set later gets blocks of its own: a Directories
//     block of setDir*, the names of setFileList, the strings of changed
//     pairs (Details).
// No pointer handed out ever moves: bytes once laid out are never written
// again, and a string that is replaced is released (when owned) or left
// where it is, never overwritten.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TERVAArray.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {

namespace agentfile {
class MemoryLineSource;
class StreamLineSource;
}  // namespace agentfile

// Bits of TERVASpatialAgentFileRecord::flags().
struct TERVASpatialAgentFileRecord::Flags {
    static constexpr unsigned int kOwnsText = 1;         // text_ is the arena: delete[]
    static constexpr unsigned int kOwnsDirectories = 2;  // the entry is a block of its own
    static constexpr unsigned int kWildcardUsed = 4;
    static constexpr unsigned int kAll = 7;
};

// The three directory strings (each may be null), as the directory states
// of the record's header give them. Aligned to 8 bytes on every platform,
// so that the record keeps its flags in the entry pointer's low bits.
struct alignas(8) TERVASpatialAgentFileRecord::Directories {
    const char* root = nullptr;
    const char* relative = nullptr;
    const char* full = nullptr;
};

inline const TERVASpatialAgentFileRecord::Directories*
TERVASpatialAgentFileRecord::directoriesEntry() const {
    static_assert(alignof(Directories) > Flags::kAll,
                  "the flags live in the low bits of a Directories pointer");
    return reinterpret_cast<const Directories*>(directoriesAndFlags_ &
                                                ~std::uintptr_t{Flags::kAll});
}

inline void TERVASpatialAgentFileRecord::setDirectoriesEntry(const Directories* entry) {
    directoriesAndFlags_ = reinterpret_cast<std::uintptr_t>(entry) | flags();
}

inline unsigned int TERVASpatialAgentFileRecord::flags() const {
    return static_cast<unsigned int>(directoriesAndFlags_ & Flags::kAll);
}

inline void TERVASpatialAgentFileRecord::addFlags(unsigned int flags) {
    directoriesAndFlags_ |= flags & Flags::kAll;
}

// A tag of a record whose tags have changed: each string in the record's
// text, or owned (delete[]).
struct TERVASpatialAgentFileRecord::Pair {
    char* name;
    char* value;
    bool ownsName;
    bool ownsValue;
};

// What a record makes only when it is needed: the pair array once the tags
// change, the file list's array once it is asked for or replaced, the
// wildcard pattern, and the tagInfo objects of getTags(). Made once per
// record (a const record may make it, by compare-and-swap) and kept until
// the record dies or takes other contents, so the file list's array stays
// at its address.
struct TERVASpatialAgentFileRecord::Details {
    Details() = default;
    Details(const Details&) = delete;
    Details& operator=(const Details&) = delete;
    ~Details();

    bool pairsChanged = false;
    std::vector<Pair> pairs;  // only when pairsChanged
    // The file names in order: those of the record's text until setFileList,
    // owned names from then on.
    TERVAArray<char*> files;
    bool filesOwned = false;
    std::string wildcardPattern;  // empty unless the list was expanded
    std::atomic<TERVAArray<TERVASpatialAgent::tagInfo*>*> tagView{nullptr};

    void clearPairs();
    void clearFiles();
    void dropTagView();
};

// A string of a Text: `length` bytes from `offset`, or the null string
// when `offset` is kNull.
struct TERVASpatialAgentFileRecord::Span {
    static constexpr std::size_t kNull = ~std::size_t{0};
    std::size_t offset = kNull;
    std::size_t length = 0;
    bool isNull() const { return offset == kNull; }
};

// Strings back to back, each followed by a NUL. Adding may move the text,
// unless room was made for it first (reserve).
struct TERVASpatialAgentFileRecord::Text {
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    std::unique_ptr<char[]> data;
    std::size_t size = 0;      // bytes in use
    std::size_t capacity = 0;  // bytes allocated

    void reserve(std::size_t more) {
        if (capacity - size < more) grow(more);
    }
    void grow(std::size_t more);
    Span add(const char* s, std::size_t length) {
        reserve(length + 1);
        const Span span{size, length};
        if (length > 0) std::memcpy(data.get() + size, s, length);
        data[size + length] = '\0';
        size += length + 1;
        return span;
    }
    Span add(const char* s);  // null gives the null span
    // `length` bytes at `s` without leading and trailing whitespace; the
    // null span when that leaves nothing (as trimCopy).
    Span addTrimmed(const char* s, std::size_t length) {
        const char* begin = s;
        const char* end = s + length;
        agentfile::trimRange(begin, end);
        if (begin == end) return Span();
        return add(begin, static_cast<std::size_t>(end - begin));
    }
    // a + one backslash + b.
    Span addJoined(const char* a, std::size_t aLength, const char* b, std::size_t bLength);
    char* at(const Span& span) { return data.get() + span.offset; }
    const char* at(const Span& span) const { return data.get() + span.offset; }
};

// A record's contents before they are laid out.
struct TERVASpatialAgentFileRecord::Content {
    Text pairText;  // the pairs as the record's text holds them: nothing else
    std::size_t pairCount = 0;
    Text text;                  // the directories and file names
    Span root, relative, full;  // in `text`
    std::vector<Span> files;    // in `text`

    void clear();
    // The bytes the record's text takes: the pairs, then the file names.
    std::size_t textSize() const;
    // Writes the record's text (textSize() bytes) to `out`.
    void writeText(char* out) const;
    // Copies the string `span` of `text` with its NUL to `next` and moves
    // `next` past it; returns where it went, or null for the null span.
    const char* copyTo(const Span& span, char*& next) const;
};

// The record reader: the lines of one block, handed to a sink, which keeps
// them in the form its caller lays out.
struct TERVASpatialAgentFileRecord::Reader {
    // What every sink keeps besides the tags: the checks at the block's end
    // need it.
    struct Tally {
        std::size_t fileEntries = 0;  // File entries read
        bool hasDirectory = false;    // false also when the last value was whitespace only
        bool named = false;           // a pair named "layername" was kept
        // Where a failed block is to blame: the failing line, or the block's
        // first "layername" line (its first line when it has none).
        unsigned long failedLine = 0;
    };

    // The sink of the record's stream constructor, kept by nothing else:
    // each tag copied into a Content as it is read (the line buffer is
    // reused for the next line).
    struct Scratch : Tally {
        Content content;            // pairs, directories and files so far
        std::vector<Span> pending;  // File entries (null: whitespace only)
        // The last directory line's trimmed value, outside the content: the
        // directories made of it go there.
        std::string directoryText;
        std::vector<Span> found;  // names a wildcard expansion reports
        bool wildcardUsed = false;
        std::string wildcardPattern;

        Scratch();
        void begin();
        // A pair, name and value trimmed and not empty.
        void pair(const char* name, std::size_t nameLength, const char* value,
                  std::size_t valueLength);
        // A File entry, trimmed; empty: whitespace only.
        void file(const char* begin, const char* end);
        // A directory line's trimmed value.
        void directory(const char* begin, const char* end);
    };
    // The scratch of one stream read, kept for the next one (see the .cpp).
    class ScratchLease;

    // The loader's sink: views of the loaded bytes, which stay where they
    // are until the block is laid out over them.
    struct Views : Tally {
        struct Tag {
            const char* name;
            std::size_t nameLength;
            const char* value;
            std::size_t valueLength;
        };
        struct Entry {
            const char* text;  // null: whitespace only
            std::size_t length;
        };
        std::vector<Tag> pairs;
        std::vector<Entry> files;
        std::string_view directoryText;
        // False once a pair line follows a File line: laying the pairs out
        // first could then overwrite a name not yet laid out.
        bool filesAfterPairs = true;

        Views();
        void begin();
        void pair(const char* name, std::size_t nameLength, const char* value,
                  std::size_t valueLength) {
            if (!files.empty()) filesAfterPairs = false;
            pairs.push_back({name, nameLength, value, valueLength});
        }
        void file(const char* begin, const char* end) {
            files.push_back(
                {begin == end ? nullptr : begin, static_cast<std::size_t>(end - begin)});
        }
        void directory(const char* begin, const char* end) {
            directoryText = std::string_view(begin, static_cast<std::size_t>(end - begin));
        }
        // Copies what the views hold into `scratch`, as Scratch would have
        // kept it.
        void copyTo(Scratch& scratch) const;
    };

    // Reads one block from the caller's stream into `scratch`. Returns the
    // block's status (the codes of the record's stream constructor). The
    // content holds what the record keeps: on a failure the pairs read so
    // far (and the directories on 108919).
    static long readBlock(agentfile::StreamLineSource& lines, const char* rootDirectory,
                          Scratch& scratch);

    // The loader of TERVASpatialAgentFileInterface: reads record blocks from
    // `lines` (the loaded file's `bytes`, standing where the header ended) to
    // the end and appends them to `records`, with room made first for as
    // many as a sample of the lines promises. Each record's text is laid
    // out in `bytes`, which must stay
    // where they are while the records live, and have one byte of room
    // after the file's last; the directories go to `directories`. Returns 0,
    // or the status of the first record that failed, with `records` emptied
    // and `failedLine` the line to blame.
    static long readRecords(agentfile::MemoryLineSource& lines, char* bytes,
                            const char* rootDirectory,
                            std::vector<std::unique_ptr<char[]>>& directories,
                            TERVAArray<TERVASpatialAgentFileRecord>& records,
                            unsigned long& failedLine);

private:
    class DirectoryTable;
    // A directories entry of the loader, made of the content's directories
    // and kept in `kept` with a copy of the directory text `text` they were
    // made of, which `text` then views.
    static const Directories* keepDirectories(const Content& content, std::string_view& text,
                                              std::vector<std::unique_ptr<char[]>>& kept);
    // The lines of the block, into the sink: 0 when the block ended (at the
    // next "layername" line or at the end), else the failure of a line.
    // `layerNameLine` is the number of the block's first "layername" line
    // (0: none yet).
    // Lines is a StreamLineSource or a MemoryLineSource.
    template <typename Lines, typename Sink>
    static long readLines(Lines& lines, Sink& sink, unsigned long& layerNameLine);
    // The directories of the directory text `text` into `content`.
    static long resolveDirectory(Content& content, std::string_view text,
                                 const char* rootDirectory);
    // The first half of readBlock: the lines, and the checks at the block's
    // end; the second: what a failed block keeps.
    template <typename Lines, typename Sink>
    static long readTags(Lines& lines, Sink& sink);
    static long finish(Scratch& scratch, long status);
    // The file list from the pending File entries, with `fullDirectory` for
    // a wildcard's search.
    static long buildFileList(Scratch& scratch, const char* fullDirectory);
    // The file list from the directory search for the wildcard File entry
    // `first` (in the scratch's content, which may move meanwhile: `first`
    // is read before anything is added).
    static void expandWildcard(Scratch& scratch, const char* fullDirectory, const char* first);
    // Lays the block of `views` out at `out` (at most the bytes its lines
    // took), its File entries an explicit list (no wildcard); returns the
    // end of what it wrote.
    static char* layOut(const Views& views, char* out, TERVASpatialAgentFileRecord& record,
                        const Directories* directories);
};

}  // namespace TERVAPP_3_12_0
