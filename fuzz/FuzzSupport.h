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

#include "TestSupport.h"

namespace terva_fuzz {

using terva_test::FilePtr;

// A read-only stream over the bytes, read from memory (fmemopen): positions
// and end-of-file behave as on a real agent file, and no file is made.
// Where the C library has no memory streams, an anonymous temporary file
// holds the bytes. The stream reads through a buffer inside the object
// instead of one it allocates, so the object is neither copied nor moved:
//   terva_fuzz::MemoryInput in(data, size);  ... in.get() ...
class MemoryInput {
public:
    MemoryInput(const uint8_t* data, size_t size) {
#if defined(_WIN32)
        file_ = terva_test::streamWith(std::string(reinterpret_cast<const char*>(data), size));
#else
        // A zero-sized memory stream is allowed and reads as empty; the
        // bytes are only read ("r").
        file_.reset(fmemopen(const_cast<uint8_t*>(data), size, "r"));
        if (file_ && std::setvbuf(file_.get(), buffer_, _IOFBF, sizeof buffer_) != 0) std::abort();
#endif
        if (!file_) std::abort();
    }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    FILE* get() const { return file_.get(); }

private:
    char buffer_[4096];
    FilePtr file_;  // declared after its buffer: closed before the buffer goes
};

// A stream that writes into memory, and the bytes written to it. One
// output can serve many writers in turn (restart()), which saves opening a
// stream per write.
class MemoryOutput {
public:
    MemoryOutput() { open(); }
    ~MemoryOutput() { close(); }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    FILE* stream() const { return stream_.get(); }

    // Everything written since the output was made or last restarted, into
    // `bytes` (whose room is reused).
    void bytesInto(std::string& bytes) {
        if (std::fflush(stream_.get()) != 0) std::abort();
#if defined(_WIN32)
        bytes = terva_test::contentsOf(stream_.get());
#else
        bytes.assign(buffer_, size_);
#endif
    }
    std::string bytes() {
        std::string written;
        bytesInto(written);
        return written;
    }

    // Forgets what was written: the stream is at its start, in a good state
    // and without an end-of-file indicator, as a new one.
    void restart() {
#if defined(_WIN32)
        close();
        open();
#else
        // A memory stream's size is its position at the last flush, so that
        // the bytes after the start no longer count once it is back there.
        std::rewind(stream_.get());
        if (std::fflush(stream_.get()) != 0 || size_ != 0) std::abort();
#endif
    }

private:
    void open() {
#if defined(_WIN32)
        stream_.reset(terva_test::openTemporaryStream());
#else
        stream_.reset(open_memstream(&buffer_, &size_));
#endif
        if (!stream_) std::abort();
    }
    void close() {
        stream_.reset();
        std::free(buffer_);
        buffer_ = nullptr;
        size_ = 0;
    }

    FilePtr stream_;
    char* buffer_ = nullptr;  // the memory stream's, freed after it closes
    size_t size_ = 0;
};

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
        if (!terva_test::makeDirectory(data) || !terva_test::makeDirectory(data + "/sub.des"))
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
