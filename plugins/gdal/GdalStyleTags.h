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

// The record's style tags read by the layer library's kit
// (TERVALayerLook::readVectorStyle, where the tags and their values are
// listed). Returns 0, or the Status code of the first malformed tag
// (BAD_PEN_COLOUR for "colour" and "color", BAD_FILL_COLOUR, BAD_LINE_STYLE,
// BAD_FILL_STYLE, BAD_JOIN_STYLE, BAD_CAP_STYLE, BAD_LINE_WIDTH,
// BAD_OPACITY), with the failure detail naming the tag, its value and why;
// `look` is then unspecified.
long readVectorStyle(const TERVASpatialAgentFileRecord& record, TERVAVectorDisplayAttributes& look);

// The look of an image layer: `look` gets the record's "opacity" (a decimal
// 0 to 1; 1 without the tag). Returns 0, or Status::BAD_OPACITY with the
// failure detail naming the tag and its value.
long readImageStyle(const TERVASpatialAgentFileRecord& record, TERVAImageDisplayAttributes& look);

}  // namespace terva_gdal
