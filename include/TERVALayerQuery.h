#pragma once

#include "TERVACover.h"
#include "TERVADefs.h"
#include "TERVAGeometry.h"
#include "TERVALayerExport.h"
#include "TERVAQuery.h"
#include "TERVASpatialQuery.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

class TERVAMap;

// The spatial query of a layer map.
//
// Build it on a map, name the extents to search by appending predicates
// (TERVASpatialQuery: "name" or "name#number"), and execute it with a cover.
// Each named extent of the map is asked for the objects whose entries meet
// the search rectangle (the map's cover cut down to the given cover), and
// their ids are gathered into one TERVASpatialQueryResult. An object that is
// a layer (TERVALayer, found by a run-time type test) does not enter the
// result itself: the layer is asked for its members within the same
// rectangle (TERVALayer::query), and their ids enter instead. Any other
// object enters with its own id, once for every time an extent reports it
// (a result built with the flag true keeps each id once).
//
// What the map must supply: its cover (a map without one finds nothing),
// getExtentManager().getExtent(0, name, number) for every predicate, and
// getObject for every id an extent reports.
//
// Status codes of this class:
//   108904  a predicate names an extent the map's extent manager lacks;
//   108906  an extent reports an id for which getObject hands back an
//           empty handle with status 0;
//   700028  execution by geometry, which a layer query does not support.
// Any other nonzero status is passed on unchanged from the map, an extent,
// a layer or the result. A failure at any point discards the whole result:
// there is never a partial answer.
//
// The map must outlive the query and every execution. Not thread-safe; a
// query may be executed from several threads at once when nobody changes it
// or the map.
class TERVALAYER_EXPORT TERVALayerQuery : public TERVASpatialQuery {
public:
    // A query with no predicates on `map`.
    explicit TERVALayerQuery(TERVAMap& map);
    ~TERVALayerQuery() override;

    // A new TERVALayerQuery on the same map with a copy of the predicates,
    // owned by the caller (delete it when done).
    TERVAQuery* newCopy() const override;

    // Not supported: sets `status` to 700028 and returns an empty holder.
    // The geometry, the operator and the number are not looked at; the
    // caller keeps its geometry.
    TERVAType<TERVAQueryResult> execute(long& status, TERVAType<TERVAGeometry>& geometry,
                                        TERVA::GEOM_OPERATOR op,
                                        unsigned long number) const override;

    // Runs the query within `cover` (null: the map's own cover).
    // `status` is 0 first. Results:
    // - an empty holder, status 0: the map has no cover, or the search
    //   rectangle (the map's cover intersected with `cover`) is null;
    // - an empty result object (a holder that is not empty, no ids),
    //   status 0: there are no predicates;
    // - a TERVASpatialQueryResult on the map, built with `flag` and the
    //   search rectangle, holding the ids found predicate by predicate in
    //   list order, each extent's ids in the order it reports them (layers
    //   replaced by the ids of their query), status 0;
    // - an empty holder with a nonzero status on any failure (see the class
    //   comment).
    // `type` is not used. The result is the caller's.
    TERVAType<TERVAQueryResult> execute(long& status, bool flag, QUERYTYPE type,
                                        const TERVACover* cover) const override;

protected:
    // The base's copy: same map, same predicates; status 0.
    TERVALayerQuery(const TERVALayerQuery& other);
    TERVALayerQuery& operator=(const TERVALayerQuery&) = delete;
};

}  // namespace TERVAPP_3_12_0
