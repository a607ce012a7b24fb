#pragma once

// Helpers for the fuzz targets.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace terva_fuzz {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A read-only stream over the bytes (an anonymous temporary file, so that
// positions and end-of-file behave as on a real agent file).
inline FilePtr streamOver(const uint8_t* data, size_t size) {
    FilePtr f(std::tmpfile());
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f.get()) != size) std::abort();
    std::rewind(f.get());
    return f;
}

// Aborts with a message: a property of the library does not hold.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

}  // namespace terva_fuzz
