/*
 * Turns a render request into a picture: a raster in memory, PNG bytes, or an SVG or PDF document.
 * Both render overloads check the request before a Drawing is built, because its viewport divides
 * by the cover's width and height. The Drawing then walks the map's layers in order, sending image
 * layers to drawImages and the others to drawVectors, where vertices pass through addPath into a
 * pixel path that is filled or stroked. The first nonzero status stops the walk and travels back
 * to the caller, who receives the surface or the bytes only after success.
 */
#include "TERVAMapRenderer.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "PathClipping.h"
#include "ProjectedDrawing.h"
#include "RenderInternal.h"
#include "TERVAGeometry.h"
#include "TERVAImage.h"
#include "TERVALayerQuery.h"
#include "TERVASpatialQueryResult.h"
#include "TERVAVectorDisplayAttributes.h"

namespace TERVAPP_3_12_0 {

namespace render {

// Cairo is a C library, so an exception from the string must not unwind through it. It becomes a
// write error, which stays in the surface's status and is found by render after
// cairo_surface_finish.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception&) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

}  // namespace render

namespace {

using namespace render;

constexpr double kMetresPerDegree = 111319.49;
constexpr double kStandardPixel = 0.00028;  // metres
constexpr const char* kImageExtent = "TERVAImage";

// Metres per unit of the coordinate system `name`; 1 when it is unknown.
// Neither files nor the network are consulted for the name.
double metresPerUnit(const char* name) {
    // A missing name is settled here, without asking GDAL.
    if (name == nullptr || *name == '\0') return 1.0;
    OGRSpatialReference reference;
    const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
    // Keeps GDAL from reporting a name it does not know, which is an expected case here. Push and
    // pop must stay paired, so no return may come between them.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr error = reference.SetFromUserInput(name, options);
    CPLPopErrorHandler();
    if (error != OGRERR_NONE) return 1.0;
    // Must be asked before the linear unit, which says nothing about the length of a degree.
    if (reference.IsGeographic()) return kMetresPerDegree;
    const double metres = reference.GetLinearUnits(nullptr);
    // The fallback to 1 keeps a zero, negative or non-finite unit out of the scale denominator.
    return std::isfinite(metres) && metres > 0 ? metres : 1.0;
}

// Cairo takes channels from 0 to 1, so a byte of 51 becomes 0.2; alpha is passed on as it is.
void setColour(cairo_t* context, const TERVARGBColour& colour) {
    unsigned char r, g, b;
    colour.getRGBc(r, g, b);
    cairo_set_source_rgba(context, r / 255.0, g / 255.0, b / 255.0, colour.getAlpha());
}

// An 8 x 8 tile of hatching in `colour` for a fill style other than none,
// solid and pixmap.
Pattern hatching(TERVABrush::FillStyle style, const TERVARGBColour& colour) {
    // A recording surface keeps the lines as drawing operations instead of pixels. The surface and
    // context are released on return; the pattern holds its own reference to the surface.
    const cairo_rectangle_t tile = {0, 0, 8, 8};
    Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &tile));
    Context context(cairo_create(surface.get()));
    setColour(context.get(), colour);
    cairo_set_line_width(context.get(), 1.0);
    cairo_set_line_cap(context.get(), CAIRO_LINE_CAP_SQUARE);
    const auto line = [&](double x0, double y0, double x1, double y1) {
        cairo_move_to(context.get(), x0, y0);
        cairo_line_to(context.get(), x1, y1);
    };
    // A cross style sets two of the four flags, and both of its lines go into the same path.
    const bool horizontal = style == TERVABrush::HORIZONTALFILL || style == TERVABrush::HCROSSFILL;
    const bool vertical = style == TERVABrush::VERTICALFILL || style == TERVABrush::HCROSSFILL;
    const bool forward = style == TERVABrush::FDIAGONALFILL || style == TERVABrush::DCROSSFILL;
    const bool backward = style == TERVABrush::BDIAGONALFILL || style == TERVABrush::DCROSSFILL;
    if (horizontal) line(0, 4.5, 8, 4.5);
    if (vertical) line(4.5, 0, 4.5, 8);
    if (forward) {  // "\": top left to bottom right, continued across tiles
        line(-1, -1, 9, 9);
    }
    if (backward) {  // "/"
        line(-1, 9, 9, -1);
    }
    // One stroke for all lines paints their crossing once, so a translucent brush is not darker
    // there.
    cairo_stroke(context.get());
    Pattern pattern(cairo_pattern_create_for_surface(surface.get()));
    // Without repeating, only the first tile would be painted. The tiles are laid from the
    // picture's origin, not from each shape, so the hatching of neighbouring shapes lines up.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    return pattern;
}

// How one vector layer is drawn, set up once per layer.
struct VectorStyle {
    // Borrowed: the attributes must outlive the style. drawVectors keeps either the map's entry or
    // its local defaults alive for that long.
    const TERVAVectorDisplayAttributes& look;
    Pattern fill;  // null: solid brush colour (when filling at all)
    bool fills, strokes;
    // Alternating on and off lengths in pixels; empty means an unbroken line.
    std::vector<double> dashes;

    explicit VectorStyle(const TERVAVectorDisplayAttributes& attributes)
        : look(attributes),
          fills(attributes.getFillStyle() != TERVABrush::NONEFILL),
          strokes(attributes.getLineStyle() != TERVAPen::NONELINE) {
        const TERVABrush::FillStyle style = attributes.getFillStyle();
        if (fills && style != TERVABrush::SOLIDFILL && style != TERVABrush::PIXMAPFILL)
            fill = hatching(style, attributes.getBrushColour());
        // Dashes grow with the pen but not below a unit of 1 pixel. A width of 3 gives dashes of
        // 12 on and 6 off, or dots of 3 on and 6 off; a width of 0 gives dashes of 4 and 2.
        const double unit = std::max(1.0, attributes.getPenWidth());
        if (attributes.getLineStyle() == TERVAPen::DASHLINE) dashes = {4 * unit, 2 * unit};
        if (attributes.getLineStyle() == TERVAPen::DOTLINE) dashes = {unit, 2 * unit};
    }

    // Sets the whole pen state, since the context is shared by all layers and still holds what the
    // previous one set.
    void setPen(cairo_t* context) const {
        setColour(context, look.getPenColour());
        // Width 0: the thinnest line, one device pixel.
        cairo_set_line_width(context, look.getPenWidth() > 0 ? look.getPenWidth() : 1.0);
        // Both tables are indexed by the enumerators' values, so their order must follow the
        // enumerations of join and cap styles, and a new style needs an entry here.
        static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                  CAIRO_LINE_JOIN_MITER};
        static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE,
                                                CAIRO_LINE_CAP_ROUND};
        cairo_set_line_join(context, joins[look.getJoinStyle()]);
        cairo_set_line_cap(context, caps[look.getCapStyle()]);
        // A count of 0 turns dashing off, which a solid layer needs after a dashed one.
        cairo_set_dash(context, dashes.empty() ? nullptr : dashes.data(),
                       static_cast<int>(dashes.size()), 0);
    }

    void setBrush(cairo_t* context) const {
        if (fill)
            cairo_set_source(context, fill.get());
        else
            setColour(context, look.getBrushColour());
    }
};

}  // namespace

// One drawing: a context on a surface and the request's viewport, with the
// buffers it reuses from feature to feature.
class TERVAMapRenderer::Drawing {
public:
    // The renderer, request and context are borrowed for the length of the drawing. With a
    // projection the request's cover is in the output system, so mapCover_ holds its counterpart
    // for searching the map, and may be null.
    Drawing(const TERVAMapRenderer& renderer, const TERVARenderRequest& request, cairo_t* context)
        : renderer_(renderer),
          request_(request),
          context_(context),
          viewport_(request.cover, request.width, request.height),
          mapCover_(request.projection != nullptr ? request.projection->mapCover(request.cover)
                                                  : request.cover) {}

    // Leaves the surface partly painted when a layer fails; the callers discard it then.
    long draw() {
        TERVAMap& map = renderer_.map_;
        TERVAArray<const char*> names, kinds;
        TERVAArray<unsigned int> numbers;
        TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
        // The four arrays run in parallel: index i describes the same layer in each.
        long status = map.getAllExtentInfo(names, numbers, kinds, states);
        if (status != 0) return status;
        // All requested names are checked before anything is painted. An empty list passes and
        // means every layer.
        for (const std::string& wanted : request_.layers) {
            bool known = false;
            for (unsigned int i = 0; i < names.getCount() && !known; ++i)
                known = wanted == names[i];
            if (!known) return UNKNOWN_LAYER;
        }

        cairo_set_antialias(context_,
                            request_.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // With even-odd filling the direction in which a hole's ring runs does not matter.
        cairo_set_fill_rule(context_, CAIRO_FILL_RULE_EVEN_ODD);
        // A new surface is transparent already.
        if (request_.background.getAlpha() > 0) {
            // SOURCE stores the background's colour and alpha as they are. OVER must be back
            // before the layers, or a translucent shape would replace what lies below instead of
            // blending with it.
            cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
            setColour(context_, request_.background);
            cairo_paint(context_);
            cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
        }

        // With a projection the cover's width is in output units, so the projection's metres per
        // unit count, not the map's.
        const double scale = request_.projection != nullptr
                                 ? (request_.cover.getMaxX() - request_.cover.getMinX()) *
                                       request_.projection->getMetresPerUnit() / request_.width /
                                       kStandardPixel
                                 : renderer_.scaleDenominator(request_.cover, request_.width);
        // The loop follows the map's order, not the request's, and a name requested twice is still
        // drawn once.
        for (unsigned int i = 0; i < names.getCount(); ++i) {
            if (!wanted(names[i])) continue;
            // The upper limit is excluded: at a scale of exactly 25000 a layer limited to (0,
            // 25000) is left out and one starting at 25000 is drawn, so two such layers hand over
            // without overlapping.
            double min = 0, max = 0;
            if (map.getDisplayScales(names[i], min, max) && !(min <= scale && scale < max))
                continue;
            status = std::strcmp(kinds[i], kImageExtent) == 0 ? drawImages(names[i])
                                                              : drawVectors(names[i], numbers[i]);
            if (status != 0) return status;
        }
        // Completes pending drawing before the surface is used elsewhere. A Cairo context keeps
        // its first error, so this single check covers the drawing calls made on it before.
        cairo_surface_flush(cairo_get_target(context_));
        return cairo_status(context_) == CAIRO_STATUS_SUCCESS ? 0 : CAIRO_FAILURE;
    }

private:
    bool wanted(const char* name) const {
        if (request_.layers.empty()) return true;
        return std::find(request_.layers.begin(), request_.layers.end(), name) !=
               request_.layers.end();
    }

    // Draws through a group when the layer is not opaque, so that its own
    // shapes do not show through each other.
    template <typename Draw>
    long withOpacity(double opacity, Draw draw) {
        // A fully transparent layer is not drawn at all, so its objects are not fetched either.
        if (opacity <= 0.0) return 0;
        if (opacity >= 1.0) return draw();
        // Two overlapping black shapes at opacity 0.5 are painted solid in the group and blended
        // once, giving 50% everywhere; blended one by one, the overlap would reach 75%. The group
        // is popped even when draw fails, to keep push and pop paired.
        cairo_push_group(context_);
        const long status = draw();
        cairo_pop_group_to_source(context_);
        cairo_paint_with_alpha(context_, opacity);
        return status;
    }

    long drawImages(const char* name) {
        if (renderer_.images_ == nullptr) return 0;
        // A missing entry and one of another type both give null here, and the layer is then
        // opaque.
        const auto* look =
            dynamic_cast<const TERVAImageDisplayAttributes*>(renderer_.map_.getDispAtts(name));
        const double opacity = look != nullptr ? look->getOpacity() : 1.0;
        // Goes through the whole collection for each image layer, so images of one layer are drawn
        // in collection order.
        for (const TERVASpoType& object : *renderer_.images_) {
            const auto* image = dynamic_cast<const TERVAImage*>(object.ptr());
            if (image == nullptr) continue;
            const char* owner = image->getTextualAttributes().getName();
            if (owner == nullptr || std::strcmp(owner, name) != 0) continue;
            const TERVACover* cover = image->getCover();
            // Both covers are in the map's system. Skipping here also means that an unreadable
            // file outside the picture does not fail the drawing.
            if (cover == nullptr || mapCover_.isNull() || !cover->intersects(mapCover_)) continue;
            const long status =
                request_.projection != nullptr
                    ? drawWarpedImage(context_, *image, viewport_, *request_.projection, opacity)
                    : drawImage(context_, *image, viewport_, opacity);
            if (status != 0) return status;
        }
        return 0;
    }

    long drawVectors(const char* name, unsigned int number) {
        if (mapCover_.isNull()) return 0;  // the picture has no image in the map's system
        TERVAMap& map = renderer_.map_;
        // The number is appended when it is not 0, or when the name itself contains "#": "roads"
        // with 0 stays "roads", with 2 it becomes "roads#2", and "a#1" with 0 becomes "a#1#0", so
        // the last "#" is not part of the name.
        std::string predicate = name;
        if (number != 0 || predicate.find('#') != std::string::npos)
            predicate += "#" + std::to_string(number);
        TERVALayerQuery query(map);
        long status = query.appendPredicate(predicate.c_str());
        if (status != 0) return status;
        const TERVAType<TERVAQueryResult> result =
            query.execute(status, false, TERVAQuery::INDEXED, &mapCover_);
        if (status != 0) return status;
        const auto* found = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
        if (found == nullptr || found->getIds().getCount() == 0) return 0;
        // In id order, each member once.
        ids_.assign(found->getIds().begin(), found->getIds().end());
        // unique removes only neighbouring repeats, so sorting must come first: 7, 3, 7 becomes 3,
        // 7, 7 and then 3, 7. A member drawn twice would darken a translucent colour.
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());

        // Declared before the style, which keeps a reference to it when the layer has no vector
        // attributes of its own.
        const TERVAVectorDisplayAttributes defaults;
        const auto* own = dynamic_cast<const TERVAVectorDisplayAttributes*>(map.getDispAtts(name));
        const VectorStyle style(own != nullptr ? *own : defaults);
        return withOpacity(style.look.getOpacity(), [&]() -> long {
            for (const TERVAObjectId& id : ids_) {
                long got = 0;
                const TERVASpoType object = map.getObject(id, got);
                if (got != 0) return got;
                // An absent object without an error is skipped, while an error status ends the
                // layer.
                if (object == nullptr) continue;
                const TERVAType<TERVAGeometry> geometry = object->getGeometry(got);
                if (got != 0) return got;
                if (geometry != nullptr) drawGeometry(*geometry, style);
            }
            return 0;
        });
    }

    // Appends the points of xy_ as one closed or open subpath.
    void addPath(bool close) {
        // The projected branch does its own conversion to pixels, so xy_ is handed over in map
        // units.
        if (request_.projection != nullptr)
            return addProjectedPath(context_, xy_, close, viewport_, *request_.projection);
        px_.resize(xy_.size());
        for (std::size_t i = 0; i + 1 < xy_.size(); i += 2) {
            // For a cover from 0 to 100 both ways in a picture of 200 x 200 pixels, the scale is
            // 2: the vertex (25, 75) lands on pixel (50, 50), with y counted down from the top.
            px_[i] = viewport_.pixelX(xy_[i]);
            px_[i + 1] = viewport_.pixelY(xy_[i + 1]);
        }
        addPixelPath(context_, px_, close, clipBox_);
    }

    void drawGeometry(const TERVAGeometry& geometry, const VectorStyle& style) {
        switch (geometry.getType()) {
            case TERVAGeometry::POINT: {
                const auto* point = dynamic_cast<const TERVAPointGeometry*>(&geometry);
                if (point == nullptr) return;
                // Points do not go through addPath, so they are projected here; one without an
                // image in the output system is left out.
                double x = point->getX(), y = point->getY();
                if (request_.projection != nullptr && !request_.projection->forward(x, y)) return;
                // Without a fresh path, cairo_arc would join the disc to any current point by a
                // line.
                cairo_new_path(context_);
                // The point size is a diameter in pixels: 6 gives a radius of 3. The disc takes
                // the pen's colour, not the brush's.
                cairo_arc(context_, viewport_.pixelX(x), viewport_.pixelY(y),
                          style.look.getPointSize() / 2, 0, 2 * M_PI);
                setColour(context_, style.look.getPenColour());
                cairo_fill(context_);
                return;
            }
            case TERVAGeometry::LINESTRING: {
                const auto* line = dynamic_cast<const TERVALineStringGeometry*>(&geometry);
                if (line == nullptr || !style.strokes) return;
                line->getXY(xy_);
                cairo_new_path(context_);
                addPath(false);
                style.setPen(context_);
                cairo_stroke(context_);
                return;
            }
            case TERVAGeometry::POLYGON: {
                const auto* polygon = dynamic_cast<const TERVAPolygonGeometry*>(&geometry);
                if (polygon == nullptr) return;
                cairo_new_path(context_);
                // Ring numbers run from 0 to the hole count inclusive. All rings must be in one
                // path before filling, or the even-odd rule could not leave the holes empty.
                for (unsigned int ring = 0; ring <= polygon->getHoleCount(); ++ring) {
                    polygon->getRingXY(ring, xy_);
                    addPath(true);
                }
                fillAndStroke(style);
                return;
            }
            case TERVAGeometry::RECTANGLE: {
                const auto* rectangle = dynamic_cast<const TERVARectangleGeometry*>(&geometry);
                if (rectangle == nullptr) return;
                const TERVACover& r = rectangle->getRectangle();
                // The corners go round the rectangle in order; swapping two would make the outline
                // cross itself. As an ordinary ring, its edges can also bend under a projection.
                xy_ = {r.getMinX(), r.getMinY(), r.getMaxX(), r.getMinY(),
                       r.getMaxX(), r.getMaxY(), r.getMinX(), r.getMaxY()};
                cairo_new_path(context_);
                addPath(true);
                fillAndStroke(style);
                return;
            }
        }
    }

    void fillAndStroke(const VectorStyle& style) {
        // The fill comes first so that the outline lies on top. cairo_fill clears the path, hence
        // the preserving form when a stroke still needs it.
        if (style.fills) {
            style.setBrush(context_);
            if (style.strokes)
                cairo_fill_preserve(context_);
            else
                cairo_fill(context_);
        }
        if (style.strokes) {
            style.setPen(context_);
            cairo_stroke(context_);
        }
        // Drops the path that remains when the style neither fills nor strokes.
        cairo_new_path(context_);
    }

    const TERVAMapRenderer& renderer_;
    const TERVARenderRequest& request_;
    cairo_t* context_;
    Viewport viewport_;
    TERVACover mapCover_;  // the cover in the map's system (the request's, unprojected)
    // Refilled for each vector layer and read while its members are drawn.
    std::vector<TERVAObjectId> ids_;
    // Vertices of the current line or ring in map units, as x, y pairs; px_ holds the same pairs
    // in pixels. Both keep their memory between features.
    std::vector<double> xy_;
    std::vector<double> px_;
    // The picture and a margin wider than any pen or point: where far
    // paths are cut.
    render::ClipBox clipBox_{-2048.0, -2048.0, request_.width + 2048.0, request_.height + 2048.0};
};

const char* TERVAMapRenderer::statusText(long status) {
    switch (status) {
        case EMPTY_COVER:
            return "the picture's cover is empty: it has no width or no height";
        case NON_FINITE_COVER:
            return "a bound of the picture's cover is not a finite number";
        case BAD_SIZE:
            return "the picture's width or height is 0 or above 16384 pixels";
        case UNKNOWN_LAYER:
            return "the map has no layer of a name the picture asks for";
        case UNKNOWN_FORMAT:
            return "the output format is not PNG, SVG or PDF";
        case CAIRO_FAILURE:
            return "Cairo failed to make, draw or write the picture";
        case IMAGE_UNREADABLE:
            return "GDAL cannot read the file of an image of the map";
        // Status codes passed on from the map also end here, so callers must expect null for a
        // failed drawing.
        default:
            return nullptr;
    }
}

TERVAMapRenderer::TERVAMapRenderer(TERVAMap& map, const TERVASpOCol* images)
    : map_(map), images_(images), metresPerUnit_(metresPerUnit(map.getCoordSystem().getName())) {}

TERVAMapRenderer::~TERVAMapRenderer() = default;

// A cover 5000 m wide in 1000 pixels has 5 m per pixel, and 5 / 0.00028 is about 17857. A cover 1
// degree wide in 1000 pixels gives about 397570.
double TERVAMapRenderer::scaleDenominator(const TERVACover& cover, unsigned int width) const {
    const double units = cover.getMaxX() - cover.getMinX();
    // NaN fails every comparison, so it lies within no pair of scale limits.
    if (width == 0 || cover.isNull() || !std::isfinite(units)) return std::nan("");
    return units * metresPerUnit_ / width / kStandardPixel;
}

long TERVAMapRenderer::check(const TERVARenderRequest& request) const {
    const TERVACover& c = request.cover;
    // Finiteness comes first, so that the comparisons below work on ordinary numbers and an
    // infinite bound is not reported as an empty cover.
    if (!std::isfinite(c.getMinX()) || !std::isfinite(c.getMinY()) || !std::isfinite(c.getMaxX()) ||
        !std::isfinite(c.getMaxY()))
        return NON_FINITE_COVER;
    if (c.isNull() || !(c.getMaxX() > c.getMinX()) || !(c.getMaxY() > c.getMinY()))
        return EMPTY_COVER;
    // The upper bound also guarantees that both sides fit the int that Cairo's image surface
    // takes.
    if (request.width == 0 || request.height == 0 || request.width > MAX_SIDE ||
        request.height > MAX_SIDE)
        return BAD_SIZE;
    // A cover too narrow for the doubles of its pixels.
    if (!std::isfinite(request.width / (c.getMaxX() - c.getMinX())) ||
        !std::isfinite(request.height / (c.getMaxY() - c.getMinY())))
        return EMPTY_COVER;
    return 0;
}

// The image is emptied before the checks, so each early return leaves it empty.
long TERVAMapRenderer::render(const TERVARenderRequest& request, TERVARenderedImage& image) const {
    image.pixels_.reset();
    long status = check(request);
    if (status != 0) return status;
    try {
        Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                   static_cast<int>(request.width),
                                                   static_cast<int>(request.height)));
        // Cairo reports failure through the status of the surface it returns, not through a null
        // pointer.
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return CAIRO_FAILURE;
        {
            // The inner block releases the context, and its reference to the surface, before the
            // surface is handed to the image.
            Context context(cairo_create(surface.get()));
            status = Drawing(*this, request, context.get()).draw();
        }
        if (status != 0) return status;
        image.pixels_.reset(new TERVARenderedImage::Pixels{std::move(surface)});
        return 0;
    } catch (const std::bad_alloc&) {
        return CAIRO_FAILURE;
    }
}

long TERVAMapRenderer::render(const TERVARenderRequest& request, Format format,
                              std::string& bytes) const {
    bytes.clear();
    // An enum variable can hold a value outside its enumerators, for instance after a cast from an
    // int.
    if (format != PNG && format != SVG && format != PDF) return UNKNOWN_FORMAT;
    long status = check(request);
    if (status != 0) return status;
    if (format == PNG) {
        // PNG is made from the raster overload's picture, while SVG and PDF draw straight onto a
        // document surface.
        TERVARenderedImage image;
        status = render(request, image);
        if (status == 0) status = image.encodePng(bytes);
        return status;
    }
    try {
        // Must be declared before the surface: destroying a surface can still write through the
        // closure, also after a failed drawing.
        std::string out;
        {
            // These surfaces measure in points, so one picture pixel becomes one point: 800 pixels
            // give a page 800 points wide.
            Surface surface(format == SVG ? cairo_svg_surface_create_for_stream(
                                                appendBytes, &out, request.width, request.height)
                                          : cairo_pdf_surface_create_for_stream(
                                                appendBytes, &out, request.width, request.height));
            if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return CAIRO_FAILURE;
            {
                Context context(cairo_create(surface.get()));
                status = Drawing(*this, request, context.get()).draw();
            }
            if (status != 0) return status;
            // Finishing writes what remains of the document, so write errors can appear only now
            // and the status has to be checked again.
            cairo_surface_finish(surface.get());
            if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return CAIRO_FAILURE;
        }
        // Swapping at the very end keeps a partial document from reaching the caller.
        bytes.swap(out);
        return 0;
    } catch (const std::bad_alloc&) {
        return CAIRO_FAILURE;
    }
}

}  // namespace TERVAPP_3_12_0
