/*
 * Joins a geometry to one row of its layer's attribute table. The feature stores no values itself:
 * rowSource_ refers back to it and looks names up in the layer on each request.
 */
#include "TERVAMemoryFeature.h"

#include <utility>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

TERVAMemoryFeature::TERVAMemoryFeature(TERVASpatialDataSet& map, const TERVAObjectId& id,
                                       TERVASpoTType<TERVAMemoryLayer> layer,
                                       TERVAType<TERVAGeometry> geometry, unsigned int row)
    : TERVAGeometryFeature(map, id, std::move(geometry)),
      layer_(std::move(layer)),
      row_(row),
      rowSource_(*this) {}

TERVAMemoryFeature::~TERVAMemoryFeature() = default;

const char* TERVAMemoryFeature::getClassName() const { return "TERVAMemoryFeature"; }

TERVAArray<const TERVAAttributeSource*> TERVAMemoryFeature::getAttributeSources() const {
    TERVAArray<const TERVAAttributeSource*> sources;
    // A feature without a row offers no source, so NO_ROW is not used as a row number through this
    // list. The pointer leads into the feature and is valid only while the feature lives.
    if (row_ != NO_ROW) sources.append(&rowSource_);
    return sources;
}

bool TERVAMemoryFeature::RowSource::hasAttribute(const TERVAUString& name) const {
    return feature_.layer_->findField(name.c_str()) >= 0;
}

TERVAType<TERVADataItem> TERVAMemoryFeature::RowSource::getAttribute(const TERVAUString& name,
                                                                     long& status) const {
    status = 0;
    const int field = feature_.layer_->findField(name.c_str());
    // Only an unknown name is NOT_FOUND. A known field without a value gives a null item with
    // status 0.
    if (field < 0) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVADataItem>();
    }
    return feature_.layer_->getValue(feature_.row_, static_cast<unsigned int>(field));
}

}  // namespace TERVAPP_3_12_0
