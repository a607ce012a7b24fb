/*
 * Routes object lookups between members held in memory and members fetched from a source layer,
 * and supplies the attribute values of features. The id alone decides the route: its part field
 * tells a layer from a member, and its layer number finds the source layer. Field values go into
 * rows whose columns the schema numbers, with fields of the same name sharing a column. A feature
 * also offers its FID as an attribute, next to those of its base class.
 */
#include "GdalMap.h"

#include <ogr_feature.h>

#include <cstring>

#include "GdalIds.h"
#include "GdalSourceLayer.h"
#include "TERVADataItem.h"
#include "TERVAHostStatus.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

// ---- GdalMap -------------------------------------------------------------------

GdalMap::GdalMap(const TERVASession& session, const char* name) : TERVAMemoryMap(session, name) {}

GdalMap::~GdalMap() = default;

TERVASpoType GdalMap::getObject(const TERVAObjectId& id, long& status) {
    status = 0;
    // Member 0 of feature 5 in layer 3 has part field 1, so layer 3 is looked up among the source
    // layers. A layer's own id has part field 0 and goes straight to the base map, as do members
    // of layers not registered here.
    if (ids::partFieldOf(id.getValue()) != 0) {
        const auto source = sourceLayers_.find(ids::layerOf(id.getValue()));
        if (source != sourceLayers_.end()) return source->second->fetchMember(id, status);
    }
    return TERVAMemoryMap::getObject(id, status);
}

long GdalMap::addSourceLayer(GdalSourceLayer& layer) {
    const long status = addToDictionary(layer);
    if (status != 0) return status;
    // Registered only after the dictionary accepted the layer, so a refused one is never asked for
    // members. The map stores a plain pointer and does not own the layer through it.
    sourceLayers_[layer.getLayerNumber()] = &layer;
    return 0;
}

// ---- Field values ---------------------------------------------------------------

void readFieldValues(const OGRFeature& feature, const std::vector<unsigned int>& schemaOf,
                     const std::vector<bool>& numeric, FieldValue* row) {
    for (std::size_t f = 0; f < schemaOf.size(); ++f) {
        const int field = static_cast<int>(f);
        // An unset or null field leaves its column as the caller prepared it. With schemaOf = {2,
        // 0}, field 0 goes to row[2] and field 1 to row[0], so the row must reach the highest
        // index listed.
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
    // The first field of a name fixes its type, width and numeric flag; later ones only get its
    // index. Adding A, B, A returns 0, 1, 0.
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

// ---- GdalFeature ----------------------------------------------------------------

GdalFeature::GdalFeature(GdalMap& map, const TERVAObjectId& id,
                         TERVASpoTType<TERVAMemoryLayer> layer, TERVAType<TERVAGeometry> geometry,
                         unsigned int row, long long fid)
    : TERVAMemoryFeature(map, id, std::move(layer), std::move(geometry), row), fid_(fid) {}

GdalFeature::~GdalFeature() = default;

TERVAArray<const TERVAAttributeSource*> GdalFeature::getAttributeSources() const {
    TERVAArray<const TERVAAttributeSource*> sources = TERVAMemoryFeature::getAttributeSources();
    // The pointer refers to a member of this feature, so it must not be used after the feature is
    // gone.
    sources.append(&fid_);
    return sources;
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
    // A double holds whole numbers exactly up to 2^53, well above the largest FID an object id can
    // carry.
    return TERVAType<TERVADataItem>(new TERVANumberItem(static_cast<double>(fid_)));
}

}  // namespace terva_gdal
