#include "TERVAMemoryFeature.h"

#include <utility>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

TERVAMemoryFeature::TERVAMemoryFeature(TERVASpatialDataSet& map, const TERVAObjectId& id,
                                       TERVASpoTType<TERVAMemoryLayer> layer,
                                       TERVAType<TERVAGeometry> geometry, unsigned int row)
    : TERVALayerFeature(map, id),
      layer_(std::move(layer)),
      geometry_(std::move(geometry)),
      row_(row),
      rowSource_(*this) {
    if (geometry_ == nullptr)
        setStatus(TERVAHostStatus::INVALID_ARGUMENT);
    else if (geometry_->getStatus() != 0)
        setStatus(geometry_->getStatus());
    else
        setCover(geometry_->getCover());
}

TERVAMemoryFeature::~TERVAMemoryFeature() = default;

const char* TERVAMemoryFeature::getClassName() const { return "TERVAMemoryFeature"; }

TERVAType<TERVAGeometry> TERVAMemoryFeature::getGeometry(long& status) const {
    status = 0;
    if (geometry_ == nullptr) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return TERVAType<TERVAGeometry>();
    }
    TERVAType<TERVAGeometry> copy = geometry_->copy();
    if (copy == nullptr) status = TERVAHostStatus::COPY_FAILED;
    return copy;
}

TERVAArray<const TERVAAttributeSource*> TERVAMemoryFeature::getAttributeSources() const {
    TERVAArray<const TERVAAttributeSource*> sources;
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
    if (field < 0) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVADataItem>();
    }
    return feature_.layer_->getValue(feature_.row_, static_cast<unsigned int>(field));
}

}  // namespace TERVAPP_3_12_0
