#pragma once

namespace TERVAPP_3_12_0 {

// Pen styles. The numeric values are those stored by the agent file's style
// names (TERVASpatialAgentFileRecord's style conversions).
struct TERVAPen {
    enum LineStyle { NONELINE = 0, SOLIDLINE = 1, DASHLINE = 2, DOTLINE = 3 };
    enum CapStyle { CAPBUTT = 0, CAPPROJECTED = 1, CAPROUND = 2 };
    enum JoinStyle { JOINROUND = 0, JOINBEVEL = 1, JOINMITER = 2 };
};

// Brush fill styles, with the values of the agent file's fill style names.
struct TERVABrush {
    enum FillStyle {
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
