/*
 * Holds a feature's geometry and derives its status and cover from it once, at construction.
 * Callers get copies through getGeometry(), so their changes do not reach the held one.
 */
#include "TERVAGeometryFeature.h"

#include <utility>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

TERVAGeometryFeature::TERVAGeometryFeature(TERVASpatialDataSet& map, const TERVAObjectId& id,
                                           TERVAType<TERVAGeometry> geometry)
    : TERVALayerFeature(map, id), geometry_(std::move(geometry)) {
    // A missing or failed geometry sets the status and leaves the cover unset.
    if (geometry_ == nullptr)
        setStatus(TERVAHostStatus::INVALID_ARGUMENT);
    else if (geometry_->getStatus() != 0)
        setStatus(geometry_->getStatus());
    else
        setCover(geometry_->getCover());
}

TERVAGeometryFeature::~TERVAGeometryFeature() = default;

TERVAType<TERVAGeometry> TERVAGeometryFeature::getGeometry(long& status) const {
    status = 0;
    if (geometry_ == nullptr) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return TERVAType<TERVAGeometry>();
    }
    TERVAType<TERVAGeometry> copy = geometry_->copy();
    // A failed copy returns null with COPY_FAILED.
    if (copy == nullptr) status = TERVAHostStatus::COPY_FAILED;
    return copy;
}

}  // namespace TERVAPP_3_12_0
