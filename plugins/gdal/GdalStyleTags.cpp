#include "GdalStyleTags.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "GdalSupport.h"
#include "TERVAStatusText.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

using Record = TERVASpatialAgentFileRecord;

// The value of the first of `names` that the record has, and which one.
const char* firstTag(const Record& record, std::initializer_list<const char*> names,
                     const char*& name) {
    for (const char* candidate : names) {
        if (const char* value = record.getTag(candidate)) {
            name = candidate;
            return value;
        }
    }
    return nullptr;
}

long malformed(long status, const char* tag, const char* value, const std::string& why) {
    return fail(status, std::string("tag \"") + tag + "\" = \"" + value + "\": " + why);
}

// A whole decimal number in [low, high].
bool readDecimal(const char* text, double low, double high, double& value) {
    const char* end = text + std::strlen(text);
    const std::from_chars_result result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value >= low &&
           value <= high;
}

long readColour(const Record& record, std::initializer_list<const char*> names, long code,
                TERVARGBColour& colour) {
    const char* name = nullptr;
    const char* value = firstTag(record, names, name);
    if (value == nullptr) return 0;
    const long status = Record::StringToColour(value, colour);
    if (status != 0)
        return malformed(code, name, value, std::to_string(status) + " " + TERVAStatusText(status));
    return 0;
}

template <typename Style, typename Set>
long readStyle(const Record& record, const char* name, long code,
               Style (*parse)(const char*, long&), Set set) {
    const char* value = record.getTag(name);
    if (value == nullptr) return 0;
    long status = 0;
    const Style style = parse(value, status);
    if (status != 0)
        return malformed(code, name, value, std::to_string(status) + " " + TERVAStatusText(status));
    set(style);
    return 0;
}

template <typename Set>
long readOpacity(const Record& record, double& number, Set set) {
    if (const char* opacity = record.getTag("opacity")) {
        if (!readDecimal(opacity, 0.0, 1.0, number))
            return malformed(Status::BAD_OPACITY, "opacity", opacity,
                             "not a decimal number from 0 to 1");
        set(number);
    }
    return 0;
}

}  // namespace

long readVectorStyle(const TERVASpatialAgentFileRecord& record,
                     TERVAVectorDisplayAttributes& look) {
    look = TERVAVectorDisplayAttributes();
    TERVARGBColour colour = look.getPenColour();
    long status = readColour(record, {"colour", "color"}, Status::BAD_PEN_COLOUR, colour);
    if (status != 0) return status;
    look.setPenColour(colour);
    colour = look.getBrushColour();
    status = readColour(record, {"fill colour", "fill color"}, Status::BAD_FILL_COLOUR, colour);
    if (status != 0) return status;
    look.setBrushColour(colour);

    status = readStyle(record, "line style", Status::BAD_LINE_STYLE, &Record::StringToLineStyle,
                       [&](TERVAPen::LineStyle s) { look.setLineStyle(s); });
    if (status == 0)
        status = readStyle(record, "fill style", Status::BAD_FILL_STYLE, &Record::StringToFillStyle,
                           [&](TERVABrush::FillStyle s) { look.setFillStyle(s); });
    if (status == 0)
        status = readStyle(record, "join style", Status::BAD_JOIN_STYLE, &Record::StringToJoinStyle,
                           [&](TERVAPen::JoinStyle s) { look.setJoinStyle(s); });
    if (status == 0)
        status = readStyle(record, "cap style", Status::BAD_CAP_STYLE, &Record::StringToCapStyle,
                           [&](TERVAPen::CapStyle s) { look.setCapStyle(s); });
    if (status != 0) return status;

    double number = 0;
    if (const char* width = record.getTag("line width")) {
        if (!readDecimal(width, 0.0, TERVAVectorDisplayAttributes::MAX_PEN_WIDTH, number))
            return malformed(Status::BAD_LINE_WIDTH, "line width", width,
                             "not a decimal number of pixels from 0 to 1000");
        look.setPenWidth(number);
    }
    return readOpacity(record, number, [&look](double opacity) { look.setOpacity(opacity); });
}

long readImageStyle(const TERVASpatialAgentFileRecord& record, TERVAImageDisplayAttributes& look) {
    look = TERVAImageDisplayAttributes();
    double number = 0;
    return readOpacity(record, number, [&look](double opacity) { look.setOpacity(opacity); });
}

}  // namespace terva_gdal
