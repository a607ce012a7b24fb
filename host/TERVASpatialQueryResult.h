#pragma once

#include <memory>

#include "TERVACover.h"
#include "TERVAHostExport.h"
#include "TERVAObjectId.h"
#include "TERVAQuery.h"

namespace TERVAPP_3_12_0 {

class TERVASpatialDataSet;

// The answer of a spatial query: the ids of the objects of a data set found
// within a search rectangle, in the order they were appended.
//
// The flag given at construction says whether the ids are unique: with
// true, an id already in the result is not added again; with false every id
// appended is kept, so an object found several times appears several times.
//
// The data set must outlive the result. Not thread-safe.
class TERVAHOST_EXPORT TERVASpatialQueryResult : public TERVAQueryResult {
public:
    // An empty result on `dataSet` for the rectangle `cover` (kept as
    // given). Status 0.
    TERVASpatialQueryResult(TERVASpatialDataSet& dataSet, bool unique, const TERVACover& cover);
    TERVASpatialQueryResult(const TERVASpatialQueryResult&) = delete;
    TERVASpatialQueryResult& operator=(const TERVASpatialQueryResult&) = delete;
    ~TERVASpatialQueryResult() override;

    // Takes over every id of `ids`, in order, at the end of the result
    // (with a unique result, skipping those already held); `ids` is left
    // empty and stays the caller's. Returns 0, or
    // TERVAHostStatus::OUT_OF_MEMORY (then `ids` is unchanged, and so is
    // the result).
    long append_noCopy(TERVAOIdCol& ids);

    const TERVAOIdCol& getIds() const { return ids_; }
    TERVASpatialDataSet& getDataSet() const { return *dataSet_; }
    const TERVACover& getCover() const { return cover_; }
    bool isUnique() const { return unique_; }

private:
    struct Seen;
    TERVASpatialDataSet* dataSet_;
    bool unique_;
    TERVACover cover_;
    TERVAOIdCol ids_;
    std::unique_ptr<Seen> seen_;  // ids held, for a unique result
};

}  // namespace TERVAPP_3_12_0
