#pragma once

#include "TERVACover.h"
#include "TERVADefs.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

class TERVAGeometry;

// Base of the answers that queries hand out.
class TERVAHOST_EXPORT TERVAQueryResult : public TERVAObject {
public:
    ~TERVAQueryResult() override;

protected:
    TERVAQueryResult() = default;
    TERVAQueryResult(const TERVAQueryResult&) = default;
    TERVAQueryResult& operator=(const TERVAQueryResult&) = default;
};

// A query over a map. Abstract: the predicate list, the choice of how to run
// and the two ways of running it (by geometry, by cover) are answered by
// derived queries (TERVASpatialQuery keeps a predicate list; concrete
// queries execute it).
//
// A predicate is a text naming what to search (for a spatial query, an
// extent); its syntax is the derived query's (see TERVASpatialQuery).
class TERVAHOST_EXPORT TERVAQuery : public TERVAObject {
public:
    // How a query is best run.
    enum QUERYTYPE {
        INDEXED = 0,    // through the spatial extents named by the predicates
        SEQUENTIAL = 1  // by walking every object of the map
    };

    ~TERVAQuery() override;

// The const on the scalar results below is part of the family's signatures,
// which overriding classes repeat; it has no other effect.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // A heap copy of the query, owned by the caller.
    virtual TERVAQuery* newCopy() const = 0;

    // Adds a predicate at the end or at the front of the list; removes every
    // predicate equal to the text; empties the list. Each returns a status.
    virtual long appendPredicate(const char* predicate) = 0;
    virtual long insertPredicate(const char* predicate) = 0;
    virtual long clear() = 0;
    virtual long removePredicate(const char* predicate) = 0;

    // The way this query is best run.
    virtual const QUERYTYPE getOptimalQueryType() const = 0;

    // Runs the query by geometry: the objects that stand in relation `op`
    // to `geometry`. The number is the query's own (derived queries say
    // what it means). The result is the caller's; empty on failure.
    virtual TERVAType<TERVAQueryResult> execute(long& status, TERVAType<TERVAGeometry>& geometry,
                                                TERVA::GEOM_OPERATOR op,
                                                unsigned long number) const = 0;

    // Runs the query by cover (null: the whole map). The flag is handed to
    // the result (see TERVASpatialQueryResult); the query type may guide how
    // the query runs. The result is the caller's; empty on failure.
    virtual TERVAType<TERVAQueryResult> execute(long& status, bool flag, QUERYTYPE type,
                                                const TERVACover* cover) const = 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

protected:
    TERVAQuery() = default;
    TERVAQuery(const TERVAQuery&) = default;
    TERVAQuery& operator=(const TERVAQuery&) = default;
};

}  // namespace TERVAPP_3_12_0
