/*
 * Keeps the drawing settings of layers in a map from name to entry. Setters check their arguments
 * and make any copy first, and only then touch the map, so a refused call neither creates nor
 * changes an entry. Readers go through one shared look-up that never creates entries.
 */
#include "TERVADispAttLookUpTable.h"

#include <map>
#include <string>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

namespace {

// A new entry starts with both pointers null and the full scale range, so a setter that creates
// one only has to fill in its own part.
struct Entry {
    std::unique_ptr<TERVADisplayAttributes> attributes;
    unsigned int min = 0;
    unsigned int max = TERVADispAttLookUpTable::NO_MAX_SCALE;
    std::unique_ptr<TERVAAnnotator> annotator;
};

// Guards the setters that can create entries, so neither a null nor an empty name ever becomes a
// key.
bool usable(const char* name) { return name != nullptr && *name != '\0'; }

// A copy of `attributes`, or null with the status that refuses it.
std::unique_ptr<TERVADisplayAttributes> copyOf(const TERVADisplayAttributes& attributes,
                                               long& status) {
    // Attributes with a non-zero status are refused before their copy is attempted; callers then
    // test only the status.
    status = attributes.getStatus();
    if (status != 0) return nullptr;
    std::unique_ptr<TERVADisplayAttributes> copy(attributes.copy());
    if (!copy) status = TERVAHostStatus::COPY_FAILED;
    return copy;
}

}  // namespace

struct TERVADispAttLookUpTable::Entries {
    std::map<std::string, Entry> byName;

    // The null test comes first because the key is built as a std::string, which cannot take a
    // null pointer.
    const Entry* find(const char* name) const {
        if (name == nullptr) return nullptr;
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &it->second;
    }
};

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr unsigned int TERVADispAttLookUpTable::NO_MAX_SCALE;

TERVADispAttLookUpTable::TERVADispAttLookUpTable() : entries_(new Entries) {}

TERVADispAttLookUpTable::~TERVADispAttLookUpTable() = default;

long TERVADispAttLookUpTable::add(const char* name, const TERVADisplayAttributes& attributes,
                                  unsigned int min, unsigned int max) {
    if (!usable(name)) return TERVAHostStatus::INVALID_ARGUMENT;
    long status = 0;
    std::unique_ptr<TERVADisplayAttributes> copy = copyOf(attributes, status);
    if (status != 0) return status;
    // operator[] creates a missing entry, so it runs only after the copy has succeeded. Because
    // the copy exists before the old attributes are destroyed, passing in the table's own
    // attributes for this name also works.
    Entry& entry = entries_->byName[name];
    entry.attributes = std::move(copy);
    entry.min = min;
    entry.max = max;
    return 0;
}

long TERVADispAttLookUpTable::setDispAtts(const char* name,
                                          const TERVADisplayAttributes& attributes) {
    if (!usable(name)) return TERVAHostStatus::INVALID_ARGUMENT;
    long status = 0;
    std::unique_ptr<TERVADisplayAttributes> copy = copyOf(attributes, status);
    if (status != 0) return status;
    // Only the attributes are assigned; an existing entry keeps its scales and annotator.
    entries_->byName[name].attributes = std::move(copy);
    return 0;
}

long TERVADispAttLookUpTable::setScales(const char* name, unsigned int min, unsigned int max) {
    if (!usable(name)) return TERVAHostStatus::INVALID_ARGUMENT;
    Entry& entry = entries_->byName[name];
    entry.min = min;
    entry.max = max;
    return 0;
}

long TERVADispAttLookUpTable::setAnnotator(TERVAType<TERVAAnnotator>& annotator, const char* name) {
    if (!usable(name) || annotator == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    Entry& entry = entries_->byName[name];
    // Ownership moves from the holder to the entry, and reset destroys the annotator that was
    // there before.
    entry.annotator.reset(annotator.release());
    return 0;
}

long TERVADispAttLookUpTable::removeAnnotator(const char* name) {
    if (name == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    auto it = entries_->byName.find(name);
    // An empty name gets this far but matches nothing, as no setter stores one, so the call still
    // returns 0.
    if (it != entries_->byName.end()) it->second.annotator.reset();
    return 0;
}

long TERVADispAttLookUpTable::remove(const char* name) {
    if (name == nullptr) return TERVAHostStatus::NOT_FOUND;
    // Keys are unique, so erase returns 1 or 0: the number of entries removed.
    return entries_->byName.erase(name) == 1 ? 0 : TERVAHostStatus::NOT_FOUND;
}

const TERVADisplayAttributes* TERVADispAttLookUpTable::getDispAtts(const char* name) const {
    const Entry* entry = entries_->find(name);
    // Null covers two cases: no entry, or an entry created by setScales or setAnnotator that has
    // no attributes yet. Use hasEntry to tell them apart.
    return entry != nullptr ? entry->attributes.get() : nullptr;
}

const TERVAAnnotator* TERVADispAttLookUpTable::getAnnotator(const char* name) const {
    const Entry* entry = entries_->find(name);
    return entry != nullptr ? entry->annotator.get() : nullptr;
}

bool TERVADispAttLookUpTable::getScales(const char* name, unsigned int& min,
                                        unsigned int& max) const {
    const Entry* entry = entries_->find(name);
    if (entry == nullptr) return false;
    min = entry->min;
    max = entry->max;
    return true;
}

bool TERVADispAttLookUpTable::hasEntry(const char* name) const {
    return entries_->find(name) != nullptr;
}

unsigned int TERVADispAttLookUpTable::getCount() const {
    return static_cast<unsigned int>(entries_->byName.size());
}

}  // namespace TERVAPP_3_12_0
