#pragma once

// Paths that Cairo can hold. Internal.
//
// Cairo keeps path coordinates in 24.8 fixed point, so that beyond about
// 8 million pixels from the origin they wrap around and a shape turns into
// another one (a country's outline seen in a street-sized tile). A path
// with a point that far is cut down to a box around the picture first; a
// box wider than the picture by a margin keeps the cut edges, and the caps
// and joins made there, out of sight.

#include <cairo.h>

#include <vector>

namespace TERVAPP_3_12_0 {
namespace render {

struct ClipBox {
    double minX, minY, maxX, maxY;
};

// Appends the points `px` (x0, y0, x1, y1 ... in pixels) to the context's
// path: a closed subpath for a ring (`close`), else an open line, split
// into several subpaths where it leaves the box and comes back. Nothing is
// cut when every point lies within reach of Cairo.
void addPixelPath(cairo_t* context, const std::vector<double>& px, bool close, const ClipBox& box);

}  // namespace render
}  // namespace TERVAPP_3_12_0
