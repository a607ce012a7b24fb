#pragma once

#include "TERVAAttributeSource.h"
#include "TERVAGeometryFeature.h"
#include "TERVALayerExport.h"
#include "TERVAMemoryLayer.h"
#include "TERVASpoTType.h"

namespace TERVAPP_3_12_0 {

// A member of a TERVAMemoryLayer: one geometry, and the attribute values of
// one row of its layer's table.
//
// The feature holds a handle to its layer, which therefore outlives it,
// and its own geometry, whose cover is the feature's cover. A plug-in that
// has more to answer derives from it and hands out further attribute
// sources after the row's (getAttributeSources).
//
// Thread-safety and lifetime as for TERVAMemoryLayer and every layer
// feature (TERVALayerFeature).
class TERVALAYER_EXPORT TERVAMemoryFeature : public TERVAGeometryFeature {
public:
    // No row: the feature has no attribute values of its layer's table.
    static constexpr unsigned int NO_ROW = ~0u;

    // A member of `layer` (not empty) in `map` with the id `id`, the
    // geometry `geometry` (valid, as the plug-in's data allows: relations
    // on a geometry that is not valid are the geometry engine's guess) and
    // the row `row` of the layer's table (below its row count) or NO_ROW.
    // A null geometry, or one with a nonzero status, gives the feature the
    // status TERVAHostStatus::INVALID_ARGUMENT or the geometry's, and no
    // cover; TERVAMemoryMap::addMember refuses such a feature.
    TERVAMemoryFeature(TERVASpatialDataSet& map, const TERVAObjectId& id,
                       TERVASpoTType<TERVAMemoryLayer> layer, TERVAType<TERVAGeometry> geometry,
                       unsigned int row = NO_ROW);

    // The row's values (field names compared byte for byte; a field
    // without a value in the row is an attribute without a value); none
    // without a row.
    TERVAArray<const TERVAAttributeSource*> getAttributeSources() const override;

    const TERVALayer& getLayer() const override { return *layer_; }

    // "TERVAMemoryFeature".
    const char* getClassName() const override;

    unsigned int getRow() const { return row_; }
    const TERVAMemoryLayer& getMemoryLayer() const { return *layer_; }

protected:
    ~TERVAMemoryFeature() override;

private:
    class RowSource final : public TERVAAttributeSource {
    public:
        explicit RowSource(const TERVAMemoryFeature& feature) : feature_(feature) {}
        bool hasAttribute(const TERVAUString& name) const override;
        TERVAType<TERVADataItem> getAttribute(const TERVAUString& name,
                                              long& status) const override;

    private:
        const TERVAMemoryFeature& feature_;
    };

    TERVASpoTType<TERVAMemoryLayer> layer_;
    unsigned int row_;
    RowSource rowSource_;
};

}  // namespace TERVAPP_3_12_0
