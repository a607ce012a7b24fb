#pragma once

#include <string>
#include <vector>

#include "TERVAColour.h"
#include "TERVACover.h"

namespace TERVAPP_3_12_0 {

class TERVAOutputProjection;

// What one picture of a map shows: a plain value that the caller fills and
// hands to TERVAMapRenderer, which only reads it.
struct TERVARenderRequest {
    // The part of the map to draw, in the map's coordinate system. It is
    // stretched to width x height pixels (no letterboxing): x grows to the
    // right, y upwards, so (minX, maxY) is the top left corner of the
    // picture.
    TERVACover cover;

    // The picture's size in pixels; each side 1 to
    // TERVAMapRenderer::MAX_SIDE.
    unsigned int width = 0;
    unsigned int height = 0;

    // The layers to draw, by name (byte for byte, case-sensitive); empty
    // for every layer of the map. Whatever the order here, layers are
    // drawn in the map's order; a name given twice counts once.
    std::vector<std::string> layers;

    // What lies under the layers. Its alpha counts: 0 (the default) leaves
    // the picture transparent where nothing is drawn.
    TERVARGBColour background = transparent();

    // The coordinate system the picture is drawn in, when it is not the
    // map's (borrowed; null: the map's own). The cover is then in that
    // system; see TERVAOutputProjection.
    const TERVAOutputProjection* projection = nullptr;

    // Anti-aliasing of edges; off, every pixel is either inside a shape
    // (its centre is) or not.
    bool antiAlias = true;

    static TERVARGBColour transparent() {
        TERVARGBColour colour;
        colour.setRGB(255, 255, 255);
        colour.setAlpha(0.0);
        return colour;
    }
};

}  // namespace TERVAPP_3_12_0
