#pragma once

// Drawing in an output coordinate system other than the map's
// (TERVAOutputProjection): projected, densified paths and warped images.
// Internal to the rendering library.

#include <cairo.h>

#include <vector>

#include "RenderInternal.h"
#include "TERVAOutputProjection.h"

namespace TERVAPP_3_12_0 {

class TERVAImage;

namespace render {

// Appends the points `xy` (x0, y0, x1, y1, ... in the map's system) to the
// current path as one subpath, each vertex projected into the viewport's
// system and each edge divided until its projected midpoint lies within a
// quarter pixel of the straight line (at most 2^12 pieces an edge). A
// vertex without an image ends the subpath; the next one starts another.
void addProjectedPath(cairo_t* context, const std::vector<double>& xy, bool close,
                      const Viewport& viewport, const TERVAOutputProjection& projection);

// Draws `image` warped into the viewport's system: the part of the image
// under the picture is drawn in the map's system as drawImage does (at the
// picture's resolution), then each picture pixel takes the colour under its
// centre's image in the map's system (bilinear). Returns 0 or
// TERVAMapRenderer::IMAGE_UNREADABLE (or CAIRO_FAILURE).
long drawWarpedImage(cairo_t* context, const TERVAImage& image, const Viewport& viewport,
                     const TERVAOutputProjection& projection, double opacity);

}  // namespace render
}  // namespace TERVAPP_3_12_0
