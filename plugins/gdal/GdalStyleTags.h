#pragma once

// The look of a layer, from the style tags of its record.

#include <string>

#include "TERVADisplayAttributes.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAVectorDisplayAttributes.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVAImageDisplayAttributes;
using TERVAPP_3_12_0::TERVASpatialAgentFileRecord;
using TERVAPP_3_12_0::TERVAVectorDisplayAttributes;

// Sets `look` to the default look (a default-constructed
// TERVAVectorDisplayAttributes), then applies the record's style tags:
//   "colour" (or "color")        the pen's colour, "(r,g,b)" or "(r,g,b,a)";
//   "fill colour" ("fill color") the brush's colour, written the same way;
//   "line style"   none, solid, dash, dot;
//   "fill style"   none, solid, and the hatchings the record's fill style
//                  names allow;
//   "join style"   joinround, joinbevel, joinmitter;
//   "cap style"    capbutt, capprojected, capround;
//   "line width"   the pen's width in pixels, a decimal 0 to 1000;
//   "opacity"      the layer's opacity, a decimal 0 to 1.
// Style names are those of TERVASpatialAgentFileRecord's conversions
// (case of A to Z ignored). Returns 0, or the Status code of the first
// malformed tag in the order above, with the failure detail naming the tag,
// its value and why; `look` is then unspecified.
long readVectorStyle(const TERVASpatialAgentFileRecord& record, TERVAVectorDisplayAttributes& look);

// The look of an image layer: `look` gets the record's "opacity" (a decimal
// 0 to 1; 1 without the tag). Returns 0, or Status::BAD_OPACITY with the
// failure detail naming the tag and its value.
long readImageStyle(const TERVASpatialAgentFileRecord& record, TERVAImageDisplayAttributes& look);

}  // namespace terva_gdal
