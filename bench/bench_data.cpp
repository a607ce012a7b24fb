/*
 * Builds the benchmarks' input on disk and offers a plain C reading loop to compare loading
 * against. The agent file getters look a record count up in a static map, and on a miss write the
 * file into the shared scratch directory and remember its path. Those maps have no lock, so calls
 * to the same getter must not overlap. Set-up errors that are detected go to one function that
 * ends the process.
 */
#include "bench_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace terva_bench {

namespace {

const char kHeader[] =
    "#**********************************************************\n"
    "#          TERVA Spatial Framework Spatial Agent File\n"
    "#**********************************************************\n"
    "Version:1.0\n"
    "format:bench\n"
    "rootdir:.\n"
    "title:generated for the benchmarks\n"
    "\n"
    "#***********************************************************\n"
    "#          Spatial Data\n"
    "#***********************************************************\n";

}  // namespace

void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what.c_str());
    // exit, unlike abort, destroys static objects, so a scratch directory that already exists is
    // still removed.
    std::exit(2);
}

TempDir::TempDir() {
    const char* base = std::getenv("TERVA_BENCH_DIR");
    // A variable that is set but empty counts as unset, here and in the fallback to /tmp below.
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/terva-bench.XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's writable buffer, and the
    // real name is known only afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) fail("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, file system errors are stored instead of thrown; an exception leaving a
    // destructor would terminate the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

TempDir& scratch() {
    static TempDir dir;
    return dir;
}

std::size_t writeAgentFile(const std::string& path, std::size_t records) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write " + path);
    std::fputs(kHeader, file);
    // Scale limits and colours vary with the record number so that the
    // values are not all alike; the pattern is fixed.
    for (std::size_t i = 0; i < records; ++i) {
        // Record 8, for example, gets the scale (1000,90000), the colour 40 216 168 and the
        // directory data/group008. The lower limit never exceeds 6000 and the upper one starts at
        // 50000, so each range is valid.
        std::fprintf(file,
                     "LayerName:layer%07zu\n"
                     "\tdisplay scale:(%zu,%zu)\n"
                     "\tcolour:%zu %zu %zu\n"
                     "\tdirectory:data/group%03zu\n"
                     "\t\tFile:layer%07zu.geojson\n"
                     "\n",
                     i, (i % 7) * 1000, 50000 + (i % 13) * 5000, (i * 37) % 256, (i * 91) % 256,
                     (i * 53) % 256, i % 1000, i);
    }
    // Buffered output may reach the disk only at this close, so a full disk can first show here.
    // The size is taken afterwards for the same reason.
    if (std::fclose(file) != 0) fail("cannot write " + path);
    return fileSize(path);
}

const std::string& agentFileOf(std::size_t records) {
    static std::map<std::size_t, std::string> made;
    auto found = made.find(records);
    if (found != made.end()) return found->second;
    const std::string path = scratch().file("records-" + std::to_string(records) + ".agent");
    writeAgentFile(path, records);
    // Inserting into a std::map leaves its other elements in place, so references returned earlier
    // stay valid.
    return made.emplace(records, path).first->second;
}

std::size_t writeLongLineFile(const std::string& path, std::size_t records,
                              std::size_t valueBytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write " + path);
    std::fputs(kHeader, file);
    std::string value;
    for (std::size_t i = 0; i < records; ++i) {
        // A different letter per record, so that no two values are alike.
        value.assign(valueBytes, static_cast<char>('a' + i % 26));
        std::fprintf(file,
                     "LayerName:long%05zu\n\tnote:%s\n\tdirectory:data\n\t\tFile:f%05zu.des\n\n", i,
                     value.c_str(), i);
    }
    if (std::fclose(file) != 0) fail("cannot write " + path);
    return fileSize(path);
}

const std::string& longLineFileOf(std::size_t records) {
    static std::map<std::size_t, std::string> made;
    auto found = made.find(records);
    if (found != made.end()) return found->second;
    // The prefix differs from the one in agentFileOf, as both may be asked for the same record
    // count in one directory.
    const std::string path = scratch().file("long-" + std::to_string(records) + ".agent");
    writeLongLineFile(path, records, 100 * 1024);
    return made.emplace(records, path).first->second;
}

void makeDirectory(const std::string& path, std::size_t entries) {
    std::error_code error;
    // An existing directory is no error and keeps its files, so the entry count is exact only for
    // a new or empty path.
    std::filesystem::create_directories(path, error);
    if (error) fail("cannot make " + path);
    std::vector<std::size_t> order(entries);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Seeding with the entry count repeats the same order for the same size.
    std::mt19937_64 random(entries);
    std::shuffle(order.begin(), order.end(), random);
    char name[32];
    for (std::size_t i : order) {
        std::snprintf(name, sizeof name, "/f%07zu.des", i);
        FILE* file = std::fopen((path + name).c_str(), "wb");
        if (file == nullptr) fail("cannot make a file in " + path);
        std::fclose(file);
    }
}

std::size_t twoPassRead(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    std::vector<char> block(1 << 16);
    std::size_t longest = 0, current = 0, n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        const char* p = block.data();
        const char* const end = p + n;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) {
                // The line goes on in the next block, so its length so far is carried over. A line
                // of 70000 bytes at the start of the file adds 65536 here and 4464 at its newline.
                current += static_cast<std::size_t>(end - p);
                break;
            }
            const char* at = static_cast<const char*>(lf);
            current += static_cast<std::size_t>(at - p);
            longest = std::max(longest, current);
            current = 0;
            p = at + 1;
        }
    }
    // A last line without a newline has not been compared yet.
    longest = std::max(longest, current);
    // This also clears the end-of-file state left by the first pass.
    std::rewind(file);
    // fgets needs room for the newline and the terminating null besides the text. With less, a
    // long line would take several calls and be counted more than once.
    std::vector<char> line(longest + 3);
    std::size_t lines = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) ++lines;
    std::fclose(file);
    return lines;
}

std::size_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

}  // namespace terva_bench
