#pragma once

// The OGC Web Map Service at /wms: GetCapabilities, GetMap and
// GetFeatureInfo in versions 1.3.0 and 1.1.1, over the maps of a catalog.
//
// Every failure of a request is answered as a ServiceExceptionReport of the
// request's version, with one of the standard codes (InvalidFormat,
// InvalidCRS / InvalidSRS, LayerNotDefined, StyleNotDefined,
// LayerNotQueryable, InvalidPoint, CurrentUpdateSequence,
// InvalidUpdateSequence, OperationNotSupported) or, for a missing or
// malformed parameter, MissingParameterValue / InvalidParameterValue. A
// GetMap that asks for EXCEPTIONS=BLANK gets an empty picture instead.
//
// Thread-safety: handle may be called from many threads at once; each
// request borrows its own copy of a map (ServedMap::borrow).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "MapCatalog.h"

namespace terva_server {

// What draws a GetMap answer. The service checks every parameter first;
// a painter only draws.
class MapPainter {
public:
    struct Request {
        std::vector<const LayerDescription*> layers;  // in drawing order, bottom first
        std::string crs;                              // the output CRS as the request names it
        std::array<double, 4> box;                    // minx, miny, maxx, maxy in it (x/y order)
        unsigned int width = 0, height = 0;
        std::string format;  // one of formats()
        bool transparent = false;
        std::uint32_t background = 0xffffff;  // 0xRRGGBB
    };
    virtual ~MapPainter() = default;
    // The formats it draws ("image/png", ...).
    virtual std::vector<std::string> formats() const = 0;
    // Draws the layers of `map` (described by `description`) into `body`.
    // False with a reason in `error` when drawing fails.
    virtual bool paint(MapCopy& map, const MapDescription& description, const Request& request,
                       std::string& body, std::string& error) = 0;
    // An empty picture of the size and format (transparent or of the
    // background colour), for EXCEPTIONS=BLANK.
    virtual bool blank(const Request& request, std::string& body) = 0;
};

struct WmsOptions {
    unsigned int maxWidth = 4096, maxHeight = 4096;
    std::string title = "agentfile serve";
    std::string defaultHost = "127.0.0.1:8080";  // when a request has no usable Host
};

class WmsService {
public:
    // `painter` may be null: the service then offers no GetMap.
    WmsService(const MapCatalog& catalog, std::shared_ptr<MapPainter> painter, WmsOptions options);

    // Answers a request to /wms whose query is `query` (after "?").
    HttpResponse handle(const HttpRequest& request, const std::string& query) const;

    // The standard codes, for tests and logs.
    static const char* const kInvalidFormat;
    static const char* const kInvalidCrs;  // "InvalidSRS" in 1.1.1
    static const char* const kLayerNotDefined;
    static const char* const kStyleNotDefined;
    static const char* const kLayerNotQueryable;
    static const char* const kInvalidPoint;
    static const char* const kCurrentUpdateSequence;
    static const char* const kInvalidUpdateSequence;
    static const char* const kOperationNotSupported;
    static const char* const kMissingParameterValue;
    static const char* const kInvalidParameterValue;

    struct Context;  // one request's parameters and state (WmsService.cpp)

private:
    HttpResponse capabilities(Context& context) const;
    HttpResponse getMap(Context& context) const;
    HttpResponse featureInfo(Context& context) const;

    const MapCatalog& catalog_;
    std::shared_ptr<MapPainter> painter_;
    WmsOptions options_;
};

// XML text with &, <, >, " and ' escaped.
std::string xmlEscaped(const std::string& text);

// The ServiceExceptionReport of `version` ("1.3.0" or "1.1.1") with one
// exception; `code` may be empty.
std::string exceptionReport(const std::string& version, const std::string& code,
                            const std::string& text);

}  // namespace terva_server
