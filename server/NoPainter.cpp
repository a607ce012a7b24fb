// A build without the rendering library (no Cairo): no GetMap.
#include "MapPainters.h"

namespace terva_server {

std::shared_ptr<MapPainter> makeMapPainter() { return nullptr; }

}  // namespace terva_server
