#pragma once

#include <string>

#include "TERVACover.h"
#include "TERVAMap.h"
#include "TERVARenderExport.h"
#include "TERVARenderRequest.h"
#include "TERVARenderedImage.h"
#include "TERVASpOCol.h"

namespace TERVAPP_3_12_0 {

// Draws a layer map (a TERVAMap made of layers, normally a TERVALayerMap of
// any data-type plug-in) into a picture of W x H pixels, through the public
// layer model only.
//
// What is drawn, for a request (TERVARenderRequest):
// - The layers are the map's extents (TERVAMap::getAllExtentInfo), in the
//   order the map added them (for the agent-file plug-ins: record order);
//   a later layer covers an earlier one. An extent of kind "TERVAImage" is
//   an image layer; its images are the TERVAImage objects of the
//   collection given to the constructor whose textual attributes carry the
//   layer's name. Every other extent is a vector layer: its members are
//   what a TERVALayerQuery with the extent as predicate finds within the
//   request's cover, drawn in the order of their ids.
// - The scale denominator of a picture is
//       (cover width in metres / W) / 0.00028
//   (the standard pixel of 0.28 mm of the OGC's WMS and SLD). The cover
//   width is in map units: a geographic coordinate system counts
//   111,319.49 m per degree, a projected one its linear unit in metres,
//   and a map whose coordinate system is unknown (or not known to PROJ)
//   is taken as metres. A layer is drawn only when
//       min <= scale denominator < max
//   with min and max its display scale limits in the map's look-up table
//   (TERVAMap::getDisplayScales); a layer without an entry has no limits.
//   So a layer of "display scale:(0,25000)" shows like a mapfile layer
//   with MAXSCALEDENOM 25000.
// - A vector layer is drawn with its display attributes in the look-up
//   table when they are TERVAVectorDisplayAttributes, else with the
//   default-constructed ones (see there for the look): polygons filled with
//   the brush by the even-odd rule (so holes stay empty) and outlined with
//   the pen, line strings stroked with the pen, points as discs. Fill styles
//   other than none and solid are hatchings in the brush colour; the pixmap
//   fill, which has no pixmap here, fills solid. A member whose geometry is
//   not a point, line string, polygon or rectangle is not drawn.
// - An image is read with GDAL from its file (TERVAFileImage::getPath) at
//   the picture's resolution, only the part within the cover: bilinear
//   resampling, or nearest neighbour when it has a see-through mask, whose
//   colours then become transparent (for an edge mask, only where they
//   reach the image's edge). One band gives grey (or the band's colour
//   table), three bands red, green and blue, four bands also alpha; bands
//   of other than 8-bit data are stretched from their minimum to their
//   maximum. Its layer's TERVAImageDisplayAttributes opacity applies. The
//   picture stays as it was where no image lies.
// - A layer's opacity applies to the layer as a whole.
//
// Refusals (nothing is drawn or written, the output argument is left
// empty):
//   EMPTY_COVER       the request's cover is null or has no width or no
//                     height;
//   NON_FINITE_COVER  a bound of the cover is infinite or NaN;
//   BAD_SIZE          width or height is 0 or above MAX_SIDE;
//   UNKNOWN_LAYER     the request names a layer that is not in the map;
//   UNKNOWN_FORMAT    a document format outside the enumeration;
//   CAIRO_FAILURE     Cairo cannot make the surface or fails while
//                     drawing or writing (out of memory above all);
//   IMAGE_UNREADABLE  GDAL cannot read an image's file.
// The status of a failing layer query, getObject or getGeometry is passed
// on unchanged (it is the map's, not the renderer's).
//
// Coordinate systems: without a projection in the request, the cover and
// every vertex are in the map's coordinate system and nothing is
// reprojected; with one (TERVARenderRequest::projection, see
// TERVAOutputProjection), the cover is in the output system and vertices
// and rasters are transformed into it before the cover's affine step.
//
// Far shapes: a line or ring with a pixel farther than about 4 million
// pixels from the picture is cut to a box 2048 pixels around the picture
// before Cairo gets it (Cairo's fixed-point coordinates would wrap), so
// deep zooms into large shapes draw what lies in the picture.
//
// Threads: a renderer keeps no state that drawing changes, so one renderer
// (or several on one map) may draw from several threads at once. The
// caller guarantees that nobody changes the map, its layers, its look-up
// table or the image collection while any drawing runs, and that the map's
// own read operations used here (getAllExtentInfo, getDisplayScales,
// getDispAtts, getObject, the layer query, the members' getGeometry) may
// run concurrently, as the layer model promises for an unchanged map.
class TERVARENDER_EXPORT TERVAMapRenderer {
public:
    enum Format : int { PNG = 0, SVG = 1, PDF = 2 };

    // The longest side of a picture, in pixels.
    static constexpr unsigned int MAX_SIDE = 16384;

    static constexpr long EMPTY_COVER = 109100;
    static constexpr long NON_FINITE_COVER = 109101;
    static constexpr long BAD_SIZE = 109102;
    static constexpr long UNKNOWN_LAYER = 109103;
    static constexpr long UNKNOWN_FORMAT = 109104;
    static constexpr long CAIRO_FAILURE = 109105;
    static constexpr long IMAGE_UNREADABLE = 109106;

    // A short English sentence for one of the codes above, or null for any
    // other value (0 included). Static text; thread-safe.
    static const char* statusText(long status);

    // A renderer of `map` whose images are those of `images` (the objects a
    // map's plug-in handed out when it built the map; null: no images are
    // drawn). Both are borrowed: they must outlive the renderer. The map's
    // coordinate system is read here, once.
    explicit TERVAMapRenderer(TERVAMap& map, const TERVASpOCol* images = nullptr);
    ~TERVAMapRenderer();
    TERVAMapRenderer(const TERVAMapRenderer&) = delete;
    TERVAMapRenderer& operator=(const TERVAMapRenderer&) = delete;

    // Metres per map unit, as the scale formula above takes them.
    double getMetresPerUnit() const { return metresPerUnit_; }

    // The scale denominator of a picture of `cover` that is `width` pixels
    // wide, by the formula above; NaN for a width of 0 or a cover without a
    // finite width.
    double scaleDenominator(const TERVACover& cover, unsigned int width) const;

    // Draws the request into `image` (replaced). Returns 0, or a code
    // above; on failure `image` is empty.
    long render(const TERVARenderRequest& request, TERVARenderedImage& image) const;

    // Draws the request as a document of `format` (PNG with alpha, SVG
    // 1.1 or PDF; vector layers stay vectors in SVG and PDF, images are
    // embedded) into `bytes` (replaced). Returns 0, or a code above; on
    // failure `bytes` is empty.
    long render(const TERVARenderRequest& request, Format format, std::string& bytes) const;

private:
    class Drawing;
    long check(const TERVARenderRequest& request) const;

    TERVAMap& map_;
    const TERVASpOCol* images_;
    double metresPerUnit_ = 1.0;
};

}  // namespace TERVAPP_3_12_0
