#include "TERVASpatialDataSet.h"

#include <exception>
#include <list>
#include <unordered_map>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

struct TERVASpatialDataSet::Dictionary {
    // Insertion order; the maps point at the list's nodes, which never move.
    std::list<TERVASpoType> inOrder;
    using Position = std::list<TERVASpoType>::iterator;
    std::unordered_map<const TERVASpatialObject*, Position> byObject;
    std::unordered_map<TERVAObjectId, Position> byId;
};

namespace {

// Room for one more entry, so that the insert that follows cannot rehash
// (and so cannot throw after the list changed). The table grows by doubling:
// reserve(size + 1) alone may shrink a table that grew past it and grow it
// again on the next insert, a rehash of the whole table every few inserts.
template <typename Table>
void roomForOne(Table& table) {
    if (static_cast<double>(table.size() + 1) >
        table.max_load_factor() * static_cast<double>(table.bucket_count()))
        table.reserve(2 * (table.size() + 1));
}

}  // namespace

TERVASpatialDataSet::TERVASpatialDataSet(const TERVACoordSystem& coordSystem)
    : TERVASpatialObject(nullptr), coordSystem_(coordSystem), dictionary_(new Dictionary) {}

TERVASpatialDataSet::~TERVASpatialDataSet() { clearDictionary(); }

void TERVASpatialDataSet::clearDictionary() {
    // Taken out first, so that an object whose destructor turns to this data
    // set finds an empty dictionary rather than one being torn down.
    std::list<TERVASpoType> gone;
    gone.swap(dictionary_->inOrder);
    dictionary_->byObject.clear();
    dictionary_->byId.clear();
    for (TERVASpoType& object : gone) {
        // A survivor must not keep pointing at a data set about to die.
        if (object->getRefCount() > 1 && object->dataSet_ == this) object->dataSet_ = nullptr;
        object.reset();
    }
}

unsigned long TERVASpatialDataSet::getDictionaryCount() const {
    return static_cast<unsigned long>(dictionary_->inOrder.size());
}

long TERVASpatialDataSet::addToDictionary(TERVASpatialObject& object) {
    if (object.getDataSet() != this) return TERVAHostStatus::WRONG_DATA_SET;
    Dictionary& d = *dictionary_;
    if (d.byObject.count(&object) != 0) return TERVAHostStatus::DUPLICATE;
    const bool keyed = object.getId() != TERVAObjectId();
    if (keyed && d.byId.count(object.getId()) != 0) return TERVAHostStatus::DUPLICATE;
    try {
        roomForOne(d.byObject);
        if (keyed) roomForOne(d.byId);
        Dictionary::Position position = d.inOrder.insert(d.inOrder.end(), TERVASpoType(&object));
        d.byObject.emplace(&object, position);
        if (keyed) d.byId.emplace(object.getId(), position);
    } catch (const std::exception&) {
        // Nothing was added unless the list insert succeeded and a map insert
        // failed after its reserve, which cannot happen.
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
    return 0;
}

long TERVASpatialDataSet::removeFromDictionary(TERVASpatialObject& object) {
    Dictionary& d = *dictionary_;
    auto found = d.byObject.find(&object);
    if (found == d.byObject.end()) return TERVAHostStatus::NOT_FOUND;
    const Dictionary::Position position = found->second;
    d.byObject.erase(found);
    auto byId = d.byId.find(object.getId());
    if (byId != d.byId.end() && byId->second == position) d.byId.erase(byId);
    // The reference is dropped last, once the dictionary is consistent again.
    TERVASpoType reference = std::move(*position);
    d.inOrder.erase(position);
    return 0;
}

void TERVASpatialDataSet::getAllFromDictionary(TERVASList<TERVASpoType>& objects) const {
    objects.clear();
    for (const TERVASpoType& object : dictionary_->inOrder) objects.add(object, TERVA::TAIL);
}

TERVASpoType TERVASpatialDataSet::checkDictionary(const TERVAObjectId& id) const {
    auto found = dictionary_->byId.find(id);
    return found == dictionary_->byId.end() ? TERVASpoType() : *found->second;
}

bool TERVASpatialDataSet::isDictionaryEmpty() const { return dictionary_->inOrder.empty(); }

}  // namespace TERVAPP_3_12_0
