/*
 * Builds maps from agent files and lends them out to concurrent requests. A request takes the
 * current snapshot, looks up a map or layer by name in it, then borrows one copy of that map; the
 * lease puts the copy back and wakes a waiter. Loading and reloading build new maps outside the
 * catalog's lock and then swap in a whole new snapshot under it, so readers never wait for a build
 * or see a half-changed list. A first successful load must come before any reload, which starts
 * from the snapshot in place.
 */
#include "MapCatalog.h"

#include <set>

#include "ServerStatus.h"

namespace terva_server {

// A dot at the start of the name is kept, so ".agent" stays ".agent" instead of becoming empty;
// only the last extension goes: "a/town.v2.agent" gives "town.v2".
std::string fileStem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The map's own CRS comes first and is skipped in the fixed list, so it appears once even when
// that list holds it too. The boxes made in build follow this order.
std::vector<std::string> MapDescription::offeredCrs() const {
    std::vector<std::string> all = {crs};
    for (const char* offered : kOfferedCrs)
        if (crs != offered) all.push_back(offered);
    return all;
}

ServedMap::ServedMap(std::string path, MapDescription description,
                     std::vector<std::unique_ptr<MapCopy>> copies)
    : path_(std::move(path)), description_(std::move(description)), copies_(std::move(copies)) {
    // The free list holds plain pointers into copies_, which keeps ownership; copies_ must not
    // change while the map lives.
    for (const auto& copy : copies_) free_.push_back(copy.get());
}

const LayerDescription* ServedMap::findLayer(const std::string& name) const {
    for (const LayerDescription& layer : description_.layers)
        if (layer.name == name) return &layer;
    return nullptr;
}

// The lease points back at this map without owning it, so the borrower must hold the map's
// shared_ptr until the lease has ended.
ServedMap::Lease ServedMap::borrow() {
    std::unique_lock<std::mutex> lock(mutex_);
    returned_.wait(lock, [this] { return !free_.empty(); });
    MapCopy* copy = free_.back();
    free_.pop_back();
    return Lease(*this, *copy);
}

ServedMap::Lease::~Lease() {
    // A moved-from lease has no owner; without this test the same copy would be put back twice and
    // lent to two threads.
    if (owner_ == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        owner_->free_.push_back(copy_);
    }
    owner_->returned_.notify_one();
}

// The layer returned points into the map's description, so it is valid only while the caller keeps
// `map`. On false neither output is touched.
bool MapCatalog::Snapshot::find(const std::string& name, std::shared_ptr<ServedMap>& map,
                                const LayerDescription*& layer) const {
    for (const auto& candidate : maps) {
        if (candidate->description().name == name) {
            map = candidate;
            layer = nullptr;
            return true;
        }
        if (const LayerDescription* found = candidate->findLayer(name)) {
            map = candidate;
            layer = found;
            return true;
        }
    }
    return false;
}

MapCatalog::MapCatalog(std::vector<std::string> paths, unsigned int copies, MapBuilder builder,
                       Log log)
    : paths_(std::move(paths)),
      copies_(std::max(1u, copies)),
      builder_(std::move(builder)),
      log_(std::move(log)) {}

std::shared_ptr<ServedMap> MapCatalog::build(const std::string& path) {
    MapDescription description;
    std::vector<std::unique_ptr<MapCopy>> copies;
    std::string error;
    // A builder that succeeds without giving a copy counts as a failure, since borrow would then
    // wait for ever.
    if (!builder_(path, copies_, description, copies, error) || copies.empty()) {
        log_(path + ": " + (error.empty() ? "the map does not build" : error));
        return nullptr;
    }
    description.name = fileStem(path);
    // The boxes of the capabilities, once per map: PROJ's transformations
    // are too slow to set up for every request.
    const std::vector<std::string> crs = description.offeredCrs();
    const auto boxesOf = [&](const TERVAPP_3_12_0::TERVACover& cover) {
        if (cover.isNull()) return std::vector<CrsBox>();
        return boxesIn(description.crs,
                       {cover.getMinX(), cover.getMinY(), cover.getMaxX(), cover.getMaxY()}, crs);
    };
    // The map's boxes must be ready before the loop, because layers without a cover take them
    // over.
    description.boxes = boxesOf(description.cover);
    for (LayerDescription& layer : description.layers) {
        layer.name = description.name + ":" + layer.predicate;
        layer.boxes = layer.cover.isNull() ? description.boxes : boxesOf(layer.cover);
    }
    return std::make_shared<ServedMap>(path, std::move(description), std::move(copies));
}

bool MapCatalog::load() {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->sequence = 1;
    std::set<std::string> names;
    bool ok = true;
    for (const std::string& path : paths_) {
        // Names are compared by stem, so "a/town.agent" and "b/town.agent" clash. The loop goes on
        // after a failure so that one run logs the problems of the other files too.
        if (!names.insert(fileStem(path)).second) {
            log_(path + ": " + std::to_string(kServerDuplicateName) + ": " +
                 serverStatusText(kServerDuplicateName) + " (" + fileStem(path) + ")");
            ok = false;
            continue;
        }
        std::shared_ptr<ServedMap> map = build(path);
        if (map == nullptr)
            ok = false;
        else
            snapshot->maps.push_back(std::move(map));
    }
    if (!ok) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(snapshot);
    return true;
}

unsigned int MapCatalog::reload() {
    const std::shared_ptr<const Snapshot> old = current();
    // Copies the list of pointers, not the maps, so a map that fails to rebuild is simply shared
    // by both snapshots. With three maps and one failure, 2 is returned and sequence goes from 1
    // to 2.
    auto snapshot = std::make_shared<Snapshot>(*old);
    unsigned int replaced = 0;
    for (auto& served : snapshot->maps) {
        std::shared_ptr<ServedMap> map = build(served->path());
        if (map == nullptr) {
            log_(served->path() + ": the map served before stays");
            continue;
        }
        served = std::move(map);
        ++replaced;
    }
    if (replaced == 0) return 0;
    snapshot->sequence = old->sequence + 1;
    // `old` still holds the replaced maps here and is destroyed after the lock is released, so
    // freeing them does not hold up current().
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(snapshot);
    return replaced;
}

std::shared_ptr<const MapCatalog::Snapshot> MapCatalog::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

}  // namespace terva_server
