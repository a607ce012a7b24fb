#pragma once

#include "TERVAObjectId.h"

namespace TERVAPP_3_12_0 {

// One entry of a selection: the id of a selected object and the rectangle it
// was selected by (normally its cover). A value type.
class TERVASelectionInfo {
public:
    // Id 0 and an all-zero rectangle.
    TERVASelectionInfo() = default;
    TERVASelectionInfo(const TERVAObjectId& id, double minX, double minY, double maxX, double maxY)
        : id_(id), minX_(minX), minY_(minY), maxX_(maxX), maxY_(maxY) {}

    const TERVAObjectId& getId() const { return id_; }
    double getMinX() const { return minX_; }
    double getMinY() const { return minY_; }
    double getMaxX() const { return maxX_; }
    double getMaxY() const { return maxY_; }

private:
    TERVAObjectId id_;
    double minX_ = 0.0, minY_ = 0.0, maxX_ = 0.0, maxY_ = 0.0;
};

}  // namespace TERVAPP_3_12_0
