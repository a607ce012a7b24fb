#pragma once

// Memory for large blocks that are filled whole as soon as they are made:
// the bytes of a loaded agent file and the arrays of its records. Internal:
// not part of the library's exported surface.

#include <cstddef>
#include <memory>

namespace TERVAPP_3_12_0 {
namespace agentfile {

// A block of at least `size` bytes, which the caller is about to write
// whole. On Linux a block of 8 MiB or more is aligned to a huge page
// (2 MiB) and advised to come in huge pages, so that filling it costs one
// page fault per 2 MiB instead of one per 4 KiB; elsewhere, and for smaller
// blocks, it is plain malloc memory. Throws std::bad_alloc when there is
// no memory.
void* allocateFilledWhole(std::size_t size);
// Gives back a block of allocateFilledWhole; null does nothing.
void releaseFilledWhole(void* block) noexcept;

struct FilledWholeRelease {
    void operator()(char* block) const noexcept { releaseFilledWhole(block); }
};
// Owns a block of allocateFilledWhole.
using FilledBlock = std::unique_ptr<char[], FilledWholeRelease>;

inline FilledBlock makeFilledBlock(std::size_t size) {
    return FilledBlock(static_cast<char*>(allocateFilledWhole(size)));
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
