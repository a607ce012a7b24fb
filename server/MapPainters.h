#pragma once

// The painter of GetMap answers in this build: one on the rendering
// library (TERVAMapRenderer, PNG and SVG, in any offered CRS), or null when
// the library is not built (the service then offers no GetMap).

#include <memory>

#include "WmsService.h"

namespace terva_server {

std::shared_ptr<MapPainter> makeMapPainter();

}  // namespace terva_server
