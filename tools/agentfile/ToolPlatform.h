#pragma once

// What the tool needs from the operating system beyond the library: its
// standard streams (binary mode, whether one is a terminal).

#include <string>

namespace agentfile_tool {

// Whether "\\" separates directories (Windows): printable() then keeps a
// backslash as it is, so that paths read as the user wrote them.
#if defined(_WIN32)
constexpr bool kBackslashSeparatesDirectories = true;
#else
constexpr bool kBackslashSeparatesDirectories = false;
#endif

// Puts standard output and error in binary mode, so that what the tool
// writes reaches them byte for byte (on Windows the C runtime would turn
// every LF into CR LF; elsewhere streams are binary already).
void useBinaryStandardStreams();

// Whether standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

}  // namespace agentfile_tool
