#pragma once

// The maps a server serves: one per agent file, each built through a
// builder that the program supplies, kept read-only, and rebuilt on
// request (reload) while the old one goes on serving.
//
// A built map is not safe for use by two threads at once (its layers,
// images and geometry are plain objects, and a plug-in may hold data-set
// handles). Each served map therefore holds several copies of the same
// map, built from the same file, and a request borrows one copy for its
// own use (ServedMap::borrow), waiting while all are borrowed.
//
// Thread-safety: MapCatalog::current and ServedMap::borrow may be called
// from any thread; reload from one thread at a time. A snapshot stays valid
// (its maps with it) for as long as its holder keeps it, across reloads.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CrsTransform.h"
#include "TERVACover.h"
#include "TERVAMap.h"
#include "TERVASpOCol.h"

namespace terva_server {

// One layer of a map, as the service shows it.
struct LayerDescription {
    std::string name;                     // the service's layer name: "MAP:LAYER"
    std::string layerName;                // the map's name of the layer (its extent's)
    std::string predicate;                // the layer in a TERVALayerQuery: "name" or "name#N"
    bool queryable = false;               // a layer of features (raster layers are not)
    TERVAPP_3_12_0::TERVACover cover;     // in the map's CRS; null when it has none
    double minScale = 0, maxScale = -1;   // scale denominators; -1: no maximum
    std::vector<std::string> attributes;  // attribute names, in order
    // Its cover (the map's when it has none) in CRS:84, then in each CRS
    // the map is offered in; set by the catalog.
    std::vector<CrsBox> boxes;
};

// What the service shows of a map.
struct MapDescription {
    std::string name;   // the service's name of the map: the file's stem
    std::string title;  // the map's name
    std::string crs;    // "EPSG:3857"
    TERVAPP_3_12_0::TERVACover cover;
    std::vector<LayerDescription> layers;  // in drawing order, bottom first
    std::vector<CrsBox> boxes;             // as a layer's, for the whole map
    // The CRSs the map is offered in: its own first, then kOfferedCrs.
    std::vector<std::string> offeredCrs() const;
};

// One copy of a built map; the program's builder derives from it to keep
// whatever the map needs alive (agent, plug-in objects).
class MapCopy {
public:
    virtual ~MapCopy() = default;
    virtual TERVAPP_3_12_0::TERVAMap& map() = 0;
    // The objects the plug-in handed out beside the map (its images among
    // them), or null.
    virtual const TERVAPP_3_12_0::TERVASpOCol* objects() const = 0;
};

// Builds `copies` copies of the map of the agent file `path` and describes
// it (the description's name and layer names are set by the catalog).
// Returns false with a reason in `error` when the file does not build.
using MapBuilder =
    std::function<bool(const std::string& path, unsigned int copies, MapDescription& description,
                       std::vector<std::unique_ptr<MapCopy>>& built, std::string& error)>;

class ServedMap {
public:
    ServedMap(std::string path, MapDescription description,
              std::vector<std::unique_ptr<MapCopy>> copies);

    const std::string& path() const { return path_; }
    const MapDescription& description() const { return description_; }
    // The layer of that service name, or null.
    const LayerDescription* findLayer(const std::string& name) const;

    // A copy of the map for the borrower's use alone, handed back when the
    // lease ends. Blocks while every copy is out.
    class Lease {
    public:
        Lease(ServedMap& owner, MapCopy& copy) : owner_(&owner), copy_(&copy) {}
        Lease(Lease&& other) noexcept : owner_(other.owner_), copy_(other.copy_) {
            other.owner_ = nullptr;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        MapCopy& copy() { return *copy_; }

    private:
        ServedMap* owner_;
        MapCopy* copy_;
    };
    Lease borrow();

private:
    std::string path_;
    MapDescription description_;
    std::vector<std::unique_ptr<MapCopy>> copies_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<MapCopy*> free_;
};

class MapCatalog {
public:
    // What requests see: the maps at one moment.
    struct Snapshot {
        unsigned long sequence = 0;  // 1 at start, one more after each change
        std::vector<std::shared_ptr<ServedMap>> maps;
        // The map and layer of a service layer name ("MAP:LAYER"), or of a
        // map's own name (then `layer` is null). False when none matches.
        bool find(const std::string& name, std::shared_ptr<ServedMap>& map,
                  const LayerDescription*& layer) const;
    };
    using Log = std::function<void(const std::string&)>;

    MapCatalog(std::vector<std::string> paths, unsigned int copies, MapBuilder builder, Log log);

    // Builds every map. False (each failure logged) when any fails or two
    // files have the same name (stem).
    bool load();
    // Builds every map again: a map that builds replaces the old one; one
    // that fails keeps the old one, and the failure is logged. Returns the
    // number of maps replaced.
    unsigned int reload();

    std::shared_ptr<const Snapshot> current() const;

private:
    std::shared_ptr<ServedMap> build(const std::string& path);

    std::vector<std::string> paths_;
    unsigned int copies_;
    MapBuilder builder_;
    Log log_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Snapshot> current_;
};

// The stem of a path: "examples/town.agent" -> "town".
std::string fileStem(const std::string& path);

}  // namespace terva_server
