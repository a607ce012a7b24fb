/*
 * Reads display scales, vector styles and image styles from the tags of a layer record, and enters
 * a vector layer's look in the map's table. A tag that is absent leaves the default in place. The
 * first tag refused ends the reading with a status code, and the optional Problem then names the
 * tag, its value and the reason. showVectorLayer() reads the whole record before it touches the
 * map or the layer, so a refused record changes neither.
 */
#include "TERVALayerLook.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "TERVADispAttLookUpTable.h"
#include "TERVADisplayAttributes.h"
#include "TERVALayer.h"
#include "TERVALayerMap.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAStatusText.h"
#include "TERVAVectorDisplayAttributes.h"

namespace TERVAPP_3_12_0 {

namespace {

using Record = TERVASpatialAgentFileRecord;
using Problem = TERVALayerLook::Problem;

// Returns the code it was given, so a caller can fill the report and return in one statement. The
// value must not be null; callers pass only tags they have found.
long refuse(long code, const char* tag, const char* value, std::string why, Problem* problem) {
    if (problem != nullptr) *problem = Problem{tag, value, std::move(why)};
    return code;
}

// Why a conversion refused a value: its code and text.
std::string conversionWhy(long status) {
    return std::to_string(status) + " " + TERVAStatusText(status);
}

// A whole decimal number in [low, high].
bool readDecimal(const char* text, double low, double high, double& value) {
    // from_chars ignores the locale and skips no leading spaces. The test against end refuses
    // trailing text, so "0.5x" fails although 0.5 was read. A number outside the range is still
    // written to value, so callers must drop it when this returns false.
    const char* end = text + std::strlen(text);
    const std::from_chars_result result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value >= low &&
           value <= high;
}

// The first of `names` that the record has: its colour into `colour`.
long readColour(const Record& record, std::initializer_list<const char*> names,
                TERVARGBColour& colour, Problem* problem) {
    // The first name present decides, even when its value is bad: a refused "colour" is not
    // rescued by a good "color". With neither present the colour stays as passed in, which is why
    // callers start it from the look's own.
    for (const char* name : names) {
        const char* value = record.getTag(name);
        if (value == nullptr) continue;
        const long status = Record::StringToColour(value, colour);
        if (status != 0)
            return refuse(TERVALayerLook::BAD_COLOUR, name, value, conversionWhy(status), problem);
        return 0;
    }
    return 0;
}

// Calls set only after parse has accepted the name, so an absent or refused tag leaves the style
// as it was.
template <typename Style, typename Set>
long readStyle(const Record& record, const char* name, Style (*parse)(const char*, long&), Set set,
               Problem* problem) {
    const char* value = record.getTag(name);
    if (value == nullptr) return 0;
    long status = 0;
    const Style style = parse(value, status);
    if (status != 0)
        return refuse(TERVALayerLook::BAD_STYLE_NAME, name, value, conversionWhy(status), problem);
    set(style);
    return 0;
}

long readOpacity(const Record& record, double& opacity, Problem* problem) {
    const char* value = record.getTag("opacity");
    if (value == nullptr || readDecimal(value, 0.0, 1.0, opacity)) return 0;
    return refuse(TERVALayerLook::BAD_OPACITY, "opacity", value, "not a decimal number from 0 to 1",
                  problem);
}

}  // namespace

std::string TERVALayerLook::Problem::text() const {
    return "tag \"" + tag + "\" = \"" + value + "\": " + why;
}

long TERVALayerLook::readDisplayScale(const TERVASpatialAgentFileRecord& record, unsigned int& min,
                                      unsigned int& max) {
    // Working on local values keeps min and max untouched when the token is refused. Without the
    // tag the range is 0 to UINT_MAX, which shuts out no scale.
    unsigned int low = 0, high = UINT_MAX;
    if (const char* scales = record.getTag("display scale")) {
        const long status = Record::parseMinMaxToken(scales, low, high);
        if (status != 0) return status;
    }
    min = low;
    max = high;
    return 0;
}

// Resets the look first, so nothing carries over from an earlier record. On failure the look may
// be half filled, for example with the colours set but the cap style refused, and should be
// discarded.
long TERVALayerLook::readVectorStyle(const TERVASpatialAgentFileRecord& record,
                                     TERVAVectorDisplayAttributes& look, Problem* problem) {
    look = TERVAVectorDisplayAttributes();
    TERVARGBColour colour = look.getPenColour();
    long status = readColour(record, {"colour", "color"}, colour, problem);
    if (status != 0) return status;
    look.setPenColour(colour);
    colour = look.getBrushColour();
    status = readColour(record, {"fill colour", "fill color"}, colour, problem);
    if (status != 0) return status;
    look.setBrushColour(colour);

    status = readStyle(
        record, "line style", &Record::StringToLineStyle,
        [&](TERVAPen::LineStyle s) { look.setLineStyle(s); }, problem);
    // Each later style is read only while the status is 0, so the report stays with the first tag
    // refused.
    if (status == 0)
        status = readStyle(
            record, "fill style", &Record::StringToFillStyle,
            [&](TERVABrush::FillStyle s) { look.setFillStyle(s); }, problem);
    if (status == 0)
        status = readStyle(
            record, "join style", &Record::StringToJoinStyle,
            [&](TERVAPen::JoinStyle s) { look.setJoinStyle(s); }, problem);
    if (status == 0)
        status = readStyle(
            record, "cap style", &Record::StringToCapStyle,
            [&](TERVAPen::CapStyle s) { look.setCapStyle(s); }, problem);
    if (status != 0) return status;

    double number = 0;
    if (const char* width = record.getTag("line width")) {
        // The whole value must be a number: "2.5" is taken, "2px" is refused.
        if (!readDecimal(width, 0.0, TERVAVectorDisplayAttributes::MAX_PEN_WIDTH, number))
            return refuse(BAD_LINE_WIDTH, "line width", width,
                          "not a decimal number of pixels from 0 to 1000", problem);
        look.setPenWidth(number);
    }
    // Starts from the look's own opacity, so an absent tag writes the same value back.
    number = look.getOpacity();
    status = readOpacity(record, number, problem);
    if (status == 0) look.setOpacity(number);
    return status;
}

long TERVALayerLook::readImageStyle(const TERVASpatialAgentFileRecord& record,
                                    TERVAImageDisplayAttributes& look, Problem* problem) {
    look = TERVAImageDisplayAttributes();
    double opacity = look.getOpacity();
    const long status = readOpacity(record, opacity, problem);
    if (status == 0) look.setOpacity(opacity);
    return status;
}

long TERVALayerLook::showVectorLayer(TERVALayerMap& map, TERVALayer& layer,
                                     const TERVASpatialAgentFileRecord& record, Problem* problem) {
    unsigned int min = 0, max = 0;
    // A refused display scale returns its code without filling the problem, which
    // readDisplayScale() does not take.
    long status = readDisplayScale(record, min, max);
    if (status != 0) return status;
    TERVAVectorDisplayAttributes look;
    status = readVectorStyle(record, look, problem);
    if (status != 0) return status;
    // The entry is keyed by the layer's name. The layer gets its scales only once the table has
    // accepted the entry, so the two do not differ after a failure.
    status = map.getDispAttLookUpTable().add(layer.getLayerName().c_str(), look, min, max);
    if (status != 0) return status;
    layer.setMinDataScale(min);
    layer.setMaxDataScale(max);
    return 0;
}

}  // namespace TERVAPP_3_12_0
