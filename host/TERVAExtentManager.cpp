/*
 * Owns copies of spatial extents in a list that keeps insertion order, with a map from name and
 * number to list positions for fast look-up. Adding and replacing share put, which finishes every
 * check and the copy before it changes anything. The list and the map must always describe the
 * same extents, so each insertion or removal updates both.
 */
#include "TERVAExtentManager.h"

#include <list>
#include <map>
#include <string>
#include <utility>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

struct TERVAExtentManager::Extents {
    // In the order added; the index points into the list, whose nodes never
    // move, so removal is cheap too.
    std::list<std::unique_ptr<TERVASpatialExtent>> inOrder;
    using Key = std::pair<std::string, unsigned int>;
    // Each iterator stays valid until its own list node is erased, whatever happens to the other
    // nodes.
    std::map<Key, std::list<std::unique_ptr<TERVASpatialExtent>>::iterator> byKey;
};

TERVAExtentManager::TERVAExtentManager() : extents_(new Extents) {}

TERVAExtentManager::~TERVAExtentManager() = default;

TERVASpatialExtent* TERVAExtentManager::getExtent(int /*reserved*/, const char* name,
                                                  unsigned int number) {
    if (name == nullptr) return nullptr;
    auto it = extents_->byKey.find(Extents::Key(name, number));
    return it == extents_->byKey.end() ? nullptr : it->second->get();
}

long TERVAExtentManager::put(const TERVASpatialExtent& extent, bool replace) {
    if (extent.getStatus() != 0) return extent.getStatus();
    Extents::Key key(extent.getName(), extent.getNumber());
    auto found = extents_->byKey.find(key);
    // Refusing a duplicate here avoids making a copy that would be thrown away.
    if (found != extents_->byKey.end() && !replace) return TERVAHostStatus::DUPLICATE;
    std::unique_ptr<TERVASpatialExtent> copy(extent.copy());
    if (!copy) return TERVAHostStatus::COPY_FAILED;
    if (found != extents_->byKey.end()) {
        // Swapping inside the existing node keeps the extent's place in the order, and the map
        // needs no update because the key is the same. The copy was made earlier, so replacing an
        // extent with the manager's own object is also possible.
        found->second->swap(copy);  // the old one dies with `copy`
        return 0;
    }
    // insert returns the new node's position, which the index then stores.
    auto position = extents_->inOrder.insert(extents_->inOrder.end(), std::move(copy));
    extents_->byKey.emplace(std::move(key), position);
    return 0;
}

long TERVAExtentManager::addExtent(const TERVASpatialExtent& extent) { return put(extent, false); }

long TERVAExtentManager::replaceExtent(const TERVASpatialExtent& extent) {
    return put(extent, true);
}

long TERVAExtentManager::removeExtent(const char* name, unsigned int number) {
    if (name == nullptr) return TERVAHostStatus::NOT_FOUND;
    auto it = extents_->byKey.find(Extents::Key(name, number));
    if (it == extents_->byKey.end()) return TERVAHostStatus::NOT_FOUND;
    // The list node goes first, since its position is read from the map entry erased next. `name`
    // is not read after the look-up, so it may be the text of the extent being destroyed.
    extents_->inOrder.erase(it->second);
    extents_->byKey.erase(it);
    return 0;
}

unsigned int TERVAExtentManager::getExtentCount() const {
    return static_cast<unsigned int>(extents_->inOrder.size());
}

long TERVAExtentManager::getAllExtentInfo(TERVAArray<const char*>& names,
                                          TERVAArray<unsigned int>& numbers,
                                          TERVAArray<const char*>& kinds,
                                          TERVAArray<EXTENTSTATE>& states) const {
    // All four arrays get the same length, so index i describes one extent across them; with no
    // extents they end up empty.
    const unsigned int count = getExtentCount();
    names.resize(count);
    numbers.resize(count);
    kinds.resize(count);
    states.resize(count);
    unsigned int i = 0;
    for (const auto& extent : extents_->inOrder) {
        names[i] = extent->getName();
        numbers[i] = extent->getNumber();
        kinds[i] = extent->getKind();
        states[i] = extent->getEntryCount() > 0 ? EXTENT_FILLED : EXTENT_EMPTY;
        ++i;
    }
    return 0;
}

}  // namespace TERVAPP_3_12_0
