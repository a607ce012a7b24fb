#include "TERVAMemoryMap.h"

#include "TERVAHostStatus.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryLayer.h"

namespace TERVAPP_3_12_0 {

TERVAMemoryMap::TERVAMemoryMap(const TERVASession& session, const char* name,
                               TERVA::OPEN_MODE openMode, double referenceScale)
    : TERVALayerMap(session, name, openMode, referenceScale) {}

TERVAMemoryMap::~TERVAMemoryMap() { clearDictionary(); }

const char* TERVAMemoryMap::getClassName() const { return "TERVAMemoryMap"; }

TERVASpoType TERVAMemoryMap::getObject(const TERVAObjectId& id, long& status) {
    status = 0;
    return checkDictionary(id);
}

long TERVAMemoryMap::addExtent(const TERVASpatialExtent* extent, bool replace) {
    if (extent == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    return replace ? extents_.replaceExtent(*extent) : extents_.addExtent(*extent);
}

long TERVAMemoryMap::add(TERVASpatialObject& object) {
    if (object.getStatus() != 0) return object.getStatus();
    return addToDictionary(object);
}

long TERVAMemoryMap::addMember(TERVAMemoryLayer& layer, TERVASpatialObject& member) {
    if (member.getStatus() != 0) return member.getStatus();
    if (member.getCover() == nullptr) return TERVAHostStatus::NO_COVER;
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
    topLevel_.push_back(TERVASpoType(&layer));
    return 0;
}

void TERVAMemoryMap::handOver(TERVASpOCol& objects) const {
    for (const TERVASpoType& object : topLevel_) objects.append(object);
}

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
