#pragma once

// Helpers for the fuzz targets.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "TestPlatform.h"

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
    FilePtr f(terva_test::openTemporaryStream());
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

inline bool sameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        std::abort();
}

// A private directory under the system's temporary directory, made once per
// process and removed (with everything in it) at exit. Wildcard File entries
// are expanded against directories; fuzz inputs point their directories into
// this one, whose contents the target alone decides, so that the expansion
// of an input is the same on every run and every machine.
//
// Its fixed contents: a subdirectory "data" holding North.des, East.des,
// east.des, a.txt, b.txt, ".hidden.des" and a subdirectory "sub.des"; no
// other entries (a target may add files of its own while an input runs and
// remove them before it returns).
class PrivateDirectory {
public:
    static const PrivateDirectory& instance() {
        static const PrivateDirectory directory;
        return directory;
    }

    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    PrivateDirectory() {
        path_ = terva_test::makeTempDirectory();
        const std::string data = path_ + "/data";
        if (!std::filesystem::create_directory(data) ||
            !std::filesystem::create_directory(data + "/sub.des"))
            std::abort();
        for (const char* name :
             {"North.des", "East.des", "east.des", "a.txt", "b.txt", ".hidden.des"})
            writeBytes(data + "/" + name, "");
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    std::string path_;
};

}  // namespace terva_fuzz
