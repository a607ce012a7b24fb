#pragma once

// Helpers shared by the test programs: temporary directories and files,
// streams over in-memory text.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "TestPlatform.h"

namespace terva_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir() : path_(makeTempDirectory()) {}
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + kDirectorySeparator + name; }

private:
    std::string path_;
};

// A new directory (its parent must exist); false when it cannot be made.
inline bool makeDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error);
}

// The text with every backslash turned into a slash.
inline std::string slashed(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// The names in a directory, sorted ("." and ".." left out).
inline std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A read/write stream (a real temporary file) holding `content`, positioned
// at its start.
inline FilePtr streamWith(const std::string& content) {
    FilePtr f(openTemporaryStream());
    if (!f) throw std::runtime_error("cannot open a temporary stream");
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f.get());
    std::rewind(f.get());
    return f;
}

// Length in bytes of the text's longest line, its LF not counted (a CR
// counts; a last line without LF counts too): the loader sizes its line
// buffer as this plus 3.
inline unsigned int longestLine(const std::string& text) {
    size_t longest = 0, current = 0;
    for (char c : text) {
        if (c == '\n') {
            if (current > longest) longest = current;
            current = 0;
        } else {
            ++current;
        }
    }
    return static_cast<unsigned int>(current > longest ? current : longest);
}

// Everything in the stream from its start.
inline std::string contentsOf(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    return out;
}

}  // namespace terva_test
