#include "agentfile/TERVAMemoryAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace TERVAPP_3_12_0 {
namespace agentfile {

void adviseFilledWhole(char* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Huge pages are 2 MiB here; a block below two of them gains nothing.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 2 * kHuge) return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t stop = (at + size) & ~(kHuge - 1);
    // Advice only: a refusal leaves the block as it was.
    if (stop > start) madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
