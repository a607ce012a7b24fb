#pragma once

// Export macro of the rendering library (tervarender).
//
// The library is built with hidden symbol visibility; what carries
// TERVARENDER_EXPORT is its whole linkable surface. TERVARENDER_BUILD is
// defined by the library's own build only.

#if defined(_WIN32)
#if defined(TERVARENDER_BUILD)
#define TERVARENDER_EXPORT __declspec(dllexport)
#else
#define TERVARENDER_EXPORT __declspec(dllimport)
#endif
#else
#define TERVARENDER_EXPORT __attribute__((visibility("default")))
#endif
