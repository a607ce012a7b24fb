// Reads an agent file's header through the installed library and prints
// its format.
#include <cstdio>

#include "TERVASpatialAgentFileHeader.h"

using namespace TERVAPP_3_12_0;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 1;
    TERVASpatialAgentFileHeader header(file, 4096);
    std::fclose(file);
    if (header.getStatus() != 0) return 1;
    const char* format = header.getTag("format");
    std::printf("format = %s\n", format ? format : "(none)");
    return 0;
}
