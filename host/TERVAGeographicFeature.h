#pragma once

#include "TERVAHostExport.h"
#include "TERVASpatialObject.h"
#include "TERVATextualAttributes.h"

namespace TERVAPP_3_12_0 {

// A spatial object with textual attributes: the base of layers and of other
// named features of a map.
//
// Its geometry is, unless a derived class says otherwise, the rectangle of
// its cover (TERVASpatialObject::getGeometry). Its XY test compares
// geometries, not only covers: a derived class that answers getGeometry with
// its real shape gets an exact intersectXY.
//
// Lifetime as for every spatial object (TERVASpatialObject).
class TERVAHOST_EXPORT TERVAGeographicFeature : public TERVASpatialObject {
public:
    // Keeps a copy of the textual attributes. Status 0.
    TERVAGeographicFeature(TERVASpatialDataSet& dataSet, const TERVATextualAttributes& attributes);
    TERVAGeographicFeature(TERVASpatialDataSet& dataSet, const TERVATextualAttributes& attributes,
                           const TERVAObjectId& id);
    // Copies the base and the textual attributes (which then share their
    // database attributes). Status 0.
    TERVAGeographicFeature(const TERVAGeographicFeature& other);

    const TERVATextualAttributes& getTextualAttributes() const { return attributes_; }

    // Adds the textual attributes' name and number to the base's line.
    void print(std::ostream& out, unsigned int indent = 0) const override;

    // Status 0 first. False when the feature has no cover or its cover does
    // not meet `cover`. Otherwise the part of `cover` inside the feature's
    // cover, as a rectangle, is tested against getGeometry(): true unless
    // they are disjoint. A failing getGeometry or relation test answers
    // false with its status.
    bool intersectXY(const TERVACover& cover, long& status) const override;

    // "TERVAGeographicFeature".
    const char* getClassName() const override;

protected:
    ~TERVAGeographicFeature() override;

private:
    TERVATextualAttributes attributes_;
};

}  // namespace TERVAPP_3_12_0
