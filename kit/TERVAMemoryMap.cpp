/*
 * Builds a map in memory from the records of an agent file. build() passes each record to the
 * caller's reader, computes the cover and then hands the published layers over. Objects are
 * entered in the dictionary, which answers getObject() and supplies the covers for updateCover().
 * Members must be added to a layer before it is published, because publishLayer() refuses a layer
 * without a cover and records the cover as it is then.
 */
#include "TERVAMemoryMap.h"

#include <cstring>
#include <string>

#include <new>

#include "TERVAHostStatus.h"
#include "TERVAMapProgress.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryLayer.h"
#include "TERVASpatialAgentFileHeader.h"
#include "TERVASpatialAgentFileInterface.h"

namespace TERVAPP_3_12_0 {

TERVAMemoryMap::TERVAMemoryMap(const TERVASession& session, const char* name,
                               TERVA::OPEN_MODE openMode, double referenceScale)
    : TERVALayerMap(session, name, openMode, referenceScale) {}

TERVASpoTType<TERVAMap> TERVAMemoryMap::build(const TERVASession& session, TERVASpOCol& objects,
                                              const TERVASpatialAgentFileInterface& agentFile,
                                              const RecordReader& readRecord, long& status) {
    try {
        const TERVASpatialAgentFileHeader& header = agentFile.getHeader();
        const char* title = header.getTag("title");
        TERVASpoTType<TERVAMemoryMap> map(
            new TERVAMemoryMap(session, title != nullptr ? title : header.getTag("format")));
        status = map->getStatus();
        const unsigned int records = agentFile.getNumRecords();
        // The first record that fails ends the loop, and its status becomes the result.
        for (unsigned int i = 0; status == 0 && i < records; ++i) {
            status = readRecord(*map, *agentFile.getRecord(i), i);
            TERVAMapProgress::report(i + 1, records);
        }
        if (status == 0) status = map->computeCover();
        if (status != 0) return TERVASpoTType<TERVAMap>();
        // Runs only after everything has succeeded, so a failed build adds nothing to the caller's
        // collection.
        map->handOver(objects);
        return TERVASpoTType<TERVAMap>(map);
    } catch (const std::bad_alloc&) {
        status = TERVAHostStatus::OUT_OF_MEMORY;
        return TERVASpoTType<TERVAMap>();
    }
}

// The dictionary is emptied in the body, before members such as topLevel_ are destroyed.
TERVAMemoryMap::~TERVAMemoryMap() { clearDictionary(); }

const char* TERVAMemoryMap::getClassName() const { return "TERVAMemoryMap"; }

// Looks only in the dictionary and leaves the status at 0 whatever the outcome, so callers must
// test the pointer.
TERVASpoType TERVAMemoryMap::getObject(const TERVAObjectId& id, long& status) {
    status = 0;
    return checkDictionary(id);
}

long TERVAMemoryMap::addExtent(const TERVASpatialExtent* extent, bool replace) {
    if (extent == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    return replace ? extents_.replaceExtent(*extent) : extents_.addExtent(*extent);
}

long TERVAMemoryMap::add(TERVASpatialObject& object) {
    // An object whose construction failed is turned away with its own status and does not enter
    // the dictionary.
    if (object.getStatus() != 0) return object.getStatus();
    return addToDictionary(object);
}

long TERVAMemoryMap::addMember(TERVAMemoryLayer& layer, TERVASpatialObject& member) {
    if (member.getStatus() != 0) return member.getStatus();
    if (member.getCover() == nullptr) return TERVAHostStatus::NO_COVER;
    // The member takes the layer's scales as they are now, so they must be set on the layer before
    // its members are added.
    member.setMinDataScale(layer.getMinDataScale());
    member.setMaxDataScale(layer.getMaxDataScale());
    long status = addToDictionary(member);
    if (status == 0) status = layer.index(member.getId(), *member.getCover());
    return status;
}

long TERVAMemoryMap::publishLayer(TERVAMemoryLayer& layer) {
    if (layer.getCover() == nullptr) return EMPTY_LAYER;
    TERVAMemRTreeExtent extent("TERVALayer", layer.getLayerName().c_str(), 0);
    long status = extent.getStatus();
    if (status == 0) status = extent.insert(layer.getId(), *layer.getCover());
    if (status == 0) status = addExtent(&extent, false);
    if (status != 0) return status;
    // The layer joins the list only after its extent has been accepted, so handOver() does not
    // pass on a layer whose publishing failed.
    topLevel_.push_back(TERVASpoType(&layer));
    return 0;
}

// The first layer that names a system gives it to a map that has none. Later layers are compared
// by exact text, so a difference in letter case alone also gives a warning. No coordinates are
// converted in any of these cases.
void TERVAMemoryMap::adoptCoordSystem(const char* layerName, const char* name) {
    const char* own = getCoordSystem().getName();
    if (name == nullptr || *name == '\0') {
        getWarnings().add(layerName, TERVAMapWarnings::NO_COORD_SYSTEM, 0,
                          "the layer names no coordinate system; taken as the map's");
    } else if (*own == '\0') {
        setCoordSystemName(name);
    } else if (std::strcmp(own, name) != 0) {
        const std::string text = std::string("the layer is in ") + name + ", the map in " + own +
                                 "; its coordinates are taken as they are";
        getWarnings().add(layerName, TERVAMapWarnings::OTHER, 0, text.c_str());
    }
}

void TERVAMemoryMap::handOver(TERVASpOCol& objects) const {
    for (const TERVASpoType& object : topLevel_) objects.append(object);
}

// Starts afresh from the dictionary rather than topLevel_, so objects entered through add() count
// as well. Objects without a cover are passed over, and if none has one the map's cover is cleared
// instead of keeping an old value.
long TERVAMemoryMap::updateCover() {
    TERVASList<TERVASpoType> objects;
    getAllFromDictionary(objects);
    TERVACover cover;
    for (const TERVASpoType& object : objects)
        if (const TERVACover* own = object->getCover()) cover = cover.unite(*own);
    if (cover.isNull())
        clearCover();
    else
        setCover(cover);
    return 0;
}

}  // namespace TERVAPP_3_12_0
