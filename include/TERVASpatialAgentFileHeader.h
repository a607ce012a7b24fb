#pragma once

#include <cstdio>

#include "TERVAArray.h"
#include "TERVALayerExport.h"
#include "TERVAObject.h"
#include "TERVASpatialAgent.h"

namespace TERVAPP_3_12_0 {

// The header block of an agent file: its file-wide tags (such as "format"
// and "rootdir"), in reading or insertion order.
//
// Tag names are stored lower-cased (A to Z only) and trimmed; values are
// trimmed and keep their case. Names may repeat; every look-up uses the
// first pair whose name matches byte for byte.
//
// Not thread-safe; a header may be read from several threads when nobody
// changes it.
class TERVALAYER_EXPORT TERVASpatialAgentFileHeader : public TERVAObject {
public:
    // An empty header, status 0.
    TERVASpatialAgentFileHeader();

    // Reads the header block from `file`, which must stand at the start of
    // the agent file, with a line buffer of `bufferSize` bytes (the longest
    // line plus 3). The result is the object's status:
    //   0       the header ended at the first line whose name holds
    //           "layername" (the stream is put back to where that line, or
    //           the comment, empty and whitespace-only lines just before it,
    //           begin), or at end of file;
    //   100001  a tag's name or value is empty or whitespace only;
    //   108822  a tag line has nothing after its colon but the line end; a
    //           line made only of colons (with or without LF) is such a line;
    //   108920  a line fills the line buffer (bufferSize - 1 bytes or more,
    //           its LF included); with a bufferSize below 2, any line does;
    //   108921  a line without ":" that is not a comment holds a byte that
    //           is not whitespace;
    //   108936  a line holds a NUL byte: the file is not text.
    // On failure the header keeps the pairs read before the failing line and
    // the stream stands just after that line. The caller owns `file`.
    TERVASpatialAgentFileHeader(FILE* const file, unsigned int bufferSize);

    // Deep copy; the copy's status is 0.
    TERVASpatialAgentFileHeader(const TERVASpatialAgentFileHeader& other);
    // Deep copy of the other's pairs; keeps this header's status.
    TERVASpatialAgentFileHeader& operator=(const TERVASpatialAgentFileHeader& other);
    ~TERVASpatialAgentFileHeader() override;

    // Appends the pair (lower-cased `tagName`, `tagValue`), both trimmed, at
    // the end, without looking for an existing pair of that name. Returns 0,
    // or 100001 (name or value null, empty or whitespace only) with the
    // header unchanged. `tagName` must not be null.
    long appendTag(const char* tagName, const char* tagValue);

    // The value of the first pair named `tagName` (lower-cased, not
    // trimmed), or null. The header keeps ownership; the pointer stays valid
    // until that pair is changed or removed, or the header is assigned to or
    // destroyed. `tagName` must not be null.
    const char* getTag(const char* tagName) const;

    // Gives the first pair named `tagName` the new value, or appends the
    // pair when there is none. Returns 0 or 100001 (the pair then keeps its
    // old value).
    long changeTag(const char* tagName, const char* tagValue);

    // Removes the first pair named `tagName`; later pairs move down one
    // place. Returns 0 whether or not a pair was found.
    long removeTag(const char* tagName);

    // The pairs in order. The header owns them.
    const TERVAArray<TERVASpatialAgent::tagInfo*>& getHeaderTags() const { return tags_; }

    // Writes the header block at the start of `file`: the banner, the line
    // "Version:1.0", one "name:value" line per pair except a pair named
    // "version", an empty line and the "Spatial Data" banner, all ended by
    // LF. A tag whose name begins with "#" is written with one blank before
    // it, so that it does not read back as a comment. Returns 0; 108932
    // when a tag's name or value holds a line feed (which no header line can
    // carry); 108861 when the stream cannot be positioned at its start.
    // Nothing is written on failure. The results of the writes themselves
    // are not checked; check the stream (ferror) when that matters.
    long write(FILE* file);

    // Parses "first,second,third": the first and second numbers end at a
    // comma, the third at a blank or LF (so "1,2,3,4" gives 3 as the third).
    // Runs of delimiters count as one; a token that is no number gives 0.
    // Returns 0, or 108857 / 108858 / 108859 when the first / second / third
    // number is missing; outputs stored before a failure keep their values.
    // A null text, or one longer than 255 bytes, is refused with 108857 and
    // leaves all three outputs untouched.
    static long parseRes(const char* text, double& first, double& second, double& third);

private:
    friend class TERVASpatialAgentFileInterface;  // writes the lines to a stream

    // The reader, defined in the library's internals
    // (agentfile/TERVAHeaderReader.h).
    struct Reader;

    long init(FILE* const file, unsigned int bufferSize);
    // write() in two steps: whether every tag fits a line (0 or 108932),
    // and the lines themselves from the stream's current position.
    long checkLines() const;
    void writeLines(FILE* file) const;
    long indexOf(const char* loweredName) const;
    void clearTags();

    TERVAArray<TERVASpatialAgent::tagInfo*> tags_;
};

}  // namespace TERVAPP_3_12_0
