/*
 * Gathers object ids by draining the caller's list into its own, in order. A non-unique result
 * takes the list over directly; a unique one first filters it through a hash set of the ids
 * already held, which is allocated in that mode only.
 */
#include "TERVASpatialQueryResult.h"

#include <exception>
#include <unordered_set>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

struct TERVASpatialQueryResult::Seen {
    std::unordered_set<TERVAObjectId> ids;
};

TERVASpatialQueryResult::TERVASpatialQueryResult(TERVASpatialDataSet& dataSet, bool unique,
                                                 const TERVACover& cover)
    : dataSet_(&dataSet), unique_(unique), cover_(cover), seen_(unique ? new Seen : nullptr) {}

TERVASpatialQueryResult::~TERVASpatialQueryResult() = default;

long TERVASpatialQueryResult::append_noCopy(TERVAOIdCol& ids) {
    if (&ids == &ids_) return 0;
    if (!unique_) {
        try {
            ids_.takeOver(ids);
        } catch (const std::exception&) {
            return TERVAHostStatus::OUT_OF_MEMORY;
        }
        return 0;
    }
    try {
        TERVAOIdCol fresh;
        std::unordered_set<TERVAObjectId> added;
        // seen_ catches ids from earlier calls and added catches repeats within this list: with 7
        // held, the list 7, 9, 9 contributes a single 9.
        for (const TERVAObjectId& id : ids)
            if (seen_->ids.count(id) == 0 && added.insert(id).second) fresh.add(id, TERVA::TAIL);
        seen_->ids.insert(added.begin(), added.end());
        ids_.takeOver(fresh);
    } catch (const std::exception&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
    ids.clear();
    return 0;
}

}  // namespace TERVAPP_3_12_0
