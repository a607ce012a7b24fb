#include "TERVALayerMap.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "TERVADispAttLookUpTable.h"
#include "TERVAHostStatus.h"
#include "TERVALayer.h"

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace TERVAPP_3_12_0 {

// The layers of the dictionary by name, twice: by the narrow form of the
// name (byte for byte) and by its Unicode form (UTF-16 code units). Each
// name keeps its layers in dictionary order, so the first is the one a walk
// over the dictionary would find. `objects` is the dictionary's size that
// the index describes; any other size means the dictionary changed behind
// the map's back and the index is rebuilt.
class TERVALayerMap::LayerIndex {
public:
    TERVALayer* firstNarrow(const char* name) const { return first(byNarrow_, name); }
    TERVALayer* firstUnicode(const TERVAUString& name) const {
        return first(byUnicode_, unicodeKey(name));
    }

    void add(TERVALayer& layer) {
        const TERVAUString& name = layer.getLayerName();
        byNarrow_[name.c_str()].push_back(&layer);
        byUnicode_[unicodeKey(name)].push_back(&layer);
    }

    void remove(TERVALayer& layer) {
        const TERVAUString& name = layer.getLayerName();
        drop(byNarrow_, name.c_str(), &layer);
        drop(byUnicode_, unicodeKey(name), &layer);
    }

    void clear() {
        byNarrow_.clear();
        byUnicode_.clear();
        objects = 0;
    }

    unsigned long objects = 0;

private:
    using Layers = std::vector<TERVALayer*>;

    static std::u16string unicodeKey(const TERVAUString& name) {
        const icu::UnicodeString& text = name.getICUString();
        return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
    }

    template <typename Key>
    static TERVALayer* first(const std::unordered_map<Key, Layers>& index, const Key& key) {
        const auto found = index.find(key);
        return found == index.end() || found->second.empty() ? nullptr : found->second.front();
    }
    static TERVALayer* first(const std::unordered_map<std::string, Layers>& index,
                             const char* key) {
        return first(index, std::string(key != nullptr ? key : ""));
    }

    template <typename Key>
    static void drop(std::unordered_map<Key, Layers>& index, const Key& key, TERVALayer* layer) {
        const auto found = index.find(key);
        if (found == index.end()) return;
        Layers& layers = found->second;
        layers.erase(std::remove(layers.begin(), layers.end(), layer), layers.end());
        if (layers.empty()) index.erase(found);
    }
    static void drop(std::unordered_map<std::string, Layers>& index, const char* key,
                     TERVALayer* layer) {
        drop(index, std::string(key), layer);
    }

    std::unordered_map<std::string, Layers> byNarrow_;
    std::unordered_map<std::u16string, Layers> byUnicode_;
};

TERVALayerMap::TERVALayerMap(const TERVASession& session, const char* name,
                             TERVA::OPEN_MODE openMode, double referenceScale)
    : TERVAMap(session, name, openMode, referenceScale), index_(new LayerIndex) {}

TERVALayerMap::~TERVALayerMap() = default;

const char* TERVALayerMap::getClassName() const { return "TERVALayerMap"; }

TERVALayerMap::LayerIndex& TERVALayerMap::layerIndex() {
    LayerIndex& index = *index_;
    if (index.objects == getDictionaryCount()) return index;
    index.clear();
    TERVASList<TERVASpoType> objects;
    getAllFromDictionary(objects);
    for (const TERVASpoType& object : objects)
        if (TERVALayer* layer = dynamic_cast<TERVALayer*>(object.ptr())) index.add(*layer);
    index.objects = getDictionaryCount();
    return index;
}

long TERVALayerMap::addToDictionary(TERVASpatialObject& object) {
    LayerIndex& index = layerIndex();
    const long status = TERVAMap::addToDictionary(object);
    if (status != 0) return status;
    if (TERVALayer* layer = dynamic_cast<TERVALayer*>(&object)) index.add(*layer);
    ++index.objects;
    return 0;
}

long TERVALayerMap::removeFromDictionary(TERVASpatialObject& object) {
    LayerIndex& index = layerIndex();
    // Out of the index first: the dictionary may hold the last reference. A
    // layer that is not in the dictionary is not in the index either.
    if (TERVALayer* layer = dynamic_cast<TERVALayer*>(&object)) index.remove(*layer);
    const long status = TERVAMap::removeFromDictionary(object);
    if (status != 0) return status;
    --index.objects;
    return 0;
}

const long TERVALayerMap::getAttribInfo(const TERVAUString& layerName,
                                        TERVAArray<TERVAMetaAttribute>& attributes) {
    TERVALayer* layer = layerIndex().firstNarrow(layerName.c_str());
    if (layer == nullptr) return 0;
    const TERVASpoType keep(layer);  // alive while it answers
    return layer->getAttribInfo(attributes);
}

const long TERVALayerMap::setAnnotatorOnMap(const TERVAUString& layerName, bool on) {
    TERVALayer* layer = layerIndex().firstUnicode(layerName);
    if (layer == nullptr) return 0;
    const TERVASpoType keep(layer);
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
