#pragma once

#include <memory>

#include "TERVAHostExport.h"
#include "TERVASpatialExtent.h"

namespace TERVAPP_3_12_0 {

// A spatial extent held in memory in an R-tree (R*-tree splitting, 16
// entries a node): inserting and searching take logarithmic time in the
// number of entries, on top of the size of the answer.
//
// An id may be inserted several times (with the same or other covers); a
// search then reports it once for every entry that meets the rectangle.
class TERVAHOST_EXPORT TERVAMemRTreeExtent : public TERVASpatialExtent {
public:
    // An empty tree. Status as for TERVASpatialExtent (a null or empty name
    // is refused).
    TERVAMemRTreeExtent(const char* kind, const char* name, unsigned int number);
    // Deep copy: the copy has a tree of its own with the same entries.
    TERVAMemRTreeExtent(const TERVAMemRTreeExtent& other);
    ~TERVAMemRTreeExtent() override;

    // Adds the entry (id, cover). Returns 0, or
    // TERVAHostStatus::INVALID_ARGUMENT for a null cover or one with a
    // non-finite bound, or TERVAHostStatus::OUT_OF_MEMORY.
    long insert(const TERVAObjectId& id, const TERVACover& cover);

    // Removes one entry equal to (id, cover). Returns 0, or
    // TERVAHostStatus::NOT_FOUND.
    long remove(const TERVAObjectId& id, const TERVACover& cover);

    // The ids of the entries meeting `cover`, in no particular order (the
    // same order for the same sequence of inserts). When no entry meets it,
    // or `cover` is null, the answer is null with status 0: the caller
    // allocates nothing for an empty answer. On failure null with
    // TERVAHostStatus::OUT_OF_MEMORY.
    TERVAOIdCol* query(const TERVACover& cover, long& status) const override;

    // A TERVAMemRTreeExtent copy (see the copy constructor).
    TERVASpatialExtent* copy() const override;

    unsigned long getEntryCount() const override;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

}  // namespace TERVAPP_3_12_0
