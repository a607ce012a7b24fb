#pragma once

#include <string>

#include "TERVACover.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"
#include "TERVAObjectId.h"

namespace TERVAPP_3_12_0 {

// A spatial index of a map: entries that pair an object id with a cover,
// searched by rectangle. An extent has a kind (what it indexes, for instance
// "TERVAImage"), a name (for instance the layer's name) and a number; a map's
// extent manager finds it by name and number.
//
// Abstract. Not thread-safe; queries may run on several threads at once
// when nobody changes the extent.
class TERVAHOST_EXPORT TERVASpatialExtent : public TERVAObject {
public:
    ~TERVASpatialExtent() override;

    // The ids of the entries whose covers meet `cover` (closed rectangles:
    // touching counts), in a new collection owned by the caller, or null.
    // `status` is 0 unless the search failed (then the result is null).
    virtual TERVAOIdCol* query(const TERVACover& cover, long& status) const = 0;

    // A heap copy of the same concrete type with all its entries, owned by
    // the caller; null when it cannot be made.
    virtual TERVASpatialExtent* copy() const = 0;

    // The number of entries.
    virtual unsigned long getEntryCount() const = 0;

    // Never null (empty when built with null).
    const char* getKind() const { return kind_.c_str(); }
    const char* getName() const { return name_.c_str(); }
    unsigned int getNumber() const { return number_; }

protected:
    // Keeps copies of the texts (null gives the empty text). A null or empty
    // `name` sets the status TERVAHostStatus::INVALID_ARGUMENT: such an
    // extent could never be found.
    TERVASpatialExtent(const char* kind, const char* name, unsigned int number);
    TERVASpatialExtent(const TERVASpatialExtent& other) = default;
    TERVASpatialExtent& operator=(const TERVASpatialExtent&) = delete;

private:
    std::string kind_;
    std::string name_;
    unsigned int number_;
};

}  // namespace TERVAPP_3_12_0
