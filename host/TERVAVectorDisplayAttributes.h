#pragma once

#include "TERVAColour.h"
#include "TERVADisplayAttributes.h"
#include "TERVAHostExport.h"
#include "TERVAPen.h"

namespace TERVAPP_3_12_0 {

// Display attributes of vector layers: how their points, line strings and
// polygons are drawn.
//
// - The pen: colour (with its alpha), width in pixels (a decimal), line
//   style, join style and cap style. Line strings are stroked with it,
//   polygon rings are outlined with it (not at all with line style
//   NONELINE), and a point is drawn as a disc in the pen's colour whose
//   diameter is getPointSize().
// - The brush: colour (with its alpha) and fill style; it fills polygons
//   (holes stay unfilled). Line strings and points do not use it.
// - The opacity, 0 (invisible) to 1 (opaque): the whole layer is drawn
//   through it, on top of the colours' own alphas.
//
// A default-constructed object is the default look: a black solid pen of
// 1 pixel with round joins and butt caps, a solid light grey brush
// (200, 200, 200), opacity 1. Its status is 0 and stays 0: setters refuse
// values they cannot keep without changing anything.
//
// A value type; copies are independent. Not thread-safe for writing; may
// be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVAVectorDisplayAttributes : public TERVADisplayAttributes {
public:
    // The widest pen accepted, in pixels.
    static constexpr double MAX_PEN_WIDTH = 1000.0;

    TERVAVectorDisplayAttributes();
    TERVAVectorDisplayAttributes(const TERVAVectorDisplayAttributes& other) = default;
    TERVAVectorDisplayAttributes& operator=(const TERVAVectorDisplayAttributes& other) = default;
    ~TERVAVectorDisplayAttributes() override;

    const TERVARGBColour& getPenColour() const { return penColour_; }
    void setPenColour(const TERVARGBColour& colour) { penColour_ = colour; }

    // The pen's width in pixels; 0 draws the thinnest line the output can
    // show. setPenWidth returns 0, or TERVAHostStatus::INVALID_ARGUMENT
    // (width unchanged) for a width below 0, above MAX_PEN_WIDTH or NaN.
    double getPenWidth() const { return penWidth_; }
    long setPenWidth(double width);

    TERVAPen::LineStyle getLineStyle() const { return lineStyle_; }
    TERVAPen::JoinStyle getJoinStyle() const { return joinStyle_; }
    TERVAPen::CapStyle getCapStyle() const { return capStyle_; }
    // Each returns 0, or TERVAHostStatus::INVALID_ARGUMENT (style unchanged)
    // for a value outside the enumeration's named values.
    long setLineStyle(TERVAPen::LineStyle style);
    long setJoinStyle(TERVAPen::JoinStyle style);
    long setCapStyle(TERVAPen::CapStyle style);

    const TERVARGBColour& getBrushColour() const { return brushColour_; }
    void setBrushColour(const TERVARGBColour& colour) { brushColour_ = colour; }
    TERVABrush::FillStyle getFillStyle() const { return fillStyle_; }
    // 0, or TERVAHostStatus::INVALID_ARGUMENT (unchanged) for a value
    // outside the enumeration's named values.
    long setFillStyle(TERVABrush::FillStyle style);

    // Values outside 0..1 (NaN included) are clamped to that range, as for
    // image display attributes.
    double getOpacity() const { return opacity_; }
    void setOpacity(double opacity);

    // The diameter of a point's disc in pixels: five pixels, or three times
    // the pen's width when that is wider.
    double getPointSize() const;

    TERVADisplayAttributes* copy() const override;

private:
    TERVARGBColour penColour_;
    double penWidth_ = 1.0;
    TERVAPen::LineStyle lineStyle_ = TERVAPen::SOLIDLINE;
    TERVAPen::JoinStyle joinStyle_ = TERVAPen::JOINROUND;
    TERVAPen::CapStyle capStyle_ = TERVAPen::CAPBUTT;
    TERVARGBColour brushColour_;
    TERVABrush::FillStyle fillStyle_ = TERVABrush::SOLIDFILL;
    double opacity_ = 1.0;
};

}  // namespace TERVAPP_3_12_0
