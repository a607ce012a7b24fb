#pragma once

namespace TERVAPP_3_12_0 {

// Pen styles. The numeric values are those stored by the agent file's style
// names (TERVASpatialAgentFileRecord's style conversions). The enumerations
// have the fixed underlying type int, so that every int is a valid value of
// them: a value outside the named ones can be passed (and is refused by the
// conversions with a status) without undefined behaviour.
struct TERVAPen {
    enum LineStyle : int { NONELINE = 0, SOLIDLINE = 1, DASHLINE = 2, DOTLINE = 3 };
    enum CapStyle : int { CAPBUTT = 0, CAPPROJECTED = 1, CAPROUND = 2 };
    enum JoinStyle : int { JOINROUND = 0, JOINBEVEL = 1, JOINMITER = 2 };
};

// Brush fill styles, with the values of the agent file's fill style names
// (underlying type int, as above).
struct TERVABrush {
    enum FillStyle : int {
        NONEFILL = 0,
        SOLIDFILL = 1,
        BDIAGONALFILL = 2,
        HCROSSFILL = 3,
        DCROSSFILL = 4,
        FDIAGONALFILL = 5,
        HORIZONTALFILL = 6,
        VERTICALFILL = 7,
        PIXMAPFILL = 8
    };
};

}  // namespace TERVAPP_3_12_0
