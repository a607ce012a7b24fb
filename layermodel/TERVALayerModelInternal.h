#pragma once

// Internal helpers of the layer model (layer, layer feature, layer map,
// layer query). Not installed.

#include <memory>

namespace TERVAPP_3_12_0 {
namespace layermodel {

// The file name a layer keeps: a heap copy of `name` (with its terminating
// NUL), or null when `name` is null or the layer's base reported the
// nonzero status `baseStatus` after its construction.
std::unique_ptr<char[]> layerFileName(long baseStatus, const char* name);

}  // namespace layermodel
}  // namespace TERVAPP_3_12_0
