#include "agentfile/TERVAMemoryAdvice.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace TERVAPP_3_12_0 {
namespace agentfile {

void* allocateFilledWhole(std::size_t size) {
    if (size == 0) size = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    constexpr std::size_t kLarge = 4 * kHuge;
    if (size >= kLarge) {
        void* block = nullptr;
        if (posix_memalign(&block, kHuge, size) != 0) throw std::bad_alloc();
        // Huge pages for the whole ones only: the tail, in small pages,
        // holds no more than the block needs. Advice only: a refusal leaves
        // the block as it was.
        madvise(block, size & ~(kHuge - 1), MADV_HUGEPAGE);
        return block;
    }
#endif
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void releaseFilledWhole(void* block) noexcept { std::free(block); }

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
