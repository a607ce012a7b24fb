#pragma once

// What the loader tells the system about the memory it fills. Internal:
// not part of the library's exported surface.

#include <cstddef>

namespace TERVAPP_3_12_0 {
namespace agentfile {

// Tells the system that the `size` bytes at `block`, which nothing has
// touched yet, will be written and read whole: on Linux the aligned part of
// a large block may then come in huge pages, so that filling it costs a few
// page faults instead of one per 4 KiB. Changes nothing else; does nothing
// where the system has no such advice.
void adviseFilledWhole(char* block, std::size_t size);

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
