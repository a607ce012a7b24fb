/*
 * Two implementations of the same pair of functions, one on the Windows C runtime and one on POSIX
 * calls, chosen at compile time so that callers need no conditionals.
 */
#include "ToolPlatform.h"

#include <cstdio>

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

#else

void useBinaryStandardStreams() {}

bool standardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

#endif

}  // namespace agentfile_tool
