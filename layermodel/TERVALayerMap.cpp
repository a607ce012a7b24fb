#include "TERVALayerMap.h"

#include <cstring>
#include <new>

#include "TERVADispAttLookUpTable.h"
#include "TERVAHostStatus.h"
#include "TERVALayer.h"

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace TERVAPP_3_12_0 {

namespace {

// The first layer of `objects`, in list order, for which `matches` is true;
// null when there is none. Objects that are not layers are skipped.
template <typename Matches>
TERVALayer* findLayer(const TERVASList<TERVASpoType>& objects, Matches matches) {
    for (const TERVASpoType& object : objects) {
        TERVALayer* layer = dynamic_cast<TERVALayer*>(object.ptr());
        if (layer != nullptr && matches(*layer)) return layer;
    }
    return nullptr;
}

}  // namespace

TERVALayerMap::TERVALayerMap(const TERVASession& session, const char* name,
                             TERVA::OPEN_MODE openMode, double referenceScale)
    : TERVAMap(session, name, openMode, referenceScale) {}

TERVALayerMap::~TERVALayerMap() = default;

const char* TERVALayerMap::getClassName() const { return "TERVALayerMap"; }

const long TERVALayerMap::getAttribInfo(const TERVAUString& layerName,
                                        TERVAArray<TERVAMetaAttribute>& attributes) {
    // The handles keep every object alive while a layer answers.
    TERVASList<TERVASpoType> objects;
    getAllFromDictionary(objects);
    const char* wanted = layerName.c_str();
    TERVALayer* layer = findLayer(objects, [wanted](const TERVALayer& candidate) {
        return std::strcmp(candidate.getLayerName().c_str(), wanted) == 0;
    });
    return layer != nullptr ? layer->getAttribInfo(attributes) : 0;
}

const long TERVALayerMap::setAnnotatorOnMap(const TERVAUString& layerName, bool on) {
    TERVASList<TERVASpoType> objects;
    getAllFromDictionary(objects);
    TERVALayer* layer = findLayer(objects, [&layerName](const TERVALayer& candidate) {
        return candidate.getLayerName().getICUString() == layerName.getICUString();
    });
    if (layer == nullptr) return 0;
    if (on) return layer->showAnnotator();
    layer->hideAnnotator();  // what it reports is the layer's business
    return 0;
}

const long TERVALayerMap::setAnnotatorInTable(const TERVAUString& layerName,
                                              const TERVAAnnotator* annotator) {
    TERVADispAttLookUpTable& table = getDispAttLookUpTable();
    if (annotator == nullptr) return table.removeAnnotator(layerName.c_str());
    // The table only ever sees a copy, even an empty one (it decides what
    // that means); whatever it leaves in the holder is deleted with it.
    try {
        TERVAType<TERVAAnnotator> copy(annotator->copy());
        return table.setAnnotator(copy, layerName.c_str());
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

long TERVALayerMap::addSelInfo(const TERVASpoType& object, const TERVAGeometry& geometry,
                               TERVADList<TERVASelectionInfo>& selection,
                               TERVADList<double>* distances) {
    if (object == nullptr) return 0;
    if (const TERVALayer* layer = dynamic_cast<const TERVALayer*>(object.ptr()))
        return layer->addSelInfo(geometry, selection, distances);
    const TERVACover* cover = object->getCover();
    if (cover == nullptr) return 0;  // nothing to select it by
    const TERVASelectionInfo entry(object->getId(), cover->getMinX(), cover->getMinY(),
                                   cover->getMaxX(), cover->getMaxY());
    if (distances != nullptr) distances->add(0.0, TERVA::TAIL);
    selection.add(entry, TERVA::TAIL);
    return 0;
}

const TERVAPolygonSymbolizer& TERVALayerMap::getPolySymbolizer(
    const TERVAUString& /*layerName*/) const {
    // One for the whole library, made on first use and destroyed when the
    // library is unloaded.
    static const TERVAPolygonSymbolizer shared;
    return shared;
}

}  // namespace TERVAPP_3_12_0
