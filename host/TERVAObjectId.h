#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "TERVADefs.h"
#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Identifier of a spatial object within its data set. The default id is 0,
// which names no object.
class TERVAObjectId {
public:
    TERVAObjectId() = default;
    explicit TERVAObjectId(unsigned long long value) : value_(value) {}

    unsigned long long getValue() const { return value_; }

    bool operator==(const TERVAObjectId& other) const { return value_ == other.value_; }
    bool operator!=(const TERVAObjectId& other) const { return value_ != other.value_; }
    bool operator<(const TERVAObjectId& other) const { return value_ < other.value_; }

private:
    unsigned long long value_ = 0;
};

// An ordered collection of object ids, added at either end.
class TERVAHOST_EXPORT TERVAOIdCol {
public:
    void add(const TERVAObjectId& id, TERVA::WHICH_END end);
    unsigned int getCount() const { return static_cast<unsigned int>(ids_.size()); }
    void clear() { ids_.clear(); }

    // Moves every id of `other` to the tail of this collection, in order;
    // `other` is left empty.
    void takeOver(TERVAOIdCol& other);

    // The id at `index` (below getCount()), head first.
    const TERVAObjectId& operator[](unsigned int index) const { return ids_[index]; }

    std::deque<TERVAObjectId>::const_iterator begin() const { return ids_.begin(); }
    std::deque<TERVAObjectId>::const_iterator end() const { return ids_.end(); }

private:
    std::deque<TERVAObjectId> ids_;
};

// Walks a TERVAOIdCol from head to tail:
//   for (bool more = it.head(); more; more = it.next()) use(it.get());
// The collection must outlive the iterator and stay unchanged meanwhile.
class TERVAHOST_EXPORT TERVAOIdColIter {
public:
    explicit TERVAOIdColIter(const TERVAOIdCol& collection) : collection_(collection) {}

    // Goes to the first id; false when the collection is empty.
    bool head();
    // The current id; only after head() or next() returned true.
    const TERVAObjectId& get() const { return collection_[position_]; }
    // Goes to the next id; false once past the last.
    bool next();

private:
    const TERVAOIdCol& collection_;
    unsigned int position_ = 0;
};

}  // namespace TERVAPP_3_12_0

namespace std {
template <>
struct hash<TERVAPP_3_12_0::TERVAObjectId> {
    size_t operator()(const TERVAPP_3_12_0::TERVAObjectId& id) const noexcept {
        return std::hash<unsigned long long>()(id.getValue());
    }
};
}  // namespace std
