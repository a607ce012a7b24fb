#pragma once

// Deterministic data for the benchmarks: agent files, directories of data
// files, and the paths of a private temporary directory that is removed
// when the benchmark program ends.

#include <cstddef>
#include <string>

namespace terva_bench {

// A fresh directory under $TERVA_BENCH_DIR, else $TMPDIR, else /tmp,
// removed with everything in it when the object dies. Saving is measured
// there, so it belongs on the disk whose fsync is to be measured (a tmpfs
// flushes nothing). Aborts the program when it cannot be made: a
// benchmark without its data measures nothing.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// The program-wide scratch directory (made on first use).
TempDir& scratch();

// Writes an agent file of `records` record blocks to `path` and returns its
// size in bytes. The header names format "bench" and "rootdir:."; each block
// has six lines (LayerName, two tags, a relative directory, one File line
// and the empty line that closes it), about 120 bytes. Record i is the same
// in every run.
std::size_t writeAgentFile(const std::string& path, std::size_t records);

// The same agent file once per size and process, in the scratch directory.
const std::string& agentFileOf(std::size_t records);

// Writes an agent file of few long lines: `records` record blocks, each a
// LayerName line, one tag whose value is `valueBytes` bytes long, a
// directory and one File line. Returns its size in bytes.
std::size_t writeLongLineFile(const std::string& path, std::size_t records, std::size_t valueBytes);

// The long-line file of `records` records with values of 100 KiB, once per
// size and process, in the scratch directory.
const std::string& longLineFileOf(std::size_t records);

// Makes `path` a directory of `entries` empty files named "fNNNNNNN.des" in
// a shuffled (but fixed) creation order, so that the platform's order is not
// already sorted.
void makeDirectory(const std::string& path, std::size_t entries);

// The floor of loading: the two passes the format asks for. The first finds
// the longest line with block reads, the second reads every line with fgets
// into one buffer of that size. Returns the number of lines.
std::size_t twoPassRead(const char* path);

// Size of a file in bytes (0 when it cannot be read).
std::size_t fileSize(const std::string& path);

// Aborts with a message: the benchmark's set-up failed.
[[noreturn]] void fail(const std::string& what);

}  // namespace terva_bench
