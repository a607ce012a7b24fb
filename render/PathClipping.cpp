/*
 * Adds pixel paths to a Cairo context, cutting those whose coordinates are too large for it. A
 * path within reach is passed on unchanged. Otherwise a ring goes through four passes, one for
 * each side of the box, and stays a closed shape, while a line is clipped segment by segment and
 * may break into several subpaths.
 */
#include "PathClipping.h"

#include <cmath>
#include <cstddef>

namespace TERVAPP_3_12_0 {
namespace render {

namespace {

// Well inside the 24.8 fixed-point range (2^23).
constexpr double kReach = 4194304.0;

// The negated comparison makes NaN count as out of reach, as are infinities.
bool withinReach(const std::vector<double>& px) {
    for (double v : px)
        if (!(std::fabs(v) <= kReach)) return false;
    return true;
}

// One side of the box: keeps the points with inside(x, y), adding where
// the edge between two points crosses it (Sutherland-Hodgman).
template <typename Inside, typename Cross>
void clipRing(const std::vector<double>& in, std::vector<double>& out, Inside inside, Cross cross) {
    out.clear();
    const std::size_t n = in.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // The point before the first is the last one, so the ring's closing edge is clipped too,
        // without the first point being repeated in the input.
        const double ax = in[2 * ((i + n - 1) % n)], ay = in[2 * ((i + n - 1) % n) + 1];
        const double bx = in[2 * i], by = in[2 * i + 1];
        const bool aIn = inside(ax, ay), bIn = inside(bx, by);
        // `cross` runs only when the ends lie on different sides, so its divisor can't be zero.
        // For x >= 0, the edge (-2, 0) to (2, 4) adds (0, 2) and then (2, 4).
        if (aIn != bIn) {
            double x, y;
            cross(ax, ay, bx, by, x, y);
            out.push_back(x);
            out.push_back(y);
        }
        if (bIn) {
            out.push_back(bx);
            out.push_back(by);
        }
    }
}

void ring(cairo_t* context, const std::vector<double>& px, const ClipBox& box) {
    // The passes swap `a` and `b` as input and output; after the fourth the result is back in `a`.
    std::vector<double> a(px), b;
    const auto atX = [](double edge) {
        return [edge](double ax, double ay, double bx, double by, double& x, double& y) {
            // The edge value is assigned rather than computed, so the new point lies exactly on
            // the side and counts as inside.
            x = edge;
            y = ay + (by - ay) * (edge - ax) / (bx - ax);
        };
    };
    const auto atY = [](double edge) {
        return [edge](double ax, double ay, double bx, double by, double& x, double& y) {
            y = edge;
            x = ax + (bx - ax) * (edge - ay) / (by - ay);
        };
    };
    clipRing(
        a, b, [&](double x, double) { return x >= box.minX; }, atX(box.minX));
    clipRing(
        b, a, [&](double x, double) { return x <= box.maxX; }, atX(box.maxX));
    clipRing(
        a, b, [&](double, double y) { return y >= box.minY; }, atY(box.minY));
    clipRing(
        b, a, [&](double, double y) { return y <= box.maxY; }, atY(box.maxY));
    // Fewer than three points enclose no area.
    if (a.size() < 6) return;
    cairo_move_to(context, a[0], a[1]);
    for (std::size_t i = 2; i < a.size(); i += 2) cairo_line_to(context, a[i], a[i + 1]);
    cairo_close_path(context);
}

// The part of the segment within the box (Liang-Barsky); false when none.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, const ClipBox& box) {
    // t0 and t1 bound the visible share of the segment. For x from -5 to 15 in a box from 0 to 10,
    // entering gives 5/20 = 0.25 and leaving 15/20 = 0.75, which yields x from 0 to 10.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {x0 - box.minX, box.maxX - x0, y0 - box.minY, box.maxY - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: either wholly outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    // The start is saved because x0 and y0 are overwritten before the end is computed from them.
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

void line(cairo_t* context, const std::vector<double>& px, const ClipBox& box) {
    bool open = false;  // the subpath goes on from the previous segment's end
    for (std::size_t i = 2; i + 1 < px.size(); i += 2) {
        const double startX = px[i - 2], startY = px[i - 1];
        double x0 = startX, y0 = startY, x1 = px[i], y1 = px[i + 1];
        if (!clipSegment(x0, y0, x1, y1, box)) {
            open = false;
            continue;
        }
        // A new subpath starts after a gap or where the start was cut; otherwise the line
        // continues, so joins and dashes carry on.
        if (!open || x0 != startX || y0 != startY) cairo_move_to(context, x0, y0);
        cairo_line_to(context, x1, y1);
        open = x1 == px[i] && y1 == px[i + 1];
    }
}

}  // namespace

// One point out of reach sends the whole path through clipping, not just the edges near it.
void addPixelPath(cairo_t* context, const std::vector<double>& px, bool close, const ClipBox& box) {
    if (px.size() < 2) return;
    if (withinReach(px)) {
        cairo_move_to(context, px[0], px[1]);
        for (std::size_t i = 2; i + 1 < px.size(); i += 2) cairo_line_to(context, px[i], px[i + 1]);
        if (close) cairo_close_path(context);
        return;
    }
    if (close)
        ring(context, px, box);
    else
        line(context, px, box);
}

}  // namespace render
}  // namespace TERVAPP_3_12_0
