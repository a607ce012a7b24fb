// Writes the data the benchmarks generate for themselves, for a look by
// hand:
//
//   terva_bench_gen agent RECORDS PATH      an agent file of RECORDS blocks
//   terva_bench_gen directory ENTRIES PATH  a directory of ENTRIES .des files

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_data.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "agent") == 0) {
        const std::size_t bytes =
            terva_bench::writeAgentFile(argv[3], std::strtoull(argv[2], nullptr, 10));
        std::printf("%s: %zu bytes\n", argv[3], bytes);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "directory") == 0) {
        terva_bench::makeDirectory(argv[3], std::strtoull(argv[2], nullptr, 10));
        return 0;
    }
    std::fprintf(stderr, "usage: %s agent RECORDS PATH | directory ENTRIES PATH\n", argv[0]);
    return 2;
}
