#include "GdalMap.h"

#include <ogr_feature.h>

#include <algorithm>
#include <cstring>

#include "GdalIds.h"
#include "GdalSourceLayer.h"
#include "TERVADataItem.h"
#include "TERVAHostStatus.h"
#include "TERVAPreparedGeometry.h"
#include "TERVASpatialDataSet.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

TERVACover unite(const TERVACover* a, const TERVACover& b) {
    if (a == nullptr || a->isNull()) return b;
    return TERVACover(std::min(a->getMinX(), b.getMinX()), std::min(a->getMinY(), b.getMinY()),
                      std::max(a->getMaxX(), b.getMaxX()), std::max(a->getMaxY(), b.getMaxY()));
}

}  // namespace

// ---- GdalMap -------------------------------------------------------------------

GdalMap::GdalMap(const TERVASession& session, const char* name)
    : TERVALayerMap(session, name, TERVA::READ_ONLY, 0.0) {}

GdalMap::~GdalMap() {
    // The objects go while the map is still whole.
    clearDictionary();
}

TERVASpoType GdalMap::getObject(const TERVAObjectId& id, long& status) {
    status = 0;
    if (ids::partFieldOf(id.getValue()) != 0) {
        const auto source = sourceLayers_.find(ids::layerOf(id.getValue()));
        if (source != sourceLayers_.end()) return source->second->fetchMember(id, status);
    }
    return checkDictionary(id);
}

long GdalMap::addSourceLayer(GdalSourceLayer& layer) {
    const long status = addToDictionary(layer);
    if (status != 0) return status;
    sourceLayers_[layer.getLayerNumber()] = &layer;
    return 0;
}

long GdalMap::addExtent(const TERVASpatialExtent* extent, bool replace) {
    if (extent == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    return replace ? extents_.replaceExtent(*extent) : extents_.addExtent(*extent);
}

long GdalMap::updateCover() {
    TERVASList<TERVASpoType> objects;
    getAllFromDictionary(objects);
    TERVACover cover;
    for (const TERVASpoType& object : objects)
        if (const TERVACover* own = object->getCover()) cover = unite(&cover, *own);
    if (cover.isNull())
        clearCover();
    else
        setCover(cover);
    return 0;
}

// ---- Field values ---------------------------------------------------------------

TERVAType<TERVADataItem> itemOf(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::NUMBER:
            return TERVAType<TERVADataItem>(new TERVANumberItem(value.number));
        case FieldValue::TEXT:
            return TERVAType<TERVADataItem>(new TERVATextItem(TERVAUString(value.text.c_str())));
        case FieldValue::NONE:
            break;
    }
    return TERVAType<TERVADataItem>();  // a field without a value
}

void readFieldValues(const OGRFeature& feature, const std::vector<unsigned int>& schemaOf,
                     const std::vector<bool>& numeric, FieldValue* row) {
    for (std::size_t f = 0; f < schemaOf.size(); ++f) {
        const int field = static_cast<int>(f);
        if (!feature.IsFieldSetAndNotNull(field)) continue;
        FieldValue& value = row[schemaOf[f]];
        if (numeric[f]) {
            value.kind = FieldValue::NUMBER;
            value.number = feature.GetFieldAsDouble(field);
        } else {
            value.kind = FieldValue::TEXT;
            value.text = feature.GetFieldAsString(field);
        }
    }
}

// ---- FieldSchema ----------------------------------------------------------------

unsigned int FieldSchema::addField(const std::string& name, const char* typeName, int width,
                                   bool numeric) {
    const auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    const unsigned int index = static_cast<unsigned int>(names_.size());
    names_.push_back(name);
    typeNames_.push_back(typeName != nullptr ? typeName : "");
    widths_.push_back(width > 0 ? width : 0);
    numeric_.push_back(numeric);
    index_.emplace(name, index);
    return index;
}

int FieldSchema::find(const char* name) const {
    if (name == nullptr) return -1;
    const auto found = index_.find(name);
    return found != index_.end() ? static_cast<int>(found->second) : -1;
}

// ---- GdalLayer ------------------------------------------------------------------

GdalLayer::GdalLayer(GdalMap& map, const TERVATextualAttributes& attributes,
                     const TERVAObjectId& id, const char* fileName, const char* name,
                     FieldSchema schema)
    : TERVALayer(map, attributes, id, fileName),
      name_(name),
      schema_(std::move(schema)),
      members_("GdalFeature", name != nullptr && *name != '\0' ? name : "layer", 0) {
    if (getStatus() == 0 && members_.getStatus() != 0) setStatus(members_.getStatus());
}

GdalLayer::~GdalLayer() = default;

long GdalLayer::showAnnotator() {
    annotatorShown_ = true;
    return 0;
}

long GdalLayer::hideAnnotator() {
    annotatorShown_ = false;
    return 0;
}

unsigned int GdalLayer::addRow() {
    values_.resize(values_.size() + schema_.getCount());
    return rows_++;
}

long GdalLayer::addMember(const TERVAObjectId& id, const TERVACover& cover) {
    const long status = members_.insert(id, cover);
    if (status != 0) return status;
    setCover(unite(getCover(), cover));
    return 0;
}

TERVAType<TERVAOIdCol> GdalLayer::query(const TERVACover& cover, long& status) const {
    status = 0;
    TERVASpatialDataSet* map = getDataSet();
    if (map == nullptr) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVAOIdCol>();
    }
    const TERVAType<TERVAOIdCol> candidates(members_.query(cover, status));
    if (status != 0 || candidates == nullptr) return TERVAType<TERVAOIdCol>();

    // The cover only names candidates; the geometry decides. The window is
    // prepared once for all of them (on this thread, for this query only).
    // Testing the whole window is what intersectXY does: a member's
    // geometry lies within its own cover.
    const TERVARectangleGeometry rectangle(cover);
    const TERVAPreparedGeometry window(rectangle);
    if (window.getStatus() != 0) {
        status = window.getStatus();
        return TERVAType<TERVAOIdCol>();
    }
    TERVAType<TERVAOIdCol> found(new TERVAOIdCol);
    for (const TERVAObjectId& id : *candidates) {
        const TERVASpoType member = map->getObject(id, status);
        if (status != 0) return TERVAType<TERVAOIdCol>();
        if (member == nullptr) continue;  // taken out of the map meanwhile
        const auto* feature = dynamic_cast<const GdalFeature*>(member.ptr());
        const bool meets = feature != nullptr
                               ? window.relate(feature->geometry(), TERVA::INTERSECTS, status)
                               : member->intersectXY(cover, status);
        if (status != 0) return TERVAType<TERVAOIdCol>();
        if (meets) found->add(id, TERVA::TAIL);
    }
    if (found->getCount() == 0) return TERVAType<TERVAOIdCol>();
    return found;
}

long GdalLayer::addSelInfo(const TERVAGeometry& geometry, TERVADList<TERVASelectionInfo>& selection,
                           TERVADList<double>* distances) const {
    if (geometry.getStatus() != 0) return geometry.getStatus();
    TERVASpatialDataSet* map = getDataSet();
    if (map == nullptr) return TERVAHostStatus::NOT_FOUND;
    long status = 0;
    const TERVAType<TERVAOIdCol> candidates(members_.query(geometry.getCover(), status));
    if (status != 0 || candidates == nullptr) return status;
    // One selecting geometry against many members: prepared once here.
    const TERVAPreparedGeometry selecting(geometry);
    for (const TERVAObjectId& id : *candidates) {
        const TERVASpoType member = map->getObject(id, status);
        if (status != 0) return status;
        if (member == nullptr || member->getCover() == nullptr) continue;
        const TERVAType<TERVAGeometry> shape = member->getGeometry(status);
        if (status != 0) return status;
        if (shape == nullptr) continue;
        // A geometry class that GEOS cannot prepare asks the member's own.
        const bool meets = selecting.getStatus() == 0
                               ? selecting.relate(*shape, TERVA::INTERSECTS, status)
                               : shape->relate(geometry, TERVA::INTERSECTS, status);
        if (status != 0) return status;
        if (!meets) continue;
        const TERVACover& c = *member->getCover();
        selection.add(TERVASelectionInfo(id, c.getMinX(), c.getMinY(), c.getMaxX(), c.getMaxY()),
                      TERVA::TAIL);
        if (distances != nullptr) distances->add(0.0, TERVA::TAIL);
    }
    return 0;
}

// ---- GdalFeature ----------------------------------------------------------------

GdalFeature::GdalFeature(GdalMap& map, const TERVAObjectId& id, TERVASpoTType<GdalLayer> layer,
                         TERVAType<TERVAGeometry> geometry, unsigned int row, long long fid)
    : TERVALayerFeature(map, id),
      layer_(std::move(layer)),
      geometry_(std::move(geometry)),
      row_(row),
      fields_(*this),
      fid_(fid) {
    setCover(geometry_->getCover());
}

GdalFeature::~GdalFeature() = default;

TERVAType<TERVAGeometry> GdalFeature::getGeometry(long& status) const {
    status = 0;
    TERVAType<TERVAGeometry> copy = geometry_->copy();
    if (copy == nullptr) status = TERVAHostStatus::COPY_FAILED;
    return copy;
}

TERVAArray<const TERVAAttributeSource*> GdalFeature::getAttributeSources() const {
    TERVAArray<const TERVAAttributeSource*> sources;
    sources.reserve(2);
    sources.append(&fields_);
    sources.append(&fid_);
    return sources;
}

bool GdalFeature::FieldSource::hasAttribute(const TERVAUString& name) const {
    return feature_.layer_->getSchema().find(name.c_str()) >= 0;
}

TERVAType<TERVADataItem> GdalFeature::FieldSource::getAttribute(const TERVAUString& name,
                                                                long& status) const {
    status = 0;
    const GdalLayer& layer = *feature_.layer_;
    const int field = layer.getSchema().find(name.c_str());
    if (field < 0) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVADataItem>();
    }
    return itemOf(layer.value(feature_.row_, static_cast<unsigned int>(field)));
}

bool FidSource::hasAttribute(const TERVAUString& name) const {
    return std::strcmp(name.c_str(), "FID") == 0;
}

TERVAType<TERVADataItem> FidSource::getAttribute(const TERVAUString& name, long& status) const {
    status = 0;
    if (!hasAttribute(name)) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVADataItem>();
    }
    return TERVAType<TERVADataItem>(new TERVANumberItem(static_cast<double>(fid_)));
}

}  // namespace terva_gdal
