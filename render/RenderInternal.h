#pragma once

// Parts of the rendering library that its sources share. Internal.

#include <cairo.h>

#include <memory>
#include <string>

#include "TERVARenderedImage.h"

namespace TERVAPP_3_12_0 {

namespace render {

struct SurfaceCloser {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct PatternCloser {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternCloser>;

// A cairo_write_func_t that appends to the std::string at `closure`.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length);

}  // namespace render

struct TERVARenderedImage::Pixels {
    render::Surface surface;  // an ARGB32 image surface
};

}  // namespace TERVAPP_3_12_0

#include "TERVACover.h"

namespace TERVAPP_3_12_0 {

class TERVAImage;

namespace render {

// From map units to picture pixels: the cover stretched to the picture,
// y downwards.
struct Viewport {
    TERVACover cover;
    unsigned int width = 0, height = 0;
    double scaleX = 1, scaleY = 1;  // pixels per map unit

    Viewport(const TERVACover& c, unsigned int w, unsigned int h)
        : cover(c),
          width(w),
          height(h),
          scaleX(w / (c.getMaxX() - c.getMinX())),
          scaleY(h / (c.getMaxY() - c.getMinY())) {}
    double pixelX(double x) const { return (x - cover.getMinX()) * scaleX; }
    double pixelY(double y) const { return (cover.getMaxY() - y) * scaleY; }
    double mapX(double px) const { return cover.getMinX() + px / scaleX; }
    double mapY(double py) const { return cover.getMaxY() - py / scaleY; }
};

// Draws `image` onto `context` (see TERVAMapRenderer for how) with
// `opacity`. Returns 0 or TERVAMapRenderer::IMAGE_UNREADABLE.
long drawImage(cairo_t* context, const TERVAImage& image, const Viewport& viewport, double opacity);

}  // namespace render
}  // namespace TERVAPP_3_12_0
