#pragma once

// Internal helpers of the layer model (layer, layer feature, layer map,
// layer query). Not installed.

#include <memory>

namespace TERVAPP_3_12_0 {
namespace layermodel {

// The library's own status codes raised by the layer model.
constexpr long NOT_SUPPORTED = 700028;            // not supported for this class
constexpr long NO_EXTENT_FOR_PREDICATE = 108904;  // the map lacks a predicate's extent
constexpr long NO_SUCH_OBJECT = 108906;           // an extent names an object the map lacks

// The file name a layer keeps: a heap copy of `name` (with its terminating
// NUL), or null when `name` is null or the layer's base reported the
// nonzero status `baseStatus` after its construction.
std::unique_ptr<char[]> layerFileName(long baseStatus, const char* name);

}  // namespace layermodel
}  // namespace TERVAPP_3_12_0
