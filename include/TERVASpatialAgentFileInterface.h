#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "TERVAArray.h"
#include "TERVALayerExport.h"
#include "TERVAObject.h"
#include "TERVASpatialAgentFileHeader.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

class TERVACoordSystem;
class TERVADBAttributes;
class TERVADBConnection;
class TERVAFileImage;
class TERVAImageGeoHeader;
class TERVALayerMap;
class TERVASpOCol;

// A whole agent file in memory: its header and the records of its layers,
// in file order.
//
// An interface is built in one of three ways, each deciding everything in
// the constructor and reporting through the object's status: loaded from a
// path, written to a new file from a header and records, or assembled in
// memory. Afterwards its header and records can be read, iterated and saved
// any number of times; they are never re-read from the file.
//
// The class also carries the process-wide registries of database callbacks
// and image openers, with the operations that dispatch to them; those touch
// no interface object.
//
// Not thread-safe. The registries take no lock: registration must not
// overlap any other use of the same registry.
//
// Defined in three files of two folders: loading, saving and access in
// agentfile/TERVASpatialAgentFileInterface.cpp; the database callbacks in
// agent/TERVADatabaseCallbacks.cpp; the image openers and createImages in
// agent/TERVAImageLayers.cpp.
class TERVALAYER_EXPORT TERVASpatialAgentFileInterface : public TERVAObject {
public:
    // A connection getter: receives the three texts given to getConnection,
    // unchanged and in order, and the caller's status.
    using ConnectionGetter = TERVAType<TERVADBConnection> (*)(const char*, const char*, const char*,
                                                              long& status);
    // An attribute getter: receives the four texts and the connection given
    // to getdbAttribute, unchanged and in order, and the caller's status.
    using AttributeGetter = TERVAType<TERVADBAttributes> (*)(const char*, const char*, const char*,
                                                             const char*, const TERVADBConnection&,
                                                             long& status);
    // An image opener: opens the image file at the path and hands back its
    // geo header and file image as heap objects (or leaves them null); both
    // outputs are null on entry, and what it hands back belongs to the
    // caller. The coordinate system is the target map's.
    using ImageOpener = void (*)(const char* path, TERVAImageGeoHeader*& header,
                                 TERVAFileImage*& image, const TERVACoordSystem* coordSystem);

    // Status codes of saving and reading, by name.
    static constexpr long SAVE_PIPE_WITHOUT_READER = 108933;
    static constexpr long SAVE_TARGET_NOT_A_FILE = 108934;
    static constexpr long SAVE_WITHOUT_HEADER = 108935;

    // Loads the agent file `fileName`. The status is
    //   0       loaded: the header and every record;
    //   108853  the file cannot be opened or read (a directory, say): no
    //           header, no records; getSystemError() says why;
    //   a header reader code (100001, 108822, 108920, 108921, 108936): the
    //           header holds the tags read before the failing line; no
    //           records;
    //   a record reader code (100001, 108907 to 108916, 108919, 108936):
    //           the header is kept; no records at all (loading stops at the
    //           first bad record and keeps none).
    // A line holding a NUL byte is not text: 108936 at that line. A UTF-8
    // byte-order mark at the very start of the file is skipped.
    // A file with a line of 2 GiB or more cannot be read line by line and
    // fails with 108920.
    // The input is read to its end into memory once (a regular file, or a
    // pipe, a FIFO, a terminal, "/dev/stdin" alike, with the same results
    // for the same bytes) and read from there; the records keep their
    // strings in those bytes, so the interface holds them for as long as it
    // lives (about the file's size, plus 48 bytes a record on 64-bit
    // systems). A record copied out of it owns its copy.
    // The root directory for relative record directories comes from the
    // header's "rootdir": "." stands for the directory of `fileName` itself
    // (`fileName` with backslashes made slashes, cut at its last slash; "."
    // for a bare file name, "/" for a file in "/") when `fileName` is a
    // regular file, and for the working directory "." when it is not; any
    // other value is taken as it stands.
    // getFailedLine() tells at which line a failed load stopped.
    explicit TERVASpatialAgentFileInterface(const char* fileName);

    // Writes a new agent file `fileName` (created or truncated) from copies
    // of the header and the records. The status is 0, 108854 (the file
    // cannot be opened for writing), 108861 (header) or the first record
    // writer code (108879, 108871, 108872); after a record failure the
    // record array holds the records up to and including the failing one,
    // later entries are default records. The stream stays open until the
    // interface is destroyed, so the file is complete on disk only then.
    TERVASpatialAgentFileInterface(const char* fileName,
                                   const TERVASpatialAgentFileHeader& fileHeader,
                                   const TERVAArray<TERVASpatialAgentFileRecord>& fileRecords);

    // Copies the header and the records pointed to, in order, into an
    // interface without a file. Status 0. The pointers must not be null.
    TERVASpatialAgentFileInterface(const TERVASpatialAgentFileHeader& fileHeader,
                                   const TERVAArray<TERVASpatialAgentFileRecord*>& fileRecords);

    TERVASpatialAgentFileInterface(const TERVASpatialAgentFileInterface&) = delete;
    TERVASpatialAgentFileInterface& operator=(const TERVASpatialAgentFileInterface&) = delete;

    // Closes the file, if any, and destroys header and records.
    ~TERVASpatialAgentFileInterface() override;

    // The header. An interface whose file could not be opened (108853,
    // 108854) has none and answers with an empty header shared by all such
    // interfaces.
    const TERVASpatialAgentFileHeader& getHeader() const;

    const TERVAArray<TERVASpatialAgentFileRecord>& getRecords() const { return records_; }

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    const unsigned int getNumRecords() const { return records_.getCount(); }

    // The record at `recordIndex`, or null when the index is at or past
    // getNumRecords().
    const TERVASpatialAgentFileRecord* const getRecord(unsigned int recordIndex) const;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // Record cursor. getFirstRecord goes to the first record, getNextRecord
    // to the next one; both return null when there is none there (and keep
    // returning null after the end). Both set `status` to 0.
    const TERVASpatialAgentFileRecord* getFirstRecord(long& status);
    const TERVASpatialAgentFileRecord* getNextRecord(long& status);

    // Writes the header and all records to `fileName`. Returns
    //   0       saved;
    //   108894  the file cannot be created or written (no directory, no
    //           permission, a full disk, a file size limit, a loop of
    //           symbolic links): getSystemError() and getFailureDetail() say why;
    //   108933  `fileName` is a FIFO that no process reads: nothing is
    //           written and the save does not wait for a reader;
    //   108934  `fileName` is a directory, block device or socket: never
    //           written;
    //   108935  the interface has no header (its load failed with 108853):
    //           nothing is written;
    //   108861 or the first record writer code (108879, 108871, 108872,
    //           108932): nothing of the file changes.
    // Symbolic links are followed to the file they name; the links stay.
    // What happens to the target depends on what it is:
    //   - a new name, or a regular file with one link whose owner, group
    //     and mode the new file can be given: the text goes to a hidden
    //     temporary file beside it (".NAME.XXXXXX", NAME shortened to fit
    //     the name limit), is flushed and synced and then renamed over it;
    //     the file is written whole or not at all and keeps its owner,
    //     group and permissions;
    //   - a regular file that a rename would change (hard links, an owner
    //     or group the saver cannot give, a directory the saver cannot
    //     write to): overwritten in place, keeping every name, owner, group
    //     and mode; its old content is first copied to a backup (beside it,
    //     else in $TMPDIR or /tmp) and put back if writing fails, so that a
    //     failed save leaves the file as it was; the backup is removed
    //     afterwards (kept, and named by getFailureDetail(), only if even
    //     putting the old content back failed);
    //   - a character device or a FIFO with a reader: the text is written
    //     straight into it; the node stays;
    //   - a block device, socket or directory: refused with 108934.
    // The interface itself is not changed. The text is composed as write()
    // composes it (on threads besides the caller's for many records).
    long save(const char* fileName);

    // Writes what save() writes into a file to `stream` instead, from its
    // current position and as it goes: no temporary file, nothing replaced
    // (for standard output, a pipe, say). Returns 0; 108935 when the
    // interface has no header; 108861 when `stream` is null; 108932 or the
    // first record writer code (108879, 108871, 108872, 108932). Every
    // record is checked before anything is written, so that a refusal
    // writes nothing. The stream is not flushed and the writes themselves
    // are not checked: check the stream (fflush, ferror) when that matters.
    // The text of more than 8192 records is composed in pieces on up to
    // three threads besides the caller's, which hands each piece to the
    // stream in order with one fwrite; nothing else may use the stream
    // meanwhile. All of it has been handed over when write() returns.
    // Those threads block asynchronous signals (SIGTERM, SIGINT, ...), so
    // that a handler runs on a thread that is not composing.
    long write(FILE* stream);

    // The line (counted from 1) at which a failed load stopped: the failing
    // line for errors inside a line, the block's "LayerName" line (or its
    // first line when it has none) for a record that is incomplete when its
    // block ends. 0 when the interface loaded, or was not loaded from a file,
    // or the file could not be opened.
    unsigned long getFailedLine() const { return failedLine_; }

    // The operating system's reason (an errno value) for the last failing
    // system call of the last operation that touched a file: the load (a
    // 108853) until the first save(), then the last save(). 0 when that
    // operation did not fail in a system call (also after a success).
    int getSystemError() const { return systemError_; }

    // The text for getSystemError() (such as "No space left on device"), with
    // further detail where there is one (where an old content was kept);
    // empty when getSystemError() is 0 and there is no such detail.
    const char* getFailureDetail() const { return failureDetail_.c_str(); }

    // ----- Database callbacks -------------------------------------------

    // Adds an entry (name, both getters) at the end of the process-wide
    // database callback registry. Names are kept whole, whatever their
    // length, and compared exactly and case-sensitively; a repeated name
    // adds an entry that look-ups never reach (the first registration wins).
    // A null name, or both getters null, is ignored (as addDataTypePlugIn
    // ignores a null name or factory); so is a registration that finds no
    // memory.
    static void registerDatabaseCallbacks(const char* name, ConnectionGetter connectionGetter,
                                          AttributeGetter attributeGetter);

    // Calls the connection getter first registered under `name` with the
    // three texts and `status`, and returns what it returns; the status is
    // whatever the getter leaves in it (the library does not write it on
    // this path). With no such entry: an empty holder and status 108855.
    // Reads nothing of this object.
    TERVAType<TERVADBConnection> getConnection(const char* name, const char* text1,
                                               const char* text2, const char* text3,
                                               long& status) const;

    // The same for the attribute getter; 108856 when `name` is unknown.
    static TERVAType<TERVADBAttributes> getdbAttribute(const char* name, const char* text1,
                                                       const char* text2, const char* text3,
                                                       const char* text4,
                                                       const TERVADBConnection& connection,
                                                       long& status);

    // ----- Image layers ---------------------------------------------------

    // Adds an entry (format name, opener) at the end of the process-wide
    // image opener registry. Names are kept whole and compared exactly and
    // case-sensitively; a repeated name wins over earlier registrations.
    // A null name or opener is ignored (it neither registers "" nor hides an
    // earlier opener); so is a registration that finds no memory.
    static void registerImageCallbacks(const char* formatName, ImageOpener opener);

    // Turns the record's files into image objects of `map`:
    //  1. selects the opener registered last under `formatName` (108880
    //     when there is none);
    //  2. takes the layer name from the record's "layername" (108881);
    //  3. reads the scale limits from "display scale" (a min/max token;
    //     without it 0 and no upper limit); a token the parser refuses
    //     stops here with its code (108876, 108877), before the map is
    //     touched;
    //  4. adds to the map's display-attribute look-up table an image
    //     display-attributes entry for the layer name with those limits, and
    //     to the map (addExtent, flag false) an R-tree extent of kind
    //     "TERVAImage" named after the layer with `number` as its number;
    //     the map must keep copies of both;
    //  5. takes the directory from the record (108882 when it has none; "N/A"
    //     means the file names are used as they stand);
    //  6. takes the see-through colour from the first non-empty of the tags
    //     "transparent colour", "colour" and "color" (codes 108923 to
    //     108931 of a malformed colour) and builds an edge pixel-value mask
    //     of it;
    //  7. for each file, in order: opens "directory/file" (paths of any
    //     length) with the opener; refuses a missing geo header or file
    //     image (108883) or one with a non-zero status (that status); wraps
    //     them into a TERVAImage (its status passes through), gives it the
    //     mask and the scale limits, and appends it to `images`.
    // Returns 0 after the last file (also when there are none). On failure,
    // the display-attributes entry and the extent stay in the map once
    // added, and images appended for earlier files stay in `images`; every
    // object made inside the call and not handed over is destroyed.
    // `number` is not interpreted: it goes to the extent and to the images'
    // textual attributes, which carry 32 bits; a larger number is refused
    // with 108953 before anything is done. Memory running out on the way
    // gives TERVAHostStatus::OUT_OF_MEMORY (209010), with what was added
    // until then left as for any other failure.
    static long createImages(const char* formatName, TERVALayerMap& map,
                             const TERVASpatialAgentFileRecord& record, unsigned long number,
                             TERVASpOCol& images);

private:
    struct FileCloser {
        void operator()(FILE* f) const;
    };

    void load(const char* fileName);
    void keepSystemError(int error);

    // The loaded file, which the records point into: declared before them,
    // so that it is destroyed after them.
    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
    std::unique_ptr<FILE, FileCloser> stream_;
    std::unique_ptr<TERVASpatialAgentFileHeader> header_;
    TERVAArray<TERVASpatialAgentFileRecord> records_;
    unsigned int cursor_ = 0;
    unsigned long failedLine_ = 0;
    int systemError_ = 0;
    std::string failureDetail_;
};

}  // namespace TERVAPP_3_12_0
