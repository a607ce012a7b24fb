#pragma once

#include <functional>
#include <vector>

#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVALayerExport.h"
#include "TERVALayerMap.h"
#include "TERVASpOCol.h"
#include "TERVASpoTType.h"

namespace TERVAPP_3_12_0 {

class TERVAMemoryLayer;
class TERVASpatialAgentFileInterface;
class TERVASpatialAgentFileRecord;

// A layer map held in memory, with its own dictionary, extent manager and
// display-attribute look-up table: the map of a plug-in that reads its data
// whole while it builds the map.
//
// What every plug-in's map factory must do (TERVASpatialAgent::
// addDataTypePlugIn), whether it uses this class or not:
// - `objects` (the factory's TERVASpOCol& argument) is the caller's
//   collection. On success the factory appends the map's top-level objects
//   to it, in record order: each vector layer, each image (createImages
//   appends its images to the collection it is given). Applications draw
//   and list images through it (images have no ids), and it keeps them
//   alive beside the map. On failure the factory releases its map, returns
//   an empty handle with a nonzero status and leaves `objects` as it was:
//   build into a collection of your own and append at the end (handOver).
// - For a layer to be listed (agentfile map, a renderer) and queried
//   (TERVALayerQuery with the layer's name as its predicate), the map
//   registers one extent per layer, named after the layer (number 0), whose
//   entries name what the layer holds: for a vector layer one entry, the
//   layer itself under its id and cover (a kind of "TERVALayer"), so a
//   query meets the layer and descends into its own query; for images the
//   extent createImages adds. The layer is in the map's dictionary, so that
//   getObject finds it by id and the map's operations by name find it,
//   and its members are there too (getObject must find every id a layer's
//   query or an extent reports). The look-up table holds the layer's
//   display attributes and scale limits under its name (TERVALayerLook).
//   The map's cover holds every layer's (a map without a cover finds
//   nothing).
// - Whatever was noticed and not failed for (skipped rows, geometries
//   repaired, data without a coordinate system) goes to the map's warnings
//   (TERVALayerMap::getWarnings), one warning per layer and kind, with a
//   count.
//
// This class does the map's part: ids, dictionary, extents, cover and the
// top-level objects. Building a map with it:
//   TERVASpoTType<TERVAMemoryMap> map(new TERVAMemoryMap(session, title));
//   TERVASpoTType<TERVAMemoryLayer> layer(new TERVAMemoryLayer(
//       *map, TERVATextualAttributes(name, nullptr, nullptr, 0), map->nextId(), file, name));
//   map->add(*layer);
//   TERVALayerLook::showVectorLayer(*map, *layer, record);   // scale limits, look
//   ... per item: a TERVAMemoryFeature with map->nextId(), then map->addMember(*layer, *feature)
//   map->publishLayer(*layer);                                // extent, top level
//   map->computeCover();
//   map->handOver(objects);                                   // on success only
// Each step returns a status; stop at the first that is not 0. A plug-in
// that makes one layer per record leaves the rest to build(), which keeps
// the factory's contract above.
//
// Thread-safety: build on one thread. Once built, and while nobody changes
// it, getObject and the layers' queries may run on several threads.
// Lifetime as for every map: reference-counted; the dictionary's objects go
// when the map goes, while it is still whole.
class TERVALAYER_EXPORT TERVAMemoryMap : public TERVALayerMap {
public:
    // Status code: publishLayer of a layer without a cover (no member has
    // been added): it would have nothing to be listed or queried by.
    static constexpr long EMPTY_LAYER = 108958;
    // Status code for plug-ins (the library returns it from none of its
    // own operations): a layer's data cannot be read, a file that cannot be
    // opened or whose contents are malformed. The plug-in's failure detail,
    // or a warning's text, says which and why.
    static constexpr long UNREADABLE_DATA = 108959;

    // Reads one record (the agent file's record `index`) into `map`: its
    // layer or images, published (publishLayer, publish). Returns a status.
    using RecordReader = std::function<long(
        TERVAMemoryMap& map, const TERVASpatialAgentFileRecord& record, unsigned int index)>;

    // The whole of a map factory for a plug-in that reads the records one
    // by one: a new map named after the header's "title" (else its
    // "format"), `readRecord` for each record in file order (the progress
    // reported to the calling thread's listener after each,
    // TERVAMapProgress), then the cover. On success the map, with its
    // top-level objects appended to `objects` and `status` 0; on the first
    // nonzero status (or memory running out: TERVAHostStatus::
    // OUT_OF_MEMORY) an empty handle, that status and `objects` as it was.
    // `readRecord` must let no exception other than std::bad_alloc leave it.
    static TERVASpoTType<TERVAMap> build(const TERVASession& session, TERVASpOCol& objects,
                                         const TERVASpatialAgentFileInterface& agentFile,
                                         const RecordReader& readRecord, long& status);

    // An empty map named `name`; the four arguments go to TERVALayerMap.
    TERVAMemoryMap(const TERVASession& session, const char* name,
                   TERVA::OPEN_MODE openMode = TERVA::READ_ONLY, double referenceScale = 0.0);

    // The object of the dictionary with that id; an empty handle with
    // status 0 when there is none.
    TERVASpoType getObject(const TERVAObjectId& id, long& status) override;
    TERVADispAttLookUpTable& getDispAttLookUpTable() override { return table_; }
    TERVAExtentManager& getExtentManager() override { return extents_; }
    // Adds a copy of the extent, or replaces the one of its name and number
    // when `replace` is true (TERVAExtentManager's status). Null:
    // TERVAHostStatus::INVALID_ARGUMENT.
    long addExtent(const TERVASpatialExtent* extent, bool replace) override;

    // -- Building -----------------------------------------------------------
    // A new id, unique in the map: 1, 2, 3 ... in the order asked.
    TERVAObjectId nextId() { return TERVAObjectId(++lastId_); }

    // Puts `object` (a layer, an image, any object of this map) into the
    // dictionary, which keeps it alive until the map goes. Returns 0, the
    // object's status when it has one, or the dictionary's.
    long add(TERVASpatialObject& object);

    // Puts `member` (an object of this map with a cover, normally a
    // TERVAMemoryFeature of `layer`) into the dictionary and indexes it in
    // `layer` (TERVAMemoryLayer::index). The member gets the layer's scale
    // limits. Returns 0; the member's status; TERVAHostStatus::NO_COVER
    // for a member without a cover; or the dictionary's or R-tree's status.
    long addMember(TERVAMemoryLayer& layer, TERVASpatialObject& member);

    // Registers `layer` (already in the dictionary, with its members) for
    // listing and queries: an extent of kind "TERVALayer" named after the
    // layer (its narrow name, number 0) with the layer as its one entry,
    // and the layer among the map's top-level objects. Returns 0;
    // EMPTY_LAYER for a layer without a cover; or the extent's status (an
    // extent of that name already there: the extent manager's).
    long publishLayer(TERVAMemoryLayer& layer);

    // Adds `object` (an image, for instance) to the map's top-level objects
    // without an extent of its own.
    void publish(const TERVASpoType& object) { topLevel_.push_back(object); }

    // Appends the top-level objects, in the order they were published, to
    // `objects` (the factory's collection, on success).
    void handOver(TERVASpOCol& objects) const;

    // Names the map's coordinate system (TERVASpatialDataSet::
    // getCoordSystem); null: unknown.
    void setCoordSystemName(const char* name) { setCoordSystem(TERVACoordSystem(name)); }

    // One coordinate system per map, for a plug-in whose layers name theirs
    // and are not transformed: the layer `layerName` says its data is in
    // `name`. The first name given becomes the map's; a layer without one
    // (null or "") gets a NO_COORD_SYSTEM warning (its data is taken as in
    // the map's), a layer naming another (compared byte for byte) a warning
    // of kind OTHER (its coordinates are taken as they are).
    void adoptCoordSystem(const char* layerName, const char* name);

    // Computes the map's cover: the union of the covers of the objects in
    // its dictionary (no cover when none has one). 0.
    long computeCover() { return updateCover(); }

    // "TERVAMemoryMap".
    const char* getClassName() const override;

protected:
    // Empties the dictionary first, so that its objects go while the map is
    // still whole.
    ~TERVAMemoryMap() override;

    // As computeCover.
    long updateCover() override;

private:
    TERVADispAttLookUpTable table_;
    TERVAExtentManager extents_;
    unsigned long long lastId_ = 0;
    std::vector<TERVASpoType> topLevel_;
};

}  // namespace TERVAPP_3_12_0
