#pragma once

#include <memory>

#include "TERVAArray.h"
#include "TERVAHostExport.h"
#include "TERVASpatialExtent.h"

namespace TERVAPP_3_12_0 {

// The spatial extents of a map, found by name and number.
//
// The manager owns every extent it holds: addExtent keeps a copy made with
// TERVASpatialExtent::copy, never the caller's object. To fill an extent
// after adding it, fetch the manager's own with getExtent. Names are compared
// byte for byte (case-sensitive); look-ups take O(log n) in the number of
// extents.
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVAExtentManager {
public:
    // What an extent holds, as getAllExtentInfo reports it.
    enum EXTENTSTATE {
        EXTENT_EMPTY = 0,  // no entries yet
        EXTENT_FILLED = 1  // at least one entry
    };

    TERVAExtentManager();
    TERVAExtentManager(const TERVAExtentManager&) = delete;
    TERVAExtentManager& operator=(const TERVAExtentManager&) = delete;
    virtual ~TERVAExtentManager();

    // The extent named `name` with number `number`, or null. The first
    // argument is reserved and ignored; callers pass 0. The manager keeps
    // ownership; the pointer stays valid until that extent is replaced or
    // removed, or the manager is destroyed.
    virtual TERVASpatialExtent* getExtent(int reserved, const char* name, unsigned int number);

    // Adds a copy of `extent`. Returns 0, or
    //   the extent's status                 when it is not 0;
    //   TERVAHostStatus::DUPLICATE          an extent of that name and
    //                                       number is already held;
    //   TERVAHostStatus::COPY_FAILED        the copy handed back nothing.
    // On failure the manager is unchanged. The caller keeps `extent`.
    long addExtent(const TERVASpatialExtent& extent);

    // As addExtent, but an extent of the same name and number is replaced
    // (destroyed) instead of refused.
    long replaceExtent(const TERVASpatialExtent& extent);

    // Destroys the extent of that name and number. Returns 0, or
    // TERVAHostStatus::NOT_FOUND.
    long removeExtent(const char* name, unsigned int number);

    unsigned int getExtentCount() const;

    // One element per extent, in the order they were added: its name,
    // number, kind and state. Each array is resized to the number of
    // extents. The texts belong to the extents (valid as for getExtent).
    // Returns 0.
    long getAllExtentInfo(TERVAArray<const char*>& names, TERVAArray<unsigned int>& numbers,
                          TERVAArray<const char*>& kinds, TERVAArray<EXTENTSTATE>& states) const;

private:
    long put(const TERVASpatialExtent& extent, bool replace);

    struct Extents;
    std::unique_ptr<Extents> extents_;
};

}  // namespace TERVAPP_3_12_0
