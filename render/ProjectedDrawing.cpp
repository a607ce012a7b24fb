/*
 * Draws paths and images whose map system differs from the picture's projection. Paths go forward:
 * points are projected, and edges are halved until the pieces follow the projected curve closely.
 * Images go backward: drawImage first renders into an intermediate surface in the map's system,
 * then each picture pixel looks up its place there through a coarse grid of inversely projected
 * points and samples it bilinearly.
 */
#include "ProjectedDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "TERVAImage.h"
#include "TERVAMapRenderer.h"

namespace TERVAPP_3_12_0 {
namespace render {

namespace {

// How far a projected midpoint may stray from its chord, in pixels, and how
// deep an edge is divided at most.
constexpr double kBendTolerance = 0.25;
// Twelve halvings give at most 4096 pieces for an edge, which also ends the recursion where the
// projection jumps and no halving brings the midpoint near the chord.
constexpr int kMaxDepth = 12;
// The spacing of the grid of exactly transformed points over which a
// warped image interpolates its source positions, in pixels.
constexpr int kWarpGrid = 8;

struct Pixel {
    double x, y;
};

// Turns map points into one Cairo subpath at a time; `open_` decides whether the next vertex moves
// or draws. It keeps references to the viewport and projection, which must outlive it.
class PathBuilder {
public:
    PathBuilder(cairo_t* context, const Viewport& viewport, const TERVAOutputProjection& projection)
        : context_(context), viewport_(viewport), projection_(projection) {}

    // The coordinates are taken by value because `forward` replaces them in place. Results that
    // aren't finite count as failures, so they never reach Cairo. `pixel` may have been written
    // even when this returns false.
    bool project(double x, double y, Pixel& pixel) const {
        if (!projection_.forward(x, y)) return false;
        pixel = {viewport_.pixelX(x), viewport_.pixelY(y)};
        return std::isfinite(pixel.x) && std::isfinite(pixel.y);
    }

    void vertex(const Pixel& p) {
        if (open_)
            cairo_line_to(context_, p.x, p.y);
        else
            cairo_move_to(context_, p.x, p.y);
        open_ = true;
    }

    // With `close` false nothing is drawn, but the next vertex starts a new subpath.
    void end(bool close) {
        if (open_ && close) cairo_close_path(context_);
        open_ = false;
    }

    // The edge from (x0, y0) to (x1, y1) in the map's system, whose ends
    // project to p0 and p1: its inner points, then p1.
    void edge(double x0, double y0, const Pixel& p0, double x1, double y1, const Pixel& p1,
              int depth) {
        // The midpoint is taken in the map's system, where the edge is straight, and then
        // projected to see how far the curve bends from the chord.
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        Pixel m;
        // If the midpoint can't be projected, or the depth is used up, the edge becomes a straight
        // line to p1.
        if (depth < kMaxDepth && project(mx, my, m)) {
            const double dx = p1.x - p0.x, dy = p1.y - p0.y;
            const double length = std::hypot(dx, dy);
            // The distance of m from the chord (or from p0 for a chord of
            // no length).
            const double off = length > 0
                                   ? std::fabs((m.x - p0.x) * dy - (m.y - p0.y) * dx) / length
                                   : std::hypot(m.x - p0.x, m.y - p0.y);
            // For p0 (0, 0), p1 (10, 0) and m (5, 1) the distance is |5 * 0 - 1 * 10| / 10 = 1
            // pixel, so the edge is split. The first half must be drawn before the second to keep
            // the points in order.
            if (off > kBendTolerance) {
                edge(x0, y0, p0, mx, my, m, depth + 1);
                edge(mx, my, m, x1, y1, p1, depth + 1);
                return;
            }
        }
        // Only p1 is added; p0 is already in the path from the previous edge or vertex.
        vertex(p1);
    }

private:
    cairo_t* context_;
    const Viewport& viewport_;
    const TERVAOutputProjection& projection_;
    bool open_ = false;
};

// Premultiplied ARGB32 words, bilinear at (x, y) in pixel units (centres at
// half-integers); transparent outside.
std::uint32_t sample(const unsigned char* data, int stride, int width, int height, double x,
                     double y) {
    // Shifts to pixel centres: x = 3.5 falls wholly on pixel 3, while x = 4.0 takes half each of
    // pixels 3 and 4.
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    double channels[4] = {0, 0, 0, 0};
    bool any = false;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int px = x0 + i, py = y0 + j;
            // Neighbours outside add nothing and the weights aren't rescaled, so the border fades
            // out: at x = 0, level with a row's centre, pixel 0 counts by half.
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const double weight = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
            std::uint32_t word;
            std::memcpy(&word, data + static_cast<std::size_t>(py) * stride + 4u * px, 4);
            // All four bytes are weighted alike, which is right for premultiplied colours:
            // transparent pixels add no colour of their own.
            for (int c = 0; c < 4; ++c) channels[c] += weight * ((word >> (8 * c)) & 0xff);
            any = true;
        }
    }
    if (!any) return 0;
    std::uint32_t word = 0;
    for (int c = 0; c < 4; ++c)
        word |= static_cast<std::uint32_t>(std::clamp(std::lround(channels[c]), 0L, 255L))
                << (8 * c);
    return word;
}

}  // namespace

void addProjectedPath(cairo_t* context, const std::vector<double>& xy, bool close,
                      const Viewport& viewport, const TERVAOutputProjection& projection) {
    const std::size_t points = xy.size() / 2;
    if (points == 0) return;
    PathBuilder path(context, viewport, projection);
    Pixel previous{};
    bool havePrevious = false;
    // A closed ring also runs its last edge, back to the first point.
    const std::size_t edges = close ? points : points - 1;
    // A closed triangle has 3 edges and visits points 0, 1, 2, 0; an open line of 3 points has 2
    // edges and visits 0, 1, 2.
    for (std::size_t i = 0; i <= edges; ++i) {
        const std::size_t k = i % points;
        const double x = xy[2 * k], y = xy[2 * k + 1];
        Pixel p;
        if (!path.project(x, y, p)) {
            // A point that can't be projected breaks the path; the next good point starts a new
            // subpath instead of being joined across the gap.
            path.end(false);
            havePrevious = false;
            continue;
        }
        if (!havePrevious) {
            path.vertex(p);
        } else {
            const std::size_t before = (k + points - 1) % points;
            path.edge(xy[2 * before], xy[2 * before + 1], previous, x, y, p, 0);
        }
        previous = p;
        havePrevious = true;
    }
    path.end(close);
}

long drawWarpedImage(cairo_t* context, const TERVAImage& image, const Viewport& viewport,
                     const TERVAOutputProjection& projection, double opacity) {
    if (opacity <= 0.0) return 0;
    // The part of the map's system that the picture shows; null means there is nothing to draw.
    const TERVACover source = projection.mapCover(viewport.cover);
    if (source.isNull()) return 0;
    const int width = static_cast<int>(viewport.width), height = static_cast<int>(viewport.height);

    // The image in the map's system under the picture, at its resolution.
    const Viewport inMap(source, viewport.width, viewport.height);
    Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(drawn.get()) != CAIRO_STATUS_SUCCESS)
        return TERVAMapRenderer::CAIRO_FAILURE;
    {
        // The inner scope releases the drawing context before the surface's pixels are read.
        Context drawing(cairo_create(drawn.get()));
        // Drawn at full opacity, since the caller's opacity is applied once at the end; passing it
        // here as well would apply it twice.
        const long status = drawImage(drawing.get(), image, inMap, 1.0);
        if (status != 0) return status;
    }
    // Cairo requires a flush before the pixel data are accessed directly.
    cairo_surface_flush(drawn.get());

    // Where each grid point of the picture lies in `drawn`.
    const int columns = width / kWarpGrid + 2, rows = height / kWarpGrid + 2;
    std::vector<Pixel> grid(static_cast<std::size_t>(columns) * rows);
    std::vector<char> valid(grid.size(), 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            double x = viewport.mapX(c * kWarpGrid), y = viewport.mapY(r * kWarpGrid);
            const std::size_t at = static_cast<std::size_t>(r) * columns + c;
            // `inverse` replaces x and y with map coordinates, which `inMap` turns into pixels of
            // `drawn`. Failed points stay marked invalid.
            if (projection.inverse(x, y)) {
                grid[at] = {inMap.pixelX(x), inMap.pixelY(y)};
                valid[at] = 1;
            }
        }
    }

    Surface warped(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(warped.get()) != CAIRO_STATUS_SUCCESS)
        return TERVAMapRenderer::CAIRO_FAILURE;
    const unsigned char* from = cairo_image_surface_get_data(drawn.get());
    const int fromStride = cairo_image_surface_get_stride(drawn.get());
    unsigned char* to = cairo_image_surface_get_data(warped.get());
    const int toStride = cairo_image_surface_get_stride(warped.get());
    for (int py = 0; py < height; ++py) {
        const int r = py / kWarpGrid;
        for (int px = 0; px < width; ++px) {
            const int c = px / kWarpGrid;
            const std::size_t a = static_cast<std::size_t>(r) * columns + c;
            // The cell's corners: a and b on its upper row, d and e below them.
            const std::size_t b = a + 1, d = a + columns, e = d + 1;
            std::uint32_t word = 0;
            // One invalid corner leaves the whole cell transparent, as there is nothing to
            // interpolate towards.
            if (valid[a] && valid[b] && valid[d] && valid[e]) {
                // Position of the pixel's centre within its cell, from 0 to 1: pixel 10 is in
                // column 1 and gets (10.5 - 8) / 8 = 0.3125.
                const double u = (px + 0.5 - c * kWarpGrid) / kWarpGrid;
                const double v = (py + 0.5 - r * kWarpGrid) / kWarpGrid;
                const double sx = (1 - v) * ((1 - u) * grid[a].x + u * grid[b].x) +
                                  v * ((1 - u) * grid[d].x + u * grid[e].x);
                const double sy = (1 - v) * ((1 - u) * grid[a].y + u * grid[b].y) +
                                  v * ((1 - u) * grid[d].y + u * grid[e].y);
                word = sample(from, fromStride, width, height, sx, sy);
            }
            // Transparent words are written too, so every pixel of `warped` is set.
            std::memcpy(to + static_cast<std::size_t>(py) * toStride + 4u * px, &word, 4);
        }
    }
    cairo_surface_mark_dirty(warped.get());
    cairo_set_source_surface(context, warped.get(), 0, 0);
    cairo_paint_with_alpha(context, opacity);
    return 0;
}

}  // namespace render
}  // namespace TERVAPP_3_12_0
