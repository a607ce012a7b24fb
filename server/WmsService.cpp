/*
 * Answers the WMS operations GetCapabilities, GetMap and GetFeatureInfo, in versions 1.1.1 and
 * 1.3.0, for the maps of a catalog. WmsService::handle parses the query into a Context, settles
 * the version and the form of errors, then hands the Context to the method of the operation. The
 * readers report a bad parameter by throwing WmsFailure, which handle alone catches and turns into
 * an XML report or a blank picture. GetMap and GetFeatureInfo share readMapPart, which fills
 * Context::paint, so a clicked pixel is placed in the same box and size that a drawing would use.
 */
#include "WmsService.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "CrsTransform.h"
#include "TERVADataItem.h"
#include "TERVALayerQuery.h"
#include "TERVASpatialQueryResult.h"
#include "WmsParameters.h"

using namespace TERVAPP_3_12_0;

namespace terva_server {

// The codes for the code attribute of a ServiceException. A CRS refused under 1.1.1 is reported
// with the literal "InvalidSRS" in readMapPart in place of kInvalidCrs.
const char* const WmsService::kInvalidFormat = "InvalidFormat";
const char* const WmsService::kInvalidCrs = "InvalidCRS";
const char* const WmsService::kLayerNotDefined = "LayerNotDefined";
const char* const WmsService::kStyleNotDefined = "StyleNotDefined";
const char* const WmsService::kLayerNotQueryable = "LayerNotQueryable";
const char* const WmsService::kInvalidPoint = "InvalidPoint";
const char* const WmsService::kCurrentUpdateSequence = "CurrentUpdateSequence";
const char* const WmsService::kInvalidUpdateSequence = "InvalidUpdateSequence";
const char* const WmsService::kOperationNotSupported = "OperationNotSupported";
const char* const WmsService::kMissingParameterValue = "MissingParameterValue";
const char* const WmsService::kInvalidParameterValue = "InvalidParameterValue";

namespace {

// Context::version holds one of these two texts and no other: handle maps a request for 1.1.0 to
// 1.1.1. That is why a single test, v111(), is enough to choose between the two dialects.
const char kVersion130[] = "1.3.0";
const char kVersion111[] = "1.1.1";

// Both the list advertised by capabilities and the list featureInfo checks INFO_FORMAT against.
// featureInfo writes HTML in its final else branch, so a format added here also needs a branch of
// its own there.
const char* const kInfoFormats[] = {"application/json", "text/plain", "text/html"};

// Half the side of the square searched around a clicked pixel, in pixels.
constexpr double kClickTolerance = 3.0;

// A failed request: thrown by the readers below and answered by handle.
struct WmsFailure {
    // Goes into the report's code attribute. Empty when drawing or a layer query fails;
    // exceptionReport then leaves the attribute out.
    std::string code;
    std::string text;
};

// Being noreturn, it lets callers use a value right after the check that would have failed.
// Failures have to be thrown as WmsFailure, since handle catches no other type.
[[noreturn]] void fail(const std::string& code, const std::string& text) {
    throw WmsFailure{code, text};
}

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1", never "0,1". That text has at most 24 characters, so the
// buffer of 32 cannot run out.
std::string numberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A Host header that can stand in a URL as it is (name or address, port).
bool isPlainHost(const std::string& host) {
    // The host is copied into the links of the capabilities document, so anything outside this
    // small set of characters makes handle fall back to options_.defaultHost. The brackets and the
    // colon let an IPv6 address with a port through, such as "[::1]:8080".
    if (host.empty() || host.size() > 255) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

// Makes text fit for both element content and attribute values, since both kinds of quote are
// replaced too: a<"b" becomes a&lt;&quot;b&quot;. The input is taken byte by byte, and the bytes
// of multi-byte UTF-8 characters are copied unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there, count as below 0x20 and be turned into "?".
            default:
                // Control characters have no place in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
                    out += '?';
                else
                    out += c;
        }
    }
    return out;
}

// Any version other than 1.1.1 gets the 1.3.0 form, which matches the default of Context::version
// and so also covers failures raised before the version is known. Code and text are escaped here,
// so callers pass them raw, even when they quote the request.
std::string exceptionReport(const std::string& version, const std::string& code,
                            const std::string& text) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (version == kVersion111)
        xml += "<ServiceExceptionReport version=\"1.1.1\">\n";
    else
        xml +=
            "<ServiceExceptionReport version=\"1.3.0\" xmlns=\"http://www.opengis.net/ogc\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.opengis.net/ogc "
            "http://schemas.opengis.net/wms/1.3.0/exceptions_1_3_0.xsd\">\n";
    xml += "  <ServiceException";
    if (!code.empty()) xml += " code=\"" + xmlEscaped(code) + "\"";
    xml += ">" + xmlEscaped(text) + "</ServiceException>\n</ServiceExceptionReport>\n";
    return xml;
}

// The state of one request.
struct WmsService::Context {
    // Parsed once per request and not changed afterwards, so the pointers and references given out
    // by find and require stay valid until the Context ends.
    WmsParameters parameters;
    std::string version = kVersion130;
    std::string url;  // "http://HOST/wms"
    // Taken once in handle and held for the whole request, so every lookup sees the same state of
    // the catalog and the sequence number written out belongs to the maps listed with it.
    std::shared_ptr<const MapCatalog::Snapshot> snapshot;
    // Set when EXCEPTIONS asks for BLANK in either version's spelling; read only once a failure
    // has been caught.
    bool blankExceptions = false;
    // Filled step by step by readMapPart. After a failure it may be half filled, which is why the
    // blank picture reads its values again from the parameters.
    MapPainter::Request paint;

    bool v111() const { return version == kVersion111; }

    const std::string* find(const char* name) const { return parameters.find(name); }
    // Fails only when the parameter is absent. A value that is present but empty is returned as it
    // is, and the caller's own parser has to judge it.
    const std::string& require(const char* name) const {
        const std::string* value = parameters.find(name);
        if (value == nullptr)
            fail(kMissingParameterValue, std::string("the request has no ") + name + " parameter");
        return *value;
    }
    // At most 100 bytes of the value are echoed, so a huge parameter does not produce a huge
    // report.
    [[noreturn]] void invalid(const char* name, const std::string& value,
                              const char* expected) const {
        fail(kInvalidParameterValue,
             std::string(name) + "=" + value.substr(0, 100) + " is not " + expected);
    }
};

namespace {

// The layers a LAYERS (or QUERY_LAYERS) list names, all of one map; a
// map's own name stands for all its layers.
std::vector<const LayerDescription*> readLayers(const MapCatalog::Snapshot& snapshot,
                                                const std::string& list, const char* parameter,
                                                std::shared_ptr<ServedMap>& map,
                                                bool queryableOnly = false) {
    // On entry `map` may be null (any map will do) or set (the layers must belong to it); on
    // return it is the owner of the layers. The pointers lead into that map's description, so they
    // are good only as long as the map is kept alive. The order of the list is kept, and a layer
    // named twice stays in it twice.
    std::vector<const LayerDescription*> layers;
    for (const std::string& name : splitList(list)) {
        std::shared_ptr<ServedMap> owner;
        const LayerDescription* layer = nullptr;
        if (!snapshot.find(name, owner, layer))
            fail(WmsService::kLayerNotDefined,
                 std::string(parameter) + " names no layer \"" + name.substr(0, 100) + "\"");
        // The first name fixes the map and each later one is compared with it, because one request
        // is drawn from or queried on a single map.
        if (map != nullptr && map != owner)
            fail(WmsService::kInvalidParameterValue,
                 std::string(parameter) + " names layers of more than one map");
        map = owner;
        // A null layer from the lookup means that the name was the map's own, and it is replaced
        // by the map's layers. `queryableOnly` filters just this expansion: a layer named directly
        // is kept, so that featureInfo can refuse it with LayerNotQueryable.
        if (layer != nullptr) {
            layers.push_back(layer);
        } else {
            for (const LayerDescription& each : owner->description().layers)
                if (each.queryable || !queryableOnly) layers.push_back(&each);
        }
    }
    // Reached with an empty list, or with a map name whose expansion left nothing. Callers can
    // therefore count on at least one layer.
    if (layers.empty())
        fail(WmsService::kMissingParameterValue, std::string(parameter) + " names no layer");
    return layers;
}

// The comparison is exact, case included. It accepts what capabilities lists for the map: the
// common set plus the map's own CRS.
bool isOfferedCrs(const std::string& crs, const MapDescription& map) {
    if (crs == map.crs) return true;
    return std::any_of(std::begin(kOfferedCrs), std::end(kOfferedCrs),
                       [&](const char* offered) { return crs == offered; });
}

// The map part of GetMap and GetFeatureInfo: layers, styles, CRS, box,
// size, format and colours.
std::shared_ptr<ServedMap> readMapPart(WmsService::Context& context, const WmsOptions& options,
                                       bool formatRequired) {
    // Starts null, so LAYERS may choose any map. readLayers throws when it finds no layer, which
    // is why the map is used below without a null test.
    std::shared_ptr<ServedMap> map;
    MapPainter::Request& paint = context.paint;
    paint.layers = readLayers(*context.snapshot, context.require("LAYERS"), "LAYERS", map);

    // STYLES may be missing, although the operations' other list, LAYERS, may not. An empty name
    // stands for the default style, and an entirely empty value gives no names and skips the count
    // check below.
    if (const std::string* styles = context.find("STYLES")) {
        const std::vector<std::string> names = splitList(*styles);
        for (const std::string& style : names)
            if (!style.empty() && style != "default")
                fail(WmsService::kStyleNotDefined,
                     "STYLES names a style \"" + style.substr(0, 100) +
                         "\"; the layers have only their default style");
        // Counts the names as written in LAYERS, not the layers they expand to: a map name that
        // stands for five layers takes one style.
        if (!names.empty() && names.size() != splitList(context.require("LAYERS")).size())
            fail(WmsService::kInvalidParameterValue,
                 "STYLES names a different number of styles than LAYERS names layers");
    }

    const char* crsName = context.v111() ? "SRS" : "CRS";
    paint.crs = context.require(crsName);
    if (!isOfferedCrs(paint.crs, map->description()))
        fail(context.v111() ? "InvalidSRS" : WmsService::kInvalidCrs,
             std::string(crsName) + " " + paint.crs.substr(0, 100) + " is not offered");

    // Read after the CRS because the meaning of the four numbers depends on it. The check on
    // minimum and maximum compares first with third and second with fourth, so it holds in either
    // axis order.
    const std::string& bbox = context.require("BBOX");
    if (!parseBbox(bbox, paint.box))
        context.invalid("BBOX", bbox,
                        "four finite numbers minx,miny,maxx,maxy, each minimum below its "
                        "maximum");
    // From here on the box is always x first, as the painter and featureInfo take it. For a CRS
    // with swapped axes in 1.3.0, BBOX=50,4,54,8 becomes 4,50,8,54. Version 1.1.1 sends x first
    // for every CRS, so nothing is exchanged.
    if (!context.v111() && wmsAxesSwapped(paint.crs)) {
        std::swap(paint.box[0], paint.box[1]);
        std::swap(paint.box[2], paint.box[3]);
    }

    // parseSize accepts nothing below 1, so later code can divide by the width and the height. The
    // upper limits bound the size of the picture a request can ask for.
    const std::string& width = context.require("WIDTH");
    if (!parseSize(width, options.maxWidth, paint.width))
        context.invalid("WIDTH", width,
                        ("a whole number from 1 to " + std::to_string(options.maxWidth)).c_str());
    const std::string& height = context.require("HEIGHT");
    if (!parseSize(height, options.maxHeight, paint.height))
        context.invalid("HEIGHT", height,
                        ("a whole number from 1 to " + std::to_string(options.maxHeight)).c_str());

    // TRANSPARENT and BGCOLOR are optional: when absent, paint keeps the defaults of
    // MapPainter::Request. A value that is present but unreadable is refused and not replaced by a
    // default.
    if (const std::string* transparent = context.find("TRANSPARENT"))
        if (!parseBoolean(*transparent, paint.transparent))
            context.invalid("TRANSPARENT", *transparent, "TRUE or FALSE");
    if (const std::string* colour = context.find("BGCOLOR"))
        if (!parseColour(*colour, paint.background))
            context.invalid("BGCOLOR", *colour, "a colour 0xRRGGBB");

    // Only the presence of FORMAT is checked here. getMap compares it with the painter's formats
    // afterwards, while featureInfo passes false because its answer is written in INFO_FORMAT.
    const std::string* format =
        formatRequired ? &context.require("FORMAT") : context.find("FORMAT");
    if (format != nullptr) paint.format = *format;
    return map;
}

// Gives one attribute in two shapes: the returned text for the plain and HTML answers, and `json`
// for the JSON answer, where a number stays a number. For example 12.5 gives "12.5" and 12.5. An
// attribute that is missing, cannot be read or is neither number nor text gives an empty text and
// a JSON null, so one bad attribute does not fail the request.
std::string attributeText(const TERVASpatialObject& object, const std::string& name,
                          nlohmann::ordered_json& json) {
    bool found = false;
    long status = 0;
    const TERVAType<TERVADataItem> value = object.getAttribute(name.c_str(), found, status);
    json = nullptr;
    if (!found || status != 0 || value == nullptr) return "";
    if (const auto* number = dynamic_cast<const TERVANumberItem*>(value.ptr())) {
        json = number->getValue();
        return numberText(number->getValue());
    }
    if (const auto* text = dynamic_cast<const TERVATextItem*>(value.ptr())) {
        json = text->getText().c_str();
        return text->getText().c_str();
    }
    return "";
}

}  // namespace

// `painter` may be null. The service then offers no GetMap, neither in its capabilities nor on
// request, but still answers GetFeatureInfo.
WmsService::WmsService(const MapCatalog& catalog, std::shared_ptr<MapPainter> painter,
                       WmsOptions options)
    : catalog_(catalog), painter_(std::move(painter)), options_(std::move(options)) {}

// The order of the steps decides how a failure looks: version and EXCEPTIONS are read before
// SERVICE, REQUEST and the operation are checked, so the report for any of those comes in the form
// the client asked for.
HttpResponse WmsService::handle(const HttpRequest& request, const std::string& query) const {
    // Declared outside the try block because the catch block still needs the parameters, the
    // version and the blank setting.
    Context context;
    context.url =
        "http://" + (isPlainHost(request.host) ? request.host : options_.defaultHost) + "/wms";
    std::string parseError;
    try {
        // After a failed parse the parameters are empty, so the catch block finds no size or
        // format and answers with an XML report in the 1.3.0 form.
        if (!context.parameters.parse(query, parseError)) fail(kInvalidParameterValue, parseError);
        context.snapshot = catalog_.current();
        const std::string* requestName = context.find("REQUEST");
        const std::string* version = context.find("VERSION");
        if (version == nullptr) version = context.find("WMTVER");
        const bool capabilitiesRequest =
            requestName != nullptr &&
            (*requestName == "GetCapabilities" || *requestName == "capabilities");
        // The texts are compared as strings: "1.0.0" and "1.1.0" sort below "1.3.0" and give
        // 1.1.1, while "1.3.0", an empty value or no version at all gives 1.3.0. This way
        // GetCapabilities never fails over its version, unlike the other operations.
        if (capabilitiesRequest) {
            // Version negotiation: the highest offered version not above
            // the one asked for, or the lowest.
            context.version = version != nullptr && !version->empty() && *version < kVersion130
                                  ? kVersion111
                                  : kVersion130;
        } else if (version != nullptr && (*version == kVersion111 || *version == "1.1.0")) {
            context.version = kVersion111;
        }
        if (const std::string* exceptions = context.find("EXCEPTIONS"))
            context.blankExceptions =
                *exceptions == "BLANK" || *exceptions == "application/vnd.ogc.se_blank";

        // A missing SERVICE is accepted; only a different value is refused.
        if (const std::string* service = context.find("SERVICE"))
            if (*service != "WMS") context.invalid("SERVICE", *service, "WMS");
        const std::string& name = context.require("REQUEST");
        if (capabilitiesRequest) return capabilities(context);
        // With neither VERSION nor WMTVER in the request, this call throws, so the dereference on
        // the next line is reached only with a version at hand.
        if (version == nullptr) context.require("VERSION");
        // A request for 1.1.1 or 1.1.0 has already set context.version to 1.1.1, and 1.3.0 matches
        // directly. Any other text is refused, since negotiation belongs to GetCapabilities.
        if (*version != kVersion130 && context.version != kVersion111)
            context.invalid("VERSION", *version, "1.3.0 or 1.1.1");
        if (name == "GetMap" || name == "map") return getMap(context);
        if (name == "GetFeatureInfo" || name == "feature_info") return featureInfo(context);
        fail(kOperationNotSupported, "the operation " + name.substr(0, 100) + " is not offered");
    } catch (const WmsFailure& failure) {
        HttpResponse response;
        // EXCEPTIONS=BLANK: an empty picture, when the request names a size
        // and a format that can be drawn, whatever else was wrong.
        MapPainter::Request& blank = context.paint;
        // The raw parameters are looked up again because the failure may have come before
        // readMapPart reached them. None of them is required here: reporting a second failure from
        // inside the handler would hide the first.
        const std::string* width = context.find("WIDTH");
        const std::string* height = context.find("HEIGHT");
        const std::string* format = context.find("FORMAT");
        const std::string* transparent = context.find("TRANSPARENT");
        const std::string* colour = context.find("BGCOLOR");
        if (context.blankExceptions && painter_ != nullptr && width != nullptr &&
            height != nullptr && format != nullptr &&
            parseSize(*width, options_.maxWidth, blank.width) &&
            parseSize(*height, options_.maxHeight, blank.height)) {
            blank.format = *format;
            // Unreadable or absent colours fall back to opaque white, and both fields are always
            // set, so nothing half read earlier shows in the picture.
            if (transparent == nullptr || !parseBoolean(*transparent, blank.transparent))
                blank.transparent = false;
            if (colour == nullptr || !parseColour(*colour, blank.background))
                blank.background = 0xffffff;
            std::string body;
            const std::vector<std::string> formats = painter_->formats();
            // If the format is not one of the painter's, or the painter cannot make the picture,
            // control falls through to the XML report below.
            if (std::find(formats.begin(), formats.end(), blank.format) != formats.end() &&
                painter_->blank(blank, body)) {
                response.contentType = blank.format;
                response.body = std::move(body);
                return response;
            }
        }
        response.contentType =
            context.v111() ? "application/vnd.ogc.se_xml" : "text/xml; charset=utf-8";
        response.body = exceptionReport(context.version, failure.code, failure.text);
        return response;
    }
}

HttpResponse WmsService::capabilities(Context& context) const {
    const MapCatalog::Snapshot& snapshot = *context.snapshot;
    // Lets a client find out whether its stored copy is current. With the server at 7, asking with
    // 7 fails with CurrentUpdateSequence, 8 or "x" fails with InvalidUpdateSequence, and 6 gets
    // the full document.
    if (const std::string* sequence = context.find("UPDATESEQUENCE")) {
        unsigned long asked = 0;
        const auto result =
            std::from_chars(sequence->data(), sequence->data() + sequence->size(), asked);
        // The whole text has to be digits that fit the type: "7a" stops early, and an empty or
        // overflowing number sets an error code, so all three count as no number.
        const bool number =
            result.ec == std::errc() && result.ptr == sequence->data() + sequence->size();
        if (number && asked == snapshot.sequence)
            fail(kCurrentUpdateSequence, "the capabilities have not changed since " + *sequence);
        if (!number || asked > snapshot.sequence)
            fail(kInvalidUpdateSequence, "the update sequence " + sequence->substr(0, 100) +
                                             " is later than the server's (" +
                                             std::to_string(snapshot.sequence) + ")");
    }
    // FORMAT: the capabilities are XML only, which is what the standard
    // answers with for a format not offered.
    const bool v111 = context.v111();
    const std::string href = xmlEscaped(context.url);
    // The 1.3.0 root element declares the xlink prefix once for the whole document. The 1.1.1 root
    // written below does not, so there each OnlineResource carries the declaration itself.
    const std::string resource =
        "<OnlineResource xlink:type=\"simple\" xlink:href=\"" + href + "\"" +
        (v111 ? " xmlns:xlink=\"http://www.w3.org/1999/xlink\"" : "") + "/>";
    // The address ends in "?" so that a client can append its parameters directly.
    const std::string dcp =
        "<DCPType><HTTP><Get><OnlineResource xlink:type=\"simple\" "
        "xlink:href=\"" +
        href + "?\"" + (v111 ? " xmlns:xlink=\"http://www.w3.org/1999/xlink\"" : "") +
        "/></Get></HTTP></DCPType>";
    // Empty without a painter, and the GetMap element is then left out of the document, in step
    // with getMap's refusal.
    const std::vector<std::string> mapFormats =
        painter_ != nullptr ? painter_->formats() : std::vector<std::string>();

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string sequence = std::to_string(snapshot.sequence);
    if (v111) {
        xml +=
            "<!DOCTYPE WMT_MS_Capabilities SYSTEM "
            "\"http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd\">\n"
            "<WMT_MS_Capabilities version=\"1.1.1\" updateSequence=\"" +
            sequence +
            "\">\n"
            "<Service><Name>OGC:WMS</Name><Title>" +
            xmlEscaped(options_.title) + "</Title>" + resource + "</Service>\n";
    } else {
        xml += "<WMS_Capabilities version=\"1.3.0\" updateSequence=\"" + sequence +
               "\" xmlns=\"http://www.opengis.net/wms\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\"http://www.opengis.net/wms "
               "http://schemas.opengis.net/wms/1.3.0/capabilities_1_3_0.xsd\">\n"
               "<Service><Name>WMS</Name><Title>" +
               xmlEscaped(options_.title) + "</Title>" + resource + "<MaxWidth>" +
               std::to_string(options_.maxWidth) + "</MaxWidth><MaxHeight>" +
               std::to_string(options_.maxHeight) + "</MaxHeight></Service>\n";
    }
    xml += "<Capability>\n<Request>\n<GetCapabilities><Format>";
    xml += v111 ? "application/vnd.ogc.wms_xml" : "text/xml";
    xml += "</Format>" + dcp + "</GetCapabilities>\n";
    if (!mapFormats.empty()) {
        xml += "<GetMap>";
        for (const std::string& format : mapFormats) xml += "<Format>" + format + "</Format>";
        xml += dcp + "</GetMap>\n";
    }
    xml += "<GetFeatureInfo>";
    for (const char* format : kInfoFormats) xml += std::string("<Format>") + format + "</Format>";
    xml += dcp + "</GetFeatureInfo>\n</Request>\n<Exception>";
    xml += v111 ? "<Format>application/vnd.ogc.se_xml</Format>"
                  "<Format>application/vnd.ogc.se_blank</Format>"
                : "<Format>XML</Format><Format>BLANK</Format>";
    xml += "</Exception>\n";

    // The geographic box and the boxes per CRS (the first of `boxes` is
    // the one in CRS:84).
    const auto boxesXml = [&](const std::vector<CrsBox>& boxes) {
        std::string out;
        // Both the front() below and the loop from begin() + 1 need at least one box. A layer
        // without boxes simply gets no box elements.
        if (boxes.empty()) return out;
        const std::array<double, 4>& geo = boxes.front().box;
        if (v111) {
            out += "<LatLonBoundingBox minx=\"" + numberText(geo[0]) + "\" miny=\"" +
                   numberText(geo[1]) + "\" maxx=\"" + numberText(geo[2]) + "\" maxy=\"" +
                   numberText(geo[3]) + "\"/>";
        } else {
            out += "<EX_GeographicBoundingBox><westBoundLongitude>" + numberText(geo[0]) +
                   "</westBoundLongitude><eastBoundLongitude>" + numberText(geo[2]) +
                   "</eastBoundLongitude><southBoundLatitude>" + numberText(geo[1]) +
                   "</southBoundLatitude><northBoundLatitude>" + numberText(geo[3]) +
                   "</northBoundLatitude></EX_GeographicBoundingBox>";
        }
        for (auto each = boxes.begin() + 1; each != boxes.end(); ++each) {
            std::array<double, 4> box = each->box;
            // The reverse of the exchange in readMapPart: a stored box 4,50,8,54 is written as
            // 50,4,54,8 for a swapped CRS in 1.3.0. A client can thus send the advertised box back
            // as BBOX unchanged. The swap works on a copy, so the shared description stays as it
            // is.
            if (!v111 && wmsAxesSwapped(each->crs)) {
                std::swap(box[0], box[1]);
                std::swap(box[2], box[3]);
            }
            out += std::string("<BoundingBox ") + (v111 ? "SRS" : "CRS") + "=\"" +
                   xmlEscaped(each->crs) + "\" minx=\"" + numberText(box[0]) + "\" miny=\"" +
                   numberText(box[1]) + "\" maxx=\"" + numberText(box[2]) + "\" maxy=\"" +
                   numberText(box[3]) + "\"/>";
        }
        return out;
    };
    const char* crsElement = v111 ? "SRS" : "CRS";

    // The outermost layer has a title but no name, so it only groups the maps and cannot be
    // requested. In WMS the CRS entries listed here are inherited by the layers inside it.
    xml += "<Layer>\n<Title>" + xmlEscaped(options_.title) + "</Title>";
    for (const char* crs : kOfferedCrs)
        xml += std::string("<") + crsElement + ">" + crs + "</" + crsElement + ">";
    xml += "\n";
    for (const auto& served : snapshot.maps) {
        const MapDescription& map = served->description();
        const bool anyQueryable =
            std::any_of(map.layers.begin(), map.layers.end(),
                        [](const LayerDescription& l) { return l.queryable; });
        xml += std::string("<Layer queryable=\"") + (anyQueryable ? "1" : "0") + "\"><Name>" +
               xmlEscaped(map.name) + "</Name><Title>" + xmlEscaped(map.title) + "</Title>";
        // The common CRSs are already inherited from the outer layer, so a map adds its own only
        // when it is not among them.
        if (std::none_of(std::begin(kOfferedCrs), std::end(kOfferedCrs),
                         [&](const char* c) { return map.crs == c; }))
            xml +=
                std::string("<") + crsElement + ">" + xmlEscaped(map.crs) + "</" + crsElement + ">";
        xml += boxesXml(map.boxes) + "\n";
        for (const LayerDescription& layer : map.layers) {
            xml += std::string("<Layer queryable=\"") + (layer.queryable ? "1" : "0") +
                   "\"><Name>" + xmlEscaped(layer.name) + "</Name><Title>" +
                   xmlEscaped(layer.predicate) + "</Title>";
            xml += boxesXml(layer.boxes);
            const bool hasMin = layer.minScale > 0, hasMax = layer.maxScale > 0;
            if (v111 && (hasMin || hasMax)) {
                // ScaleHint: the diagonal of a pixel on the ground, for a
                // pixel of 0.28 mm.
                const double perDenominator = 0.00028 * std::sqrt(2.0);
                xml += "<ScaleHint min=\"" + numberText(layer.minScale * perDenominator) +
                       "\" max=\"" +
                       (hasMax ? numberText(layer.maxScale * perDenominator) : "1e+300") + "\"/>";
            } else if (!v111) {
                if (hasMin)
                    xml += "<MinScaleDenominator>" + numberText(layer.minScale) +
                           "</MinScaleDenominator>";
                if (hasMax)
                    xml += "<MaxScaleDenominator>" + numberText(layer.maxScale) +
                           "</MaxScaleDenominator>";
            }
            xml += "</Layer>\n";
        }
        xml += "</Layer>\n";
    }
    xml += "</Layer>\n</Capability>\n";
    xml += v111 ? "</WMT_MS_Capabilities>\n" : "</WMS_Capabilities>\n";

    HttpResponse response;
    response.contentType = v111 ? "application/vnd.ogc.wms_xml" : "text/xml; charset=utf-8";
    response.body = std::move(xml);
    return response;
}

// All parameters are checked before the map is borrowed, so a bad request never takes a copy of
// it.
HttpResponse WmsService::getMap(Context& context) const {
    if (painter_ == nullptr) fail(kOperationNotSupported, "this server draws no maps");
    std::shared_ptr<ServedMap> map = readMapPart(context, options_, true);
    const std::vector<std::string> formats = painter_->formats();
    if (std::find(formats.begin(), formats.end(), context.paint.format) == formats.end())
        fail(kInvalidFormat, "FORMAT " + context.paint.format.substr(0, 100) + " is not offered");
    // GetMap alone refuses an unknown EXCEPTIONS value; in the other operations it merely has no
    // effect.
    if (const std::string* exceptions = context.find("EXCEPTIONS")) {
        static const char* const kKnown[] = {"XML",
                                             "BLANK",
                                             "INIMAGE",
                                             "application/vnd.ogc.se_xml",
                                             "application/vnd.ogc.se_blank",
                                             "application/vnd.ogc.se_inimage"};
        if (std::none_of(std::begin(kKnown), std::end(kKnown),
                         [&](const char* known) { return *exceptions == known; }))
            context.invalid("EXCEPTIONS", *exceptions, "XML or BLANK");
    }
    std::string body, error;
    bool painted = false;
    {
        // The inner block ends the lease as soon as painting is over, before the answer or the
        // failure is put together.
        ServedMap::Lease lease = map->borrow();
        painted = painter_->paint(lease.copy(), map->description(), context.paint, body, error);
    }
    // The code is empty because the request itself was fine; the painter's reason goes into the
    // text.
    if (!painted) fail("", "the map cannot be drawn: " + error);
    HttpResponse response;
    response.contentType = context.paint.format;
    response.body = std::move(body);
    return response;
}

HttpResponse WmsService::featureInfo(Context& context) const {
    std::shared_ptr<ServedMap> map = readMapPart(context, options_, false);
    const MapDescription& description = map->description();
    const MapPainter::Request& paint = context.paint;

    std::shared_ptr<ServedMap> queryMap;
    // `queryMap` starts null and is not compared with `map`: a layer of another map cannot be
    // among paint.layers, so the loop below refuses it anyway.
    const std::vector<const LayerDescription*> queried = readLayers(
        *context.snapshot, context.require("QUERY_LAYERS"), "QUERY_LAYERS", queryMap, true);
    for (const LayerDescription* layer : queried) {
        // Comparing pointers is enough, since both lists were read from the same snapshot and so
        // point into the same descriptions.
        if (std::find(paint.layers.begin(), paint.layers.end(), layer) == paint.layers.end())
            fail(kLayerNotDefined, "QUERY_LAYERS names " + layer->name + ", which LAYERS does not");
        if (!layer->queryable)
            fail(kLayerNotQueryable, "the layer " + layer->name + " cannot be queried");
    }

    const std::string& format = context.require("INFO_FORMAT");
    if (std::none_of(std::begin(kInfoFormats), std::end(kInfoFormats),
                     [&](const char* f) { return format == f; }))
        fail(kInvalidFormat, "INFO_FORMAT " + format.substr(0, 100) + " is not offered");

    unsigned int count = 1;
    if (const std::string* text = context.find("FEATURE_COUNT"))
        if (!parseSize(*text, 1000, count))
            context.invalid("FEATURE_COUNT", *text, "a whole number from 1 to 1000");

    const char* iName = context.v111() ? "X" : "I";
    const char* jName = context.v111() ? "Y" : "J";
    unsigned int i = 0, j = 0;
    const std::string& iText = context.require(iName);
    const std::string& jText = context.require(jName);
    // parsePixel accepts 0 to size - 1, so in a map 200 pixels wide 199 is the last valid column
    // and 200 is refused.
    if (!parsePixel(iText, paint.width, i) || !parsePixel(jText, paint.height, j))
        fail(kInvalidPoint, std::string(iName) + "=" + iText.substr(0, 20) + ", " + jName + "=" +
                                jText.substr(0, 20) + " is no pixel of the " +
                                std::to_string(paint.width) + " by " +
                                std::to_string(paint.height) + " map");

    // The square around the pixel's centre, in the request's CRS, then in
    // the map's.
    const double pixelX = (paint.box[2] - paint.box[0]) / paint.width;
    const double pixelY = (paint.box[3] - paint.box[1]) / paint.height;
    // Rows count downwards from the top edge, hence the subtraction from box[3]; the 0.5 moves
    // from the pixel's corner to its centre. With the box 0,0,100,50 drawn as 200 by 100, a pixel
    // measures 0.5 by 0.5, and pixel 10,20 lies at 5.25,39.75. Three pixels each way give the
    // square 3.75,38.25,6.75,41.25.
    const double x = paint.box[0] + (i + 0.5) * pixelX;
    const double y = paint.box[3] - (j + 0.5) * pixelY;
    const std::array<double, 4> square = {
        x - kClickTolerance * pixelX, y - kClickTolerance * pixelY, x + kClickTolerance * pixelX,
        y + kClickTolerance * pixelY};
    std::string error;
    const CrsTransform* transform = CrsTransform::get(paint.crs, description.crs, error);
    std::array<double, 4> inMap;
    // Fails both when there is no transform between the two systems and when the square cannot be
    // carried over; inMap is used only after success.
    if (transform == nullptr || !transform->bounds(square, inMap))
        fail(kInvalidPoint, "the pixel has no place in the map's coordinate system");

    struct Found {
        const LayerDescription* layer;
        unsigned long long id;
        // One text per entry of layer->attributes, in the same order. The plain and HTML answers
        // index both lists with the same number, so an attribute without a value still needs its
        // empty text.
        std::vector<std::string> texts;
        nlohmann::ordered_json properties;
    };
    std::vector<Found> found;
    {
        // Everything that touches live objects happens inside this block. The entries keep copied
        // strings and JSON values, so the answer can be written after the lease has ended.
        ServedMap::Lease lease = map->borrow();
        TERVAMap& live = lease.copy().map();
        const TERVACover cover(inMap[0], inMap[1], inMap[2], inMap[3]);
        // The upper layers first: they are drawn over the others.
        for (auto layer = queried.rbegin(); layer != queried.rend() && found.size() < count;
             ++layer) {
            TERVALayerQuery query(live);
            long status = query.appendPredicate((*layer)->predicate.c_str());
            TERVAType<TERVAQueryResult> result;
            // Skipped when the predicate was refused, so the test below covers both steps. One
            // failing layer fails the whole request, even if layers above it have already given
            // features.
            if (status == 0) result = query.execute(status, true, TERVAQuery::INDEXED, &cover);
            if (status != 0)
                fail("",
                     "the query of " + (*layer)->name + " failed (" + std::to_string(status) + ")");
            const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
            // An empty result, or one that is not a list of objects, just means that this layer
            // contributes nothing.
            if (ids == nullptr) continue;
            // Sorting makes the choice repeatable when FEATURE_COUNT cuts the list: from ids 42, 7
            // and 19 with a count of 2, the answer holds 7 and 19 whatever order the query gave.
            std::vector<unsigned long long> sorted;
            for (const TERVAObjectId& id : ids->getIds()) sorted.push_back(id.getValue());
            std::sort(sorted.begin(), sorted.end());
            for (unsigned long long id : sorted) {
                if (found.size() >= count) break;
                const TERVASpoType object = live.getObject(TERVAObjectId(id), status);
                // An object that cannot be fetched is passed over and does not use up a place in
                // the count.
                if (status != 0 || object == nullptr) continue;
                Found entry{*layer, id, {}, nlohmann::ordered_json::object()};
                for (const std::string& attribute : (*layer)->attributes) {
                    nlohmann::ordered_json value;
                    entry.texts.push_back(attributeText(*object, attribute, value));
                    entry.properties[attribute] = value;
                }
                found.push_back(std::move(entry));
            }
        }
    }

    HttpResponse response;
    response.contentType = format + "; charset=utf-8";
    if (format == "application/json") {
        // Created as an array from the start, so that a click on nothing gives "features":[] and
        // not null.
        nlohmann::ordered_json features = nlohmann::ordered_json::array();
        for (const Found& f : found)
            features.push_back({{"type", "Feature"},
                                {"id", f.id},
                                {"layer", f.layer->name},
                                {"properties", f.properties},
                                {"geometry", nullptr}});
        const nlohmann::ordered_json document = {{"type", "FeatureCollection"},
                                                 {"features", features}};
        // Written on one line. The replace handler puts a replacement character for bytes that are
        // not valid UTF-8; the default handler would throw an exception of the library's own,
        // which handle does not catch.
        response.body =
            document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    } else if (format == "text/plain") {
        std::string text;
        if (found.empty()) text = "no feature\n";
        for (const Found& f : found) {
            text += "layer " + f.layer->name + ", feature " + std::to_string(f.id) + "\n";
            for (std::size_t a = 0; a < f.texts.size(); ++a)
                text += "  " + f.layer->attributes[a] + " = " + f.texts[a] + "\n";
        }
        response.body = std::move(text);
    } else {
        // Only text/html is left at this point, because INFO_FORMAT was checked against
        // kInfoFormats. Names and values come from the map's data, so each one is escaped before
        // it goes into the markup.
        std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>"
            "Features</title></head><body>\n";
        if (found.empty()) html += "<p>No feature here.</p>\n";
        for (const Found& f : found) {
            html += "<table class=\"feature\"><caption>" + xmlEscaped(f.layer->name) + " " +
                    std::to_string(f.id) + "</caption>\n";
            for (std::size_t a = 0; a < f.texts.size(); ++a)
                html += "<tr><th>" + xmlEscaped(f.layer->attributes[a]) + "</th><td>" +
                        xmlEscaped(f.texts[a]) + "</td></tr>\n";
            html += "</table>\n";
        }
        html += "</body></html>\n";
        response.body = std::move(html);
    }
    return response;
}

}  // namespace terva_server
