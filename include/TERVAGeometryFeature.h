#pragma once

#include "TERVAGeometry.h"
#include "TERVALayerExport.h"
#include "TERVALayerFeature.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// A layer feature that owns its geometry: the base of the kit's memory
// feature (TERVAMemoryFeature) and of plug-in features read from a source
// on demand. A derived class supplies getLayer and its attribute sources.
class TERVALAYER_EXPORT TERVAGeometryFeature : public TERVALayerFeature {
public:
    // A copy of the geometry; status 0, or TERVAHostStatus::COPY_FAILED
    // (or INVALID_ARGUMENT for a feature without one) with an empty holder.
    TERVAType<TERVAGeometry> getGeometry(long& status) const override;

    // The feature's own geometry (not a copy); only for a feature whose
    // status is 0. Valid while the feature lives.
    const TERVAGeometry& geometry() const { return *geometry_; }

protected:
    // A feature of `map` with the id `id` and `geometry`, whose cover is
    // the feature's. A null geometry, or one with a nonzero status, gives
    // the feature the status TERVAHostStatus::INVALID_ARGUMENT or the
    // geometry's, and no cover.
    TERVAGeometryFeature(TERVASpatialDataSet& map, const TERVAObjectId& id,
                         TERVAType<TERVAGeometry> geometry);
    ~TERVAGeometryFeature() override;

private:
    TERVAType<TERVAGeometry> geometry_;
};

}  // namespace TERVAPP_3_12_0
