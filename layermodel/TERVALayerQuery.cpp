#include "TERVALayerQuery.h"

#include <new>

#include "TERVAExtentManager.h"
#include "TERVAHostStatus.h"
#include "TERVALayer.h"
#include "TERVAMap.h"
#include "TERVAObjectId.h"
#include "TERVASpatialExtent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "agentfile/TERVAStatusCodes.h"
#include "layermodel/TERVALayerModelInternal.h"

namespace TERVAPP_3_12_0 {

namespace {

// Gathers the ids of one execution into the result. Ids of plain objects
// are collected in one pending collection and handed over in a single
// append_noCopy just before a layer's ids are handed over, and at the end.
// The result sees the same ids in the same order as with one append per id,
// without building a collection per id.
class Gatherer {
public:
    explicit Gatherer(TERVASpatialQueryResult& result) : result_(result) {}

    void addPlain(const TERVAObjectId& id) { pending_.add(id, TERVA::TAIL); }

    // Hands `members` (a layer's ids) over after the pending ones; `members`
    // is left empty on success.
    long addMembers(TERVAOIdCol& members) {
        const long status = flush();
        return status != 0 ? status : result_.append_noCopy(members);
    }

    long flush() { return pending_.getCount() == 0 ? 0 : result_.append_noCopy(pending_); }

private:
    TERVASpatialQueryResult& result_;
    TERVAOIdCol pending_;
};

// The ids that the extent `ids` reports, gathered: plain objects with their
// own ids, layers replaced by the ids of their query within `rectangle`.
// Returns 0 or the status that fails the whole execution.
long gatherExtent(TERVAMap& map, const TERVAOIdCol& ids, const TERVACover& rectangle,
                  Gatherer& gatherer) {
    long status = 0;
    TERVAOIdColIter it(ids);
    for (bool more = it.head(); more; more = it.next()) {
        const TERVASpoType object = map.getObject(it.get(), status);
        if (status != 0) return status;
        if (object == nullptr) return TERVAStatus::NO_SUCH_OBJECT;

        const TERVALayer* layer = dynamic_cast<const TERVALayer*>(object.ptr());
        if (layer == nullptr) {
            gatherer.addPlain(it.get());
            continue;
        }
        // Whatever the layer hands back goes with the holder, on every path.
        TERVAType<TERVAOIdCol> members = layer->query(rectangle, status);
        if (status != 0) return status;
        if (members == nullptr) continue;  // nothing to add
        status = gatherer.addMembers(*members);
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

TERVALayerQuery::TERVALayerQuery(TERVAMap& map) : TERVASpatialQuery(map) {}

TERVALayerQuery::TERVALayerQuery(const TERVALayerQuery& other) : TERVASpatialQuery(other) {}

TERVALayerQuery::~TERVALayerQuery() = default;

TERVAQuery* TERVALayerQuery::newCopy() const { return new TERVALayerQuery(*this); }

TERVAType<TERVAQueryResult> TERVALayerQuery::execute(long& status,
                                                     TERVAType<TERVAGeometry>& /*geometry*/,
                                                     TERVA::GEOM_OPERATOR /*op*/,
                                                     unsigned long /*number*/) const {
    status = TERVAStatus::NOT_SUPPORTED;
    return TERVAType<TERVAQueryResult>();
}

TERVAType<TERVAQueryResult> TERVALayerQuery::execute(long& status, bool flag, QUERYTYPE /*type*/,
                                                     const TERVACover* cover) const {
    status = 0;
    TERVAMap& map = getMap();
    const TERVACover* mapCover = map.getCover();
    if (cover == nullptr) cover = mapCover;
    if (cover == nullptr || mapCover == nullptr) return TERVAType<TERVAQueryResult>();

    const TERVACover rectangle = mapCover->intersect(*cover, status);
    if (status != 0 || rectangle.isNull()) return TERVAType<TERVAQueryResult>();

    try {
        // Every early return below drops the partial result with its holder.
        TERVAType<TERVASpatialQueryResult> result(
            new TERVASpatialQueryResult(map, flag, rectangle));
        if (result->getStatus() != 0) {
            status = result->getStatus();
            return TERVAType<TERVAQueryResult>();
        }

        const unsigned int predicates = getNumPredicates();
        TERVAExtentManager& manager = map.getExtentManager();
        Gatherer gatherer(*result);
        for (unsigned int index = 0; index < predicates; ++index) {
            TERVAUString name;
            const unsigned int number = getPredicateInfo(index, name);
            const TERVASpatialExtent* extent = manager.getExtent(0, name.c_str(), number);
            if (extent == nullptr) {
                status = TERVAStatus::NO_EXTENT_FOR_PREDICATE;
                return TERVAType<TERVAQueryResult>();
            }
            const TERVAType<TERVAOIdCol> ids(extent->query(rectangle, status));
            if (status == 0 && ids != nullptr)
                status = gatherExtent(map, *ids, rectangle, gatherer);
            if (status != 0) return TERVAType<TERVAQueryResult>();
        }
        status = gatherer.flush();
        if (status != 0) return TERVAType<TERVAQueryResult>();
        return TERVAType<TERVAQueryResult>(result.release());
    } catch (const std::bad_alloc&) {
        status = TERVAHostStatus::OUT_OF_MEMORY;
        return TERVAType<TERVAQueryResult>();
    }
}

}  // namespace TERVAPP_3_12_0
