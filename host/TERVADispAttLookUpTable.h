#pragma once

#include <memory>

#include "TERVAAnnotator.h"
#include "TERVADisplayAttributes.h"
#include "TERVAHostExport.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// A map's table of how each layer is drawn, keyed by layer name (compared
// byte for byte, case-sensitive).
//
// Each entry holds, all optional: the layer's display attributes (a copy of
// its own, made with TERVADisplayAttributes::copy), its display scale range
// (two unsigned scale denominators; a new entry has 0 and 4294967295, "no
// limit"), and its annotator (owned by the table). The table never keeps a
// pointer to anything its caller owns.
//
// Look-ups are O(log n) in the number of entries. Pointers handed out stay
// valid until the same entry's part is replaced or removed, or the table is
// destroyed.
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVADispAttLookUpTable {
public:
    static constexpr unsigned int NO_MAX_SCALE = 4294967295u;

    TERVADispAttLookUpTable();
    TERVADispAttLookUpTable(const TERVADispAttLookUpTable&) = delete;
    TERVADispAttLookUpTable& operator=(const TERVADispAttLookUpTable&) = delete;
    virtual ~TERVADispAttLookUpTable();

    // Sets the display attributes (a copy) and the scale range of `name`,
    // creating the entry when there is none; an existing entry keeps its
    // annotator. `min` above `max` is kept as given (such a layer shows at
    // no scale). Returns 0, or
    //   TERVAHostStatus::INVALID_ARGUMENT  `name` is null or empty;
    //   the status of `attributes`          when it is not 0;
    //   TERVAHostStatus::COPY_FAILED        the copy handed back nothing.
    // On failure the table is unchanged.
    long add(const char* name, const TERVADisplayAttributes& attributes, unsigned int min,
             unsigned int max);

    // Replaces only the display attributes (a copy) of `name`, creating the
    // entry (default scales) when there is none. Codes as for add.
    long setDispAtts(const char* name, const TERVADisplayAttributes& attributes);

    // Replaces only the scale range of `name`, creating the entry (no
    // display attributes) when there is none. Returns 0, or
    // TERVAHostStatus::INVALID_ARGUMENT for a null or empty name.
    long setScales(const char* name, unsigned int min, unsigned int max);

    // Gives `name` the annotator held by `annotator`: the table takes it out
    // of the holder, which is empty afterwards, and destroys the name's
    // previous annotator. A name without an entry gets one (no display
    // attributes, default scales). Returns 0, or
    // TERVAHostStatus::INVALID_ARGUMENT (null or empty name, or an empty
    // holder); on failure the holder keeps what it held.
    virtual long setAnnotator(TERVAType<TERVAAnnotator>& annotator, const char* name);

    // Destroys the annotator of `name`; the entry's other parts stay.
    // Returns 0, also when the name has no entry or no annotator, or
    // TERVAHostStatus::INVALID_ARGUMENT for a null name.
    virtual long removeAnnotator(const char* name);

    // Removes the whole entry of `name`. Returns 0, or
    // TERVAHostStatus::NOT_FOUND when there is none.
    long remove(const char* name);

    // Read-back. Null when the name has no entry or the entry has no such
    // part; the table keeps ownership.
    const TERVADisplayAttributes* getDispAtts(const char* name) const;
    const TERVAAnnotator* getAnnotator(const char* name) const;
    // True and the entry's range, or false with `min` and `max` untouched.
    bool getScales(const char* name, unsigned int& min, unsigned int& max) const;

    bool hasEntry(const char* name) const;
    unsigned int getCount() const;

private:
    struct Entries;
    std::unique_ptr<Entries> entries_;
};

}  // namespace TERVAPP_3_12_0
