#include "ToolPlatform.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace agentfile_tool {

#if defined(_WIN32)

void useBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string makeScratchDirectory() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) return std::string();
    // CreateDirectoryA fails on a name that exists, so a directory made
    // here is new; a user's temporary folder is private to that user.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = std::string(base, length) + "agentfile-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(attempt);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::string();
}

void removeScratchDirectory(const std::string& path) { RemoveDirectoryA(path.c_str()); }

#else

void useBinaryStandardStreams() {}

bool standardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

std::string makeScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string path =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/agentfile-XXXXXX";
    return mkdtemp(&path[0]) != nullptr ? path : std::string();
}

void removeScratchDirectory(const std::string& path) { rmdir(path.c_str()); }

#endif

}  // namespace agentfile_tool
