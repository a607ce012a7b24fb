// GetMap answers drawn by the rendering library.
#include <cairo.h>

#include <map>
#include <utility>

#include "CrsTransform.h"
#include "MapPainters.h"
#include "TERVAMapRenderer.h"
#include "TERVAOutputProjection.h"
#include "TERVAStatusText.h"

using namespace TERVAPP_3_12_0;

namespace terva_server {

namespace {

const char kPng[] = "image/png";
const char kSvg[] = "image/svg+xml";

// Cairo may call this several times for one image, each time with the next piece, so it appends;
// `closure` must be the std::string to fill.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The projection from a map's CRS to a request's, made once per thread.
const TERVAOutputProjection* projectionFor(const std::string& mapCrs, const std::string& outputCrs,
                                           std::string& error) {
    // Being thread_local, the table needs no lock, and a projection is not shared between threads.
    // The pointer returned stays good until the thread ends, since std::map does not move its
    // entries when others are added.
    thread_local std::map<std::pair<std::string, std::string>,
                          std::unique_ptr<TERVAOutputProjection>>
        made;
    const auto key = std::make_pair(mapCrs, outputCrs);
    auto found = made.find(key);
    if (found == made.end()) {
        auto projection = TERVAOutputProjection::create(ogrCrsName(mapCrs).c_str(),
                                                        ogrCrsName(outputCrs).c_str(), error);
        // A failure is not stored, so the next request for the same pair tries again.
        if (projection == nullptr) return nullptr;
        found = made.emplace(key, std::move(projection)).first;
    }
    return found->second.get();
}

class RenderPainter final : public MapPainter {
public:
    std::vector<std::string> formats() const override { return {kPng, kSvg}; }

    // Draws on a copy the caller has borrowed, so nothing else may use that copy until this
    // returns. On false the reason is in `error`, and `body` is not to be relied on.
    bool paint(MapCopy& copy, const MapDescription& description, const Request& request,
               std::string& body, std::string& error) override {
        TERVARenderRequest drawing;
        drawing.cover = TERVACover(request.box[0], request.box[1], request.box[2], request.box[3]);
        drawing.width = request.width;
        drawing.height = request.height;
        // The renderer knows layers by the map's own names, not by the service's "MAP:LAYER"
        // names.
        for (const LayerDescription* layer : request.layers)
            drawing.layers.push_back(layer->layerName);
        // The background is packed as 0xRRGGBB: 0xff8000 gives red 255, green 128 and blue 0. For
        // a transparent request the drawing's background is left as constructed.
        if (!request.transparent) {
            drawing.background.setRGB((request.background >> 16) & 0xff,
                                      (request.background >> 8) & 0xff, request.background & 0xff);
            drawing.background.setAlpha(1.0);
        }
        // With equal CRSs no projection is set. Otherwise the pointer belongs to this thread's
        // table, so the render must run on this same thread.
        if (request.crs != description.crs) {
            drawing.projection = projectionFor(description.crs, request.crs, error);
            if (drawing.projection == nullptr) return false;
        }
        const TERVAMapRenderer renderer(copy.map(), copy.objects());
        // A format other than SVG is drawn as PNG, so the caller must have checked it against
        // formats().
        const long status = renderer.render(
            drawing, request.format == kSvg ? TERVAMapRenderer::SVG : TERVAMapRenderer::PNG, body);
        if (status != 0) {
            const char* text = TERVAMapRenderer::statusText(status);
            // The renderer's own text is preferred; the null test matters because its table may
            // not know the code, and a std::string cannot be made from null.
            error = std::to_string(status) + ": " +
                    (text != nullptr ? std::string(text) : TERVAStatusText(status));
            return false;
        }
        return true;
    }

    // Makes an image of the requested size with nothing but the background, without needing a map
    // copy. The format is told apart as in paint: SVG, or else PNG.
    bool blank(const Request& request, std::string& body) override {
        const double alpha = request.transparent ? 0.0 : 1.0;
        const double red = ((request.background >> 16) & 0xff) / 255.0;
        const double green = ((request.background >> 8) & 0xff) / 255.0;
        const double blue = (request.background & 0xff) / 255.0;
        if (request.format == kSvg) {
            // Eight bytes fit "#", six digits and the final zero exactly; the mask keeps the
            // number to six digits. A background of 0xff becomes "#0000ff". A transparent SVG
            // leaves the rectangle out altogether.
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%06x", request.background & 0xffffffu);
            body =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
                "xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                std::to_string(request.width) + "\" height=\"" + std::to_string(request.height) +
                "\">" +
                (alpha > 0
                     ? std::string("<rect width=\"100%\" height=\"100%\" fill=\"") + colour + "\"/>"
                     : std::string()) +
                "</svg>\n";
            return true;
        }
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(request.width), static_cast<int>(request.height));
        cairo_t* context = cairo_create(surface);
        cairo_set_source_rgba(context, red, green, blue, alpha);
        // The source operator stores colour and alpha as they are, where the default one would
        // blend them with what the surface holds.
        cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
        cairo_paint(context);
        cairo_destroy(context);
        body.clear();
        // Cairo hands back an error object rather than null when a surface cannot be made, and
        // writing such a surface returns an error status, so this one test covers that case as
        // well. A write that fails midway can leave part of a PNG in `body`.
        const bool ok =
            cairo_surface_write_to_png_stream(surface, appendTo, &body) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    }
};

}  // namespace

std::shared_ptr<MapPainter> makeMapPainter() { return std::make_shared<RenderPainter>(); }

}  // namespace terva_server
