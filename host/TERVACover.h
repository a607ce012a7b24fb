#pragma once

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// An axis-aligned bounding rectangle.
//
// The default cover is the null cover: it holds no point. A cover built from
// bounds whose minimum exceeds the maximum on either axis, or with a NaN
// bound, is null too. A cover whose minimum equals its maximum is a valid,
// degenerate cover (a line or a point): covers are closed sets.
class TERVAHOST_EXPORT TERVACover {
public:
    TERVACover() = default;
    TERVACover(double minX, double minY, double maxX, double maxY);

    double getMinX() const { return minX_; }
    double getMinY() const { return minY_; }
    double getMaxX() const { return maxX_; }
    double getMaxY() const { return maxY_; }

    bool isNull() const { return null_; }

    // The common part of both covers; the null cover when they do not meet
    // or either is null. Covers that only touch meet in a degenerate cover.
    // Sets `status` to 0; the operation cannot fail.
    TERVACover intersect(const TERVACover& other, long& status) const;

    // True when the covers share at least one point.
    bool intersects(const TERVACover& other) const;

    // The smallest cover that holds both covers. A null cover holds nothing,
    // so it adds nothing: the union with a null cover is the other cover
    // (null when both are).
    TERVACover unite(const TERVACover& other) const;

    bool operator==(const TERVACover& other) const;
    bool operator!=(const TERVACover& other) const { return !(*this == other); }

private:
    double minX_ = 0.0, minY_ = 0.0, maxX_ = 0.0, maxY_ = 0.0;
    bool null_ = true;
};

}  // namespace TERVAPP_3_12_0
