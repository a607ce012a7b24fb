#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TERVAArray.h"
#include "TERVAColour.h"
#include "TERVALayerExport.h"
#include "TERVAObject.h"
#include "TERVAPen.h"
#include "TERVASpatialAgent.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

// One record block of an agent file: one layer with its name, its free-form
// tags, the directory that holds its data and the list of its data files.
//
// Tags. The layer name is an ordinary pair named "layername". Tag names are
// stored lower-cased (A to Z only) and trimmed; values are trimmed and keep
// their case. Names may repeat; every look-up uses the first pair whose name
// matches byte for byte. The name "directory" is reserved: the tag operations
// refuse it and getTag("directory") answers with the full directory. The
// reserved-name test looks at the lower-cased name as given, before trimming.
//
// Directories. Three owned strings (each may be null) in one of five states;
// the state decides the directory line that write emits:
//   root   relative  full                 made by                  line written
//   null   null      D                    setDirAbsolute(D); the   "\tdirectory:D"
//                                         reader (absolute, or no
//                                         root directory)
//   R      null      R                    setDirRelative(R, null); "\tdirectory:ROOTDIR"
//                                         the reader ("ROOTDIR")
//   R      D         R + "\" + D          setDirRelative(R, D);    "\tdirectory:D"
//                                         the reader (relative)
//   null   "N/A"     "N/A"                the reader ("N/A")       "\tdirectory:N/A"
//   null   null      null                 default construction     none (write: 108872)
// Directories are joined with one backslash, on every platform, exactly as
// the agent file format writes them; the wildcard expansion's directory
// search on POSIX systems reads a backslash as a directory separator.
//
// Files. An ordered list of owned byte strings, never holding a null pointer
// (a name may be empty). The wildcard flag tells whether the reader filled
// the list by expanding a wildcard File entry.
//
// Ownership. The record keeps copies of every string it is given. Every
// string it hands out (tag values, directories, the file list and its names)
// stays owned by the record and is valid until that field changes, the
// record is assigned to or moved from, or it is destroyed. The records of a
// TERVASpatialAgentFileInterface that loaded them keep their strings in the
// interface's copy of the file and live no longer than it; a record copied
// out of it owns its copy.
//
// Copying is deep. Records are held by value in TERVAArray, which relocates
// its elements by move assignment; moving is cheap, never throws and carries
// everything over, the status included.
//
// Not thread-safe; a record may be read from several threads when nobody
// changes it. The static value codecs keep no state and may run on several
// threads at once.
class TERVALAYER_EXPORT TERVASpatialAgentFileRecord : public TERVAObject {
public:
    // ---- Construction, copying, destruction --------------------------------

    // Status 0, no tags, no files, all three directories null, wildcard
    // flag false.
    TERVASpatialAgentFileRecord();

    // Reads one record block from the current position of `file`.
    // `rootDirectory` is the directory that relative directories are joined
    // to; an empty string means there is none. `bufferSize` is the line
    // buffer size: the length of the file's longest line plus 3. The result
    // is the record's status; the caller owns `file` and must check the
    // status before using the record.
    //
    // Lines are read one at a time, as fgets reads them, into a buffer of
    // `bufferSize` bytes; a line may be at most bufferSize - 2 bytes long,
    // its LF included. A line holding a NUL byte is not text (108936). A CR before the LF is
    // dropped wherever a value is taken.
    //
    // Grammar. A line whose first byte is "#" is a comment, one whose first
    // byte is LF is empty; both are ignored. A line without ":" must be
    // whitespace only and is ignored. Every other line is a tag line: the
    // name starts at its first non-whitespace byte (colons right there are
    // skipped) and runs to the next ":"; it is lower-cased but not trimmed
    // before it is compared, so "LayerName :x" is an ordinary tag. The value
    // is the rest of the line, further colons included.
    //   "layername"  the first one opens the block and is stored as a pair;
    //                the second one ends it before that line;
    //   "file"       a pending file name: the trimmed value;
    //   "directory"  the directory text: the trimmed value of the last one;
    //   anything else, "layername" included: a pair (name and value trimmed).
    // Lines before the first "layername" line belong to the block too.
    //
    // Directory. "ROOTDIR" (exact case) is the root directory; "N/A" is
    // kept as relative and full directory "N/A"; with a root directory, a
    // text holding ":" is absolute (as is, on POSIX systems, a text that
    // begins with "/") and any other is relative to the root (full = root +
    // "\" + text); without a root directory the text is the full directory.
    //
    // Files. The first pending name decides: when it holds "*" or "?", it is
    // expanded (below) and the other File entries are dropped; otherwise the
    // pending names are the file list, in order, and when the first name's
    // extension (from its last ".") is exactly ".des", every name loses its
    // last four bytes.
    //
    // Wildcard expansion. The pattern is the full directory, one backslash
    // and the first name, with ".???" appended when the name holds no ".";
    // it is built whatever its length. Every entry the directory search
    // reports (files and directories alike; never "." or "..") is cut
    // before its first "." ("Zürich.des" gives "Zürich", ".hidden.des" the
    // empty name) and the distinct results, ascending by UTF-16 code unit
    // (capitals first), are the file list; the wildcard flag is set. Names
    // pass through Unicode text; on POSIX systems a name that is not valid
    // UTF-8 comes back byte for byte (see TERVAUString).
    //
    // Choices for inputs without a natural meaning:
    //   - A whitespace-only File value is a name without text: as the first
    //     entry it has no extension and no wildcard; in the file list it is
    //     the empty string.
    //   - ".des" shortening of a name shorter than four bytes gives the
    //     empty string. Whitespace that the cut leaves at a name's end is
    //     dropped too ("a .des" gives "a"), since no value read from the
    //     file can end in whitespace: the name survives a write and re-read.
    //   - A wildcard that matches nothing (or whose directory cannot be
    //     searched) ends the block with status 0, an empty file list and the
    //     wildcard flag false; such a record cannot be written (108871).
    //     As a non-expanded list always holds at least one name, the 108919
    //     check never fires then; it guards the file list's invariant.
    //   - A null `file` reads nothing (108913). With a `bufferSize` below 2
    //     no line fits: 108913 on an empty stream, else 108908 with the
    //     stream unmoved.
    //   - A tag line without any name (only whitespace and colons, and no
    //     LF) or whose name is not followed by ":" has no value: 108912.
    //
    // Result (the record's status):
    //   0       success: tags in file order, resolved directories, file list;
    //   108907  the end-of-file indicator was already set: nothing read;
    //   108908  a line fills the buffer (bufferSize - 1 bytes or more);
    //   108909  a line without ":" that is neither a comment nor empty holds
    //           a byte that is not whitespace (e.g. "  # note");
    //   108910  a "file" line with nothing after its colon but the LF;
    //   108911  the same for a "directory" line;
    //   108912  the same for any other tag line ("layername" included);
    //   100001  an ordinary tag's name or value is whitespace only;
    //   108913  nothing could be read, or the block has no File line;
    //   108914  no directory line, or the last one's value is whitespace
    //           only;
    //   108915  no "layername" pair;
    //   108916  "ROOTDIR" without a root directory;
    //   108919  the file list is empty after it was built;
    //   108936  a line holds a NUL byte (the stream stands after it).
    // On a failure the record keeps the pairs read so far and has no
    // directories and no files (on 108919 it keeps the directories).
    //
    // The stream: after a block that ended at the end of the stream, it is
    // at its end with the end-of-file indicator set. After a block that
    // ended at the next "layername" line, it is put back (fsetpos, which
    // clears the end-of-file indicator) to the start of that line, or of the
    // whitespace-only lines without ":" right before it. After a failure
    // inside a line, it stands just after that line (for 108908, after the
    // part that filled the buffer). It is never closed.
    TERVASpatialAgentFileRecord(FILE* const file, const TERVAUString& rootDirectory,
                                unsigned int bufferSize);

    // Deep copy of tags, directories, file names and the wildcard flag. The
    // copy's status is 0; the status of `other` is not copied.
    TERVASpatialAgentFileRecord(const TERVASpatialAgentFileRecord& other);

    // Deep copy of `other`'s contents; this record keeps its own status.
    // Assigning a record to itself does nothing.
    TERVASpatialAgentFileRecord& operator=(const TERVASpatialAgentFileRecord& other);

    // Takes over `other`'s contents and status without copying anything;
    // `other` is left as a default record (status 0).
    TERVASpatialAgentFileRecord(TERVASpatialAgentFileRecord&& other) noexcept;

    // Takes over `other`'s contents without copying anything; this record
    // keeps its own status, as with copy assignment. `other` is left as a
    // default record (status 0).
    TERVASpatialAgentFileRecord& operator=(TERVASpatialAgentFileRecord&& other) noexcept;

    // Exchanges the two records' contents and statuses (nothing is copied).
    // TERVAArray relocates records with it, so a record keeps its status
    // wherever the array moves it.
    friend void swap(TERVASpatialAgentFileRecord& a, TERVASpatialAgentFileRecord& b) noexcept {
        a.swapContents(b);
        const long status = a.getStatus();
        a.setStatus(b.getStatus());
        b.setStatus(status);
    }

    // Deletes every pair, every file name and the three directories.
    ~TERVASpatialAgentFileRecord() override;

    // Arrays of records (the storage of TERVAArray<TERVASpatialAgentFileRecord>,
    // as an interface holds a loaded file's records in) come from the
    // library's allocator for blocks that are filled whole at once; they
    // behave as the global forms do (std::bad_alloc when there is no memory).
    static void* operator new[](std::size_t size);
    static void operator delete[](void* block) noexcept;

    // ---- Tags --------------------------------------------------------------
    // Names must be non-null NUL-terminated strings (a null name is refused
    // like an empty one: 100001 / null / 0).

    // Appends the pair (lower-cased `tagName`, `tagValue`), both trimmed, at
    // the end, without looking for an existing pair of that name ("layername"
    // is accepted like any other name). Returns 0; 108870 when the
    // lower-cased name is "directory"; 100001 when the name or the value is
    // null, empty or whitespace only. On failure nothing changes.
    long appendTag(const char* tagName, const char* tagValue);

    // The value of the first pair named `tagName` (lower-cased, not
    // trimmed), or null. For "directory" (in any letter case) the full
    // directory, which may be null.
    const char* getTag(const char* tagName) const;

    // Gives the first pair named `tagName` the new value (its result is
    // returned: 0, or 100001 with the pair unchanged), or appends the pair
    // when there is none (appendTag's result). Returns 108878 for
    // "directory" and changes nothing.
    long changeTag(const char* tagName, const char* tagValue);

    // Deletes the first pair named `tagName`; later pairs move down one
    // place. Returns 0 whether or not a pair was found; 108887 for
    // "directory" (nothing changes).
    long removeTag(const char* tagName);

    // A new array with a new heap copy of each pair's name, in list order
    // ("layername" included when present; "directory" never, as it is no
    // pair). The caller owns the array and every string in it and releases
    // each string with delete[]; the record is not affected by that.
    TERVAArray<char*> getRecordTags() const;

    // The pairs themselves, in list order, names and values together (so
    // that repeated names can be told apart). The record owns them; the
    // array and the pairs stay valid until the tags change or the record
    // dies. (They are copies made from the record's own storage the first
    // time they are asked for after a change: a record that is never asked
    // keeps none. Safe to call from several threads that only read.)
    const TERVAArray<TERVASpatialAgent::tagInfo*>& getTags() const;

    // Calls visit(context, name, value) for each pair in list order, the
    // pairs getTags() holds, until it returns false. Unlike getTags() it
    // makes nothing: reading the pairs of many records this way costs no
    // memory. The strings are valid while the tags do not change.
    using TagVisitor = bool (*)(void* context, const char* name, const char* value);
    void visitTags(TagVisitor visit, void* context) const;

    // ---- Directories -------------------------------------------------------

    // The stored strings, or null (see the table of states above).
    const char* getRootDirectory() const;
    const char* getRelativeDir() const;
    const char* getFullDir() const;

    // Root and relative directory become null and the full directory a copy
    // of `directory`. Returns 0; a null `directory` is refused with 108872
    // and nothing changes.
    long setDirAbsolute(const char* directory);

    // The root directory becomes a copy of `rootDirectory`. With a
    // `relativeDirectory`, the relative directory becomes a copy of it and
    // the full directory root + one backslash + relative, joined with no
    // other change (a root that already ends in a backslash gets a second
    // one). Without one (null), the relative directory is null and the full
    // directory a copy of the root. Returns 0; a null `rootDirectory` is
    // refused with 108872 and nothing changes.
    long setDirRelative(const char* rootDirectory, const char* relativeDirectory);

    // ---- Files -------------------------------------------------------------

    // Sets `status` to 0 and returns the file list. The record owns the
    // array and its strings; the reference is valid while the record lives,
    // its contents until the list is replaced.
    const TERVAArray<char*>& getFileList(long& status) const;

    // Replaces the file list by copies of `fileNames`, in order. Nothing
    // changes when `fileNames` is empty or holds a null pointer (a file list
    // never holds one). The caller keeps `fileNames` and its strings. The
    // wildcard flag is not touched; the wildcard pattern is dropped.
    void setFileList(TERVAArray<char*>& fileNames);

    // Calls visit(context, name) for each name of the file list in order,
    // until it returns false. Unlike getFileList() it makes nothing. The
    // strings are valid while the file list does not change.
    using FileVisitor = bool (*)(void* context, const char* name);
    void visitFiles(FileVisitor visit, void* context) const;

    // A string of the record and its length: the bytes before its NUL.
    struct MeasuredString {
        const char* text;
        std::size_t length;
    };
    // One walk over the pairs, then the file names, with each string's
    // length, for callers that show every string of many records: calls
    // visitPair(context, name, value) for each pair in list order (the
    // pairs visitTags visits), then visitFile(context, name) for each name
    // of the file list in order (those visitFiles visits), until a visitor
    // returns false. A null visitPair skips the pairs, a null visitFile the
    // files. Makes nothing; the strings stay valid as those of visitTags and
    // visitFiles do.
    using MeasuredPairVisitor = bool (*)(void* context, MeasuredString name,
                                         MeasuredString value);
    using MeasuredFileVisitor = bool (*)(void* context, MeasuredString name);
    void visitMeasured(MeasuredPairVisitor visitPair, MeasuredFileVisitor visitFile,
                       void* context) const;

    // True when the reader filled the file list by expanding a wildcard.
    bool wasWcUsed() const;

    // The number of names in the file list (getFileList().getCount(),
    // without making the list's array).
    unsigned int getFileCount() const;

    // The search pattern the reader expanded into the file list: the full
    // directory, one backslash and the wildcard File entry (with ".???"
    // when the entry names no extension), exactly as it was searched. Null
    // when the list was not expanded from a wildcard, or has been replaced
    // since (setFileList). Valid until the file list changes.
    const char* getWildcardPattern() const;

    // The paths of the files on disk that the record names, with the
    // platform's directory separator (the backslashes that join the
    // record's directories become "/" on POSIX systems), for a plug-in to
    // open:
    //   - expanded from a wildcard: the directory is searched again with
    //     the same pattern, and every entry it reports, with its whole name
    //     ("NY8_utm18.shp", where the file list holds "NY8_utm18"), is
    //     joined to the pattern's directory; ascending by bytes, so the
    //     answer is the same on every call while the directory stays as it
    //     is. An entry that appeared or went since loading is seen as it is
    //     now; a directory that can no longer be searched gives no path;
    //   - otherwise: each name of the file list, in order, joined to the
    //     full directory; with directory "N/A", or a full directory that is
    //     null, the names as they stand.
    // The file list itself is not touched. Nothing is cached: each call of
    // a wildcard record reads the directory.
    std::vector<std::string> getFilePaths() const;

    // ---- Writing and ordering ----------------------------------------------

    // Appends this record's block at the current position of `file` (an
    // open, non-null stream), each line ended by LF:
    //   "LayerName:<layername value>"
    //   "\t<name>:<value>"           for each other pair, in order (a pair
    //                                 named "layername" is never repeated)
    //   the directory line            (see the table of states above)
    //   "\t\tFile:<name>"            for each file name, in order
    //   ""                            an empty line closing the block.
    // Checks, in this order, before writing anything: no "layername" pair:
    // 108879; empty file list: 108871; full directory null: 108872; a text
    // that the block cannot carry so that it reads back the same: 108932
    // (a line feed in a tag, the directory or a file name, or whitespace at
    // either end of the directory line's text or of a non-empty file name,
    // which reading would trim away — a directory entry named " a.des" that
    // a wildcard expanded, for instance). Returns 0 otherwise. The results of the writes themselves
    // are not checked; check the stream (ferror) when that matters. An empty file name is written
    // as "\t\tFile: " (one blank after the colon), which reads back as an empty name; "\t\tFile:"
    // alone would be refused. A pair named "file" or "directory" (the reader makes one of "File
    // :x") is written with a blank before its colon, "\tfile :x", so that it reads back as the same
    // pair and not as a File or directory line.
    long write(FILE* file);

    // Puts `records` into the order of `layerNames`: for each position i,
    // the first record of the original array whose layer name equals
    // layerNames[i] byte for byte is assigned to records[i] (each element
    // keeps its own status); when none matches, records[i] keeps its
    // content. The result is a permutation exactly when `layerNames` holds
    // each record's layer name once; a repeated name gives two copies of one
    // record. A null name matches nothing, and a record without a
    // "layername" pair is never matched. Returns 0, or 108889 with `records`
    // unchanged when the counts differ. Linear in the number of records.
    static long reorderRecords(const TERVAArray<const char*>& layerNames,
                               TERVAArray<TERVASpatialAgentFileRecord>& records);

    // ---- Scale limits: the min/max token -----------------------------------
    // "(min,max)" with unsigned 32-bit limits, such as "(500,800)"; "-1"
    // stands for no limit.

    // Parses a min/max token. The first field is the text after any leading
    // "(" and "," up to the next "(" or ","; exactly "-1" gives min 0. The
    // second field follows the delimiter that ended the first, after any
    // leading "," and ")", up to the next "," or ")"; exactly "-1" gives max
    // 4294967295. Any other field is read like C atoi (leading whitespace,
    // optional sign, digits up to the first non-digit, 0 without digits);
    // its decimal value is stored modulo 2^32, so a negative value wraps
    // ("-1" with a blank before it gives 4294967295) and an over-long number
    // never overflows. Text after the second field is ignored. Returns:
    //   0       both stored;
    //   108876  no first field (an empty text, or only "(" and ","), or a
    //           token longer than 79 characters, or a null token: min and
    //           max untouched;
    //   108877  no second field: min stored, max untouched.
    // The caller's text is never modified.
    static long parseMinMaxToken(const char* token, unsigned int& min, unsigned int& max);

    // "(min,max)" in unsigned decimals, or "(min,-1)" when max is 4294967295
    // (min is never written as -1). Sets `status` to 0. The new text belongs
    // to the caller, who releases it with delete[].
    static char* minMaxToString(unsigned int min, unsigned int max, long& status);

    // ---- Style names -------------------------------------------------------
    // Text to style: the text is compared with the style names without
    // regard to the case of A to Z, whole and unchanged otherwise (no
    // trimming). An unrecognised (or null) text gives the style's default
    // value and a status; a recognised one status 0.
    // Style to text: a pointer to the exported constant of that value (static
    // storage, never released). A value outside the style's range gives the
    // default's constant and a status.
    //   style  default               unknown text  unknown value
    //   line   NONELINE, "none"        108895        108896
    //   cap    CAPBUTT, "capbutt"      108897        108898
    //   join   JOINBEVEL, "joinbevel"  108899        108900
    //   fill   NONEFILL, "none"        108901        108902
    // Note that the join style's default is not its value 0 (round).

    static TERVAPen::LineStyle StringToLineStyle(const char* text, long& status);
    static const char* LineStyleToString(TERVAPen::LineStyle style, long& status);
    static TERVAPen::CapStyle StringToCapStyle(const char* text, long& status);
    static const char* CapStyleToString(TERVAPen::CapStyle style, long& status);
    static TERVAPen::JoinStyle StringToJoinStyle(const char* text, long& status);
    static const char* JoinStyleToString(TERVAPen::JoinStyle style, long& status);
    static TERVABrush::FillStyle StringToFillStyle(const char* text, long& status);
    static const char* FillStyleToString(TERVABrush::FillStyle style, long& status);

    // ---- Colours -------------------------------------------------------------
    // Reads a colour token "(r,g,b)" or "(r,g,b,a)", written as an image
    // record's see-through colour is, into `colour`: r, g and b integers 0
    // to 255, a a fraction 0 to 1 or a value above 1 up to 255 that is
    // scaled by 1/255 (alpha 1 without it). Returns 0, or one of the colour
    // codes 108923 to 108931 (108924 for a null text); `colour` changes
    // only on success.
    static long StringToColour(const char* text, TERVARGBColour& colour);

    // Line styles, values 0 to 3.
    static const char TERVA_NONELINESTYLE[];   // "none"
    static const char TERVA_SOLIDLINESTYLE[];  // "solid"
    static const char TERVA_DASHLINESTYLE[];   // "dash"
    static const char TERVA_DOTLINESTYLE[];    // "dot"
    // Cap styles, values 0 to 2.
    static const char TERVA_CAPBUTTCAPSTYLE[];       // "capbutt"
    static const char TERVA_CAPPROJECTEDCAPSTYLE[];  // "capprojected"
    static const char TERVA_CAPROUNDCAPSTYLE[];      // "capround"
    // Join styles, values 0 to 2 (the miter text is spelled "joinmitter").
    static const char TERVA_JOINROUNDJOINSTYLE[];  // "joinround"
    static const char TERVA_JOINBEVELJOINSTYLE[];  // "joinbevel"
    static const char TERVA_JOINMITERJOINSTYLE[];  // "joinmitter"
    // Fill styles, values 0 to 8.
    static const char TERVA_NONEFILLSTYLE[];        // "none"
    static const char TERVA_SOLIDFILLSTYLE[];       // "solid"
    static const char TERVA_BDIAGONALFILLSTYLE[];   // "backward diagonal lines"
    static const char TERVA_HCROSSFILLSTYLE[];      // "crossed pattern"
    static const char TERVA_DCROSSFILLSTYLE[];      // "diagonal crossed pattern"
    static const char TERVA_FDIAGONALFILLSTYLE[];   // "forward diagonal lines"
    static const char TERVA_HORIZONTALFILLSTYLE[];  // "horizontal lines"
    static const char TERVA_VERTICALFILLSTYLE[];    // "vertical lines"
    static const char TERVA_PIXMAPFILLSTYLE[];      // "pixmap"

private:
    friend class TERVASpatialAgentFileInterface;  // loads records in place

    // The storage and the reader, defined in the library's internals
    // (agentfile/TERVARecordStorage.h).
    struct Flags;
    struct Directories;
    struct Pair;
    struct Details;
    struct Span;
    struct Text;
    struct Content;
    struct Reader;

    long init(FILE* const file, const char* const rootDirectory, unsigned int bufferSize);

    // Lays `content` out in a new arena and points the fields into it. Only
    // for a record that holds nothing.
    void pack(const Content& content);
    // Points the record at a text laid out elsewhere (not owned) that holds
    // `pairCount` pairs and then `fileCount` file names, with its
    // directories. Only the loader adopts texts, made of a file's lines:
    // every string is one line, the file names are trimmed and a
    // "layername" pair is there (checkWrite() relies on it).
    void adopt(char* text, std::size_t pairCount, std::size_t fileCount,
               const Directories* directories);
    // The contents of `other`, in the form pack() takes.
    static void contentOf(const TERVASpatialAgentFileRecord& other, Content& content);

    // The details, made on first use.
    Details& details() const;
    const Directories& directories() const;

    // The text write() writes, checked as it is composed (defined in the
    // library's internals).
    struct BlockText;
    // Composes the block into `block`: 0, or write()'s refusal (`block` may
    // then hold part of the text).
    long composeBlock(BlockText& block) const;
    // What write() checks before it writes: 0 or write()'s refusal.
    long checkWrite() const;

    // Calls visit(index, name, value) for each pair in order until it
    // returns false; forEachFile the same for each file name.
    template <typename Visit>
    void forEachPair(Visit&& visit) const;
    template <typename Visit>
    void forEachFile(Visit&& visit) const;
    long indexOf(const char* loweredName) const;
    // The value of the first pair named `loweredName`, or null.
    const char* valueOf(const char* loweredName) const;
    // Gives the pairs an array of their own, so that they can change.
    std::vector<Pair>& changeablePairs();
    void setDirectories(const char* root, const char* relative, const char* full);
    const Directories* directoriesEntry() const;
    void setDirectoriesEntry(const Directories* entry);  // the flags stay
    unsigned int flags() const;
    void addFlags(unsigned int flags);
    void clear();
    void swapContents(TERVASpatialAgentFileRecord& other) noexcept;

    char* text_ = nullptr;  // the pairs, then the file names
    unsigned int pairCount_ = 0;
    unsigned int fileCount_ = 0;
    // The Directories entry (null: all three null), with the Flags in the
    // low bits that its alignment leaves free.
    std::uintptr_t directoriesAndFlags_ = 0;
    mutable std::atomic<Details*> details_{nullptr};
};

}  // namespace TERVAPP_3_12_0
