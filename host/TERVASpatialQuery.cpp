/*
 * Keeps an ordered list of name-and-number predicates for one map and turns predicate texts into
 * such pairs. Adding and removing run the text through parsePredicate first and touch the list
 * only when it returns 0, so no malformed entry gets in. Whether the list is empty is all that
 * decides the query type.
 */
#include "TERVASpatialQuery.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "TERVAHostStatus.h"

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace TERVAPP_3_12_0 {

TERVASpatialQuery::TERVASpatialQuery(TERVAMap& map) : map_(&map) {}

TERVASpatialQuery::TERVASpatialQuery(const TERVASpatialQuery& other)
    : TERVAQuery(other), map_(other.map_), predicates_(other.predicates_) {}

TERVASpatialQuery::~TERVASpatialQuery() = default;

long TERVASpatialQuery::parsePredicate(const char* predicate, TERVAUString& name,
                                       unsigned int& number) {
    if (predicate == nullptr || *predicate == '\0') return TERVAHostStatus::INVALID_ARGUMENT;
    // Splitting at the last "#" keeps earlier ones in the name: "a#b#0" gives "a#b" and 0, while
    // "a#b" is refused because "b" is not a digit.
    const char* hash = std::strrchr(predicate, '#');
    if (hash == nullptr) {
        name = TERVAUString(predicate);
        number = 0;
        return 0;
    }
    if (hash == predicate) return TERVAHostStatus::INVALID_ARGUMENT;
    const char* digits = hash + 1;
    if (*digits == '\0') return TERVAHostStatus::INVALID_ARGUMENT;
    unsigned long long value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return TERVAHostStatus::INVALID_ARGUMENT;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is. Leading zeros pass: "roads#003"
        // gives 3.
        if (value > 4294967295ull) return TERVAHostStatus::INVALID_ARGUMENT;
    }
    // The outputs are written only after the last check, which is what leaves them untouched on
    // failure.
    name = TERVAUString(std::string(predicate, hash).c_str());
    number = static_cast<unsigned int>(value);
    return 0;
}

long TERVASpatialQuery::appendPredicate(const char* predicate) {
    Predicate entry;
    const long status = parsePredicate(predicate, entry.name, entry.number);
    if (status == 0) predicates_.push_back(std::move(entry));
    return status;
}

long TERVASpatialQuery::insertPredicate(const char* predicate) {
    Predicate entry;
    const long status = parsePredicate(predicate, entry.name, entry.number);
    if (status == 0) predicates_.push_front(std::move(entry));
    return status;
}

long TERVASpatialQuery::clear() {
    predicates_.clear();
    return 0;
}

long TERVASpatialQuery::removePredicate(const char* predicate) {
    Predicate gone;
    const long status = parsePredicate(predicate, gone.name, gone.number);
    if (status != 0) return status;
    const auto before = predicates_.size();
    // Parsed pairs are compared, not texts, so removing "roads" also removes an entry added as
    // "roads#0".
    predicates_.erase(std::remove_if(predicates_.begin(), predicates_.end(),
                                     [&gone](const Predicate& p) {
                                         return p.number == gone.number && p.name == gone.name;
                                     }),
                      predicates_.end());
    return predicates_.size() < before ? 0 : TERVAHostStatus::NOT_FOUND;
}

const TERVAQuery::QUERYTYPE TERVASpatialQuery::getOptimalQueryType() const {
    return predicates_.empty() ? SEQUENTIAL : INDEXED;
}

unsigned int TERVASpatialQuery::getPredicateInfo(unsigned int index, TERVAUString& name) const {
    // The 0 returned here is also a valid number, so callers should bound index by
    // getNumPredicates().
    if (index >= predicates_.size()) {
        name = TERVAUString();
        return 0;
    }
    name = predicates_[index].name;
    return predicates_[index].number;
}

}  // namespace TERVAPP_3_12_0
