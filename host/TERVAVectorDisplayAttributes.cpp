/*
 * Holds pen, brush and opacity settings for vector drawing and keeps the numeric and style values
 * in range. Width and style setters refuse bad input with a status before storing anything,
 * whereas opacity is clamped and has no failure result.
 */
#include "TERVAVectorDisplayAttributes.h"

#include <algorithm>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr double TERVAVectorDisplayAttributes::MAX_PEN_WIDTH;

// The other defaults come from the member initialisers and from the pen colour's own constructor.
TERVAVectorDisplayAttributes::TERVAVectorDisplayAttributes() { brushColour_.setRGB(200, 200, 200); }

TERVAVectorDisplayAttributes::~TERVAVectorDisplayAttributes() = default;

long TERVAVectorDisplayAttributes::setPenWidth(double width) {
    // Written as a negated range because comparisons with NaN are false; testing for below 0 or
    // above the maximum would let NaN in.
    if (!(width >= 0.0 && width <= MAX_PEN_WIDTH)) return TERVAHostStatus::INVALID_ARGUMENT;
    penWidth_ = width;
    return 0;
}

long TERVAVectorDisplayAttributes::setLineStyle(TERVAPen::LineStyle style) {
    // The bounds are the first and last accepted enumerators, so a style added beyond DOTLINE is
    // refused until this test changes. The other style setters work alike.
    if (style < TERVAPen::NONELINE || style > TERVAPen::DOTLINE)
        return TERVAHostStatus::INVALID_ARGUMENT;
    lineStyle_ = style;
    return 0;
}

long TERVAVectorDisplayAttributes::setJoinStyle(TERVAPen::JoinStyle style) {
    if (style < TERVAPen::JOINROUND || style > TERVAPen::JOINMITER)
        return TERVAHostStatus::INVALID_ARGUMENT;
    joinStyle_ = style;
    return 0;
}

long TERVAVectorDisplayAttributes::setCapStyle(TERVAPen::CapStyle style) {
    if (style < TERVAPen::CAPBUTT || style > TERVAPen::CAPROUND)
        return TERVAHostStatus::INVALID_ARGUMENT;
    capStyle_ = style;
    return 0;
}

long TERVAVectorDisplayAttributes::setFillStyle(TERVABrush::FillStyle style) {
    if (style < TERVABrush::NONEFILL || style > TERVABrush::PIXMAPFILL)
        return TERVAHostStatus::INVALID_ARGUMENT;
    fillStyle_ = style;
    return 0;
}

void TERVAVectorDisplayAttributes::setOpacity(double opacity) {
    if (!(opacity >= 0.0)) opacity = 0.0;  // NaN too
    opacity_ = std::min(opacity, 1.0);
}

// Widths up to 5/3 give 5; a width of 2 gives 6.
double TERVAVectorDisplayAttributes::getPointSize() const { return std::max(5.0, 3.0 * penWidth_); }

TERVADisplayAttributes* TERVAVectorDisplayAttributes::copy() const {
    // Keeps the concrete type for callers that hold only the base class; the caller owns the new
    // object.
    return new TERVAVectorDisplayAttributes(*this);
}

}  // namespace TERVAPP_3_12_0
