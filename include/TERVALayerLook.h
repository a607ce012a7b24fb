#pragma once

#include <string>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

class TERVAImageDisplayAttributes;
class TERVALayer;
class TERVALayerMap;
class TERVASpatialAgentFileRecord;
class TERVAVectorDisplayAttributes;

// How a record wants its layer shown: its scale limits ("display scale")
// and its look (the style tags), read once here for every plug-in, and
// put into the map's display-attribute look-up table for a vector layer
// the way TERVASpatialAgentFileInterface::createImages does for images.
//
// The style tags of a vector record, each optional:
//   "colour" (or "color")        the pen's colour, "(r,g,b)" or "(r,g,b,a)";
//   "fill colour" ("fill color") the brush's colour, written the same way;
//   "line style"   none, solid, dash, dot;
//   "fill style"   none, solid and the hatchings a fill style names;
//   "join style"   joinround, joinbevel, joinmitter;
//   "cap style"    capbutt, capprojected, capround;
//   "line width"   the pen's width in pixels, a decimal from 0 to 1000;
//   "opacity"      the layer's opacity, a decimal from 0 to 1.
// Colours and style names are read by TERVASpatialAgentFileRecord's
// conversions (StringToColour, StringToLineStyle ...; letter case of A to Z
// ignored). A tag that is missing leaves the default look
// (TERVAVectorDisplayAttributes' default constructor): a black solid pen
// one pixel wide, round joins, butt caps, a light grey solid brush.
//
// Stateless; safe from several threads for different maps.
class TERVALAYER_EXPORT TERVALayerLook {
public:
    TERVALayerLook() = delete;

    // Status codes: a style tag that cannot be read. Problem says which tag
    // it was, its value and why.
    // "colour", "color", "fill colour" or "fill color" is no colour.
    static constexpr long BAD_COLOUR = 108954;
    // "line style", "fill style", "join style" or "cap style" names no
    // style of its kind.
    static constexpr long BAD_STYLE_NAME = 108955;
    // "line width" is not a decimal number of pixels from 0 to 1000.
    static constexpr long BAD_LINE_WIDTH = 108956;
    // "opacity" is not a decimal number from 0 to 1.
    static constexpr long BAD_OPACITY = 108957;

    // The tag that could not be read: its name as the record spells it in
    // the list above, its value and a sentence saying why (for a colour or
    // style name, the conversion's own status code and text).
    struct TERVALAYER_EXPORT Problem {
        std::string tag;
        std::string value;
        std::string why;

        // One line for a person: tag "line width" = "2px": why.
        std::string text() const;
    };

    // The record's "display scale" (TERVASpatialAgentFileRecord::
    // parseMinMaxToken): 0 and 4294967295 (no upper limit) without the tag.
    // Returns 0, or the parse's status with min and max unchanged.
    static long readDisplayScale(const TERVASpatialAgentFileRecord& record, unsigned int& min,
                                 unsigned int& max);

    // `look` becomes the default look, then takes the record's style tags in
    // the order listed above. Returns 0, or the code of the first tag that
    // cannot be read, with `problem` (when given) filled in; `look` is then
    // unspecified.
    static long readVectorStyle(const TERVASpatialAgentFileRecord& record,
                                TERVAVectorDisplayAttributes& look, Problem* problem = nullptr);

    // `look` becomes the default image look with the record's "opacity"
    // (1 without the tag). Returns 0 or BAD_OPACITY (with `problem`).
    static long readImageStyle(const TERVASpatialAgentFileRecord& record,
                               TERVAImageDisplayAttributes& look, Problem* problem = nullptr);

    // Shows `layer` of `map` as `record` says: reads the display scale and
    // the vector style (as above), gives the layer those scale limits
    // (TERVASpatialObject::setMinDataScale, setMaxDataScale) and adds the
    // look with them to the map's look-up table under the layer's name
    // (its narrow form), where renderers and the map's getDisplayScales
    // find it. Returns 0, the display scale's or style's status (with
    // `problem` for a style; nothing changed), or the table's.
    static long showVectorLayer(TERVALayerMap& map, TERVALayer& layer,
                                const TERVASpatialAgentFileRecord& record,
                                Problem* problem = nullptr);
};

}  // namespace TERVAPP_3_12_0
