#pragma once

// Export macro of the layer library (tervalayer).
//
// The library is built with hidden symbol visibility; what carries
// TERVALAYER_EXPORT is its whole linkable surface. TERVALAYER_BUILD is
// defined by the library's own build only; TERVALAYER_STATIC by builds that
// compile the sources straight into a program.

#if defined(TERVALAYER_STATIC)
#define TERVALAYER_EXPORT
#elif defined(_WIN32)
#if defined(TERVALAYER_BUILD)
#define TERVALAYER_EXPORT __declspec(dllexport)
#else
#define TERVALAYER_EXPORT __declspec(dllimport)
#endif
#else
#define TERVALAYER_EXPORT __attribute__((visibility("default")))
#endif
