#pragma once

#include <deque>

#include "TERVAHostExport.h"
#include "TERVAQuery.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVAMap;

// A query over the spatial extents of a map. It keeps the predicate list;
// a derived query executes it.
//
// Predicates: each names one extent of the map by name and number, the two
// keys of the map's extent manager (TERVAExtentManager::getExtent):
//   "roads"      the extent "roads" with number 0;
//   "roads#3"    the extent "roads" with number 3.
// The number follows the last "#" as decimal digits (at most 4294967295);
// the name is everything before it and must not be empty. A name that
// itself holds "#" therefore needs the number written out ("a#b#0"). Names
// are compared byte for byte. parsePredicate is the one reading of this
// syntax, for derived queries and maps.
//
// The map must outlive the query. Not thread-safe; a query may be executed
// from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVASpatialQuery : public TERVAQuery {
public:
    // An empty predicate list on `map`.
    explicit TERVASpatialQuery(TERVAMap& map);
    ~TERVASpatialQuery() override;

    TERVAMap& getMap() const { return *map_; }

    // Splits a predicate text into its name and number. Returns 0, or
    // TERVAHostStatus::INVALID_ARGUMENT (null or empty text, empty name, or
    // a number that is not decimal digits or exceeds 4294967295); `name`
    // and `number` are then unchanged.
    static long parsePredicate(const char* predicate, TERVAUString& name, unsigned int& number);

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // Adds the predicate at the end / at the front of the list. Returns 0,
    // or the status of parsePredicate (the list is then unchanged). The same
    // predicate may stand in the list several times.
    long appendPredicate(const char* predicate) override;
    long insertPredicate(const char* predicate) override;

    // Empties the list; 0.
    long clear() override;

    // Removes every predicate with the same name and number. Returns 0, or
    // the status of parsePredicate, or TERVAHostStatus::NOT_FOUND when none
    // was in the list.
    long removePredicate(const char* predicate) override;

    // INDEXED when the list holds a predicate, SEQUENTIAL when it is empty.
    const QUERYTYPE getOptimalQueryType() const override;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

protected:
    // Same map, a copy of the predicate list; status 0.
    TERVASpatialQuery(const TERVASpatialQuery& other);

    unsigned int getNumPredicates() const { return static_cast<unsigned int>(predicates_.size()); }

    // The predicate at `index` (0 is the front): its name goes to `name`,
    // its number is returned. An index past the end gives an empty name and
    // 0.
    unsigned int getPredicateInfo(unsigned int index, TERVAUString& name) const;

private:
    struct Predicate {
        TERVAUString name;
        unsigned int number;
    };

    TERVAMap* map_;
    std::deque<Predicate> predicates_;
};

}  // namespace TERVAPP_3_12_0
