/*
 * Computes overlaps and unions of closed rectangles. The operations settle null covers first,
 * because the bounds of a null cover carry no meaning, and only then compare or combine bounds.
 */
#include "TERVACover.h"

#include <algorithm>

namespace TERVAPP_3_12_0 {

TERVACover::TERVACover(double minX, double minY, double maxX, double maxY)
    : minX_(minX), minY_(minY), maxX_(maxX), maxY_(maxY) {
    // Written so that a NaN bound makes the cover null as well.
    null_ = !(minX <= maxX && minY <= maxY);
}

bool TERVACover::intersects(const TERVACover& other) const {
    if (null_ || other.null_) return false;
    // With <= on both axes, touching counts: 0..1 and 1..2 meet at 1.
    return minX_ <= other.maxX_ && other.minX_ <= maxX_ && minY_ <= other.maxY_ &&
           other.minY_ <= maxY_;
}

TERVACover TERVACover::intersect(const TERVACover& other, long& status) const {
    status = 0;
    if (!intersects(other)) return TERVACover();
    // On one axis, 0..2 and 1..3 give max(0, 1) = 1 to min(2, 3) = 2.
    return TERVACover(std::max(minX_, other.minX_), std::max(minY_, other.minY_),
                      std::min(maxX_, other.maxX_), std::min(maxY_, other.maxY_));
}

TERVACover TERVACover::unite(const TERVACover& other) const {
    if (other.null_) return *this;
    if (null_) return other;
    return TERVACover(std::min(minX_, other.minX_), std::min(minY_, other.minY_),
                      std::max(maxX_, other.maxX_), std::max(maxY_, other.maxY_));
}

bool TERVACover::operator==(const TERVACover& other) const {
    // Two null covers are equal whatever bounds they were built from.
    if (null_ || other.null_) return null_ == other.null_;
    return minX_ == other.minX_ && minY_ == other.minY_ && maxX_ == other.maxX_ &&
           maxY_ == other.maxY_;
}

}  // namespace TERVAPP_3_12_0
