// Prints the header tags of an agent file, one "name: value" line each.
//
// usage: agentfile-header FILE

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "TERVASpatialAgentFileHeader.h"

using namespace TERVAPP_3_12_0;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(argv[1], "rb"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The longest line decides the line buffer, as the library's loader does.
    unsigned int longest = 0, current = 0;
    for (int c; (c = std::fgetc(file.get())) != EOF;) {
        if (c == '\n') {
            if (current > longest) longest = current;
            current = 0;
        } else {
            ++current;
        }
    }
    if (current > longest) longest = current;
    std::rewind(file.get());

    TERVASpatialAgentFileHeader header(file.get(), longest + 3);
    if (header.getStatus() != 0) {
        std::fprintf(stderr, "%s: header error %ld\n", argv[1], header.getStatus());
        return 1;
    }
    for (const TERVASpatialAgent::tagInfo* tag : header.getHeaderTags())
        std::printf("%s: %s\n", tag->getTag(), tag->getValue());
    return 0;
}
