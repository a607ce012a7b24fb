#pragma once

// Export macro of the host services library (tervahost).
//
// The library is built with hidden symbol visibility; only what carries
// TERVAHOST_EXPORT can be linked against. TERVAHOST_BUILD is defined by the
// library's own build only.

#if defined(_WIN32)
#if defined(TERVAHOST_BUILD)
#define TERVAHOST_EXPORT __declspec(dllexport)
#else
#define TERVAHOST_EXPORT __declspec(dllimport)
#endif
#else
#define TERVAHOST_EXPORT __attribute__((visibility("default")))
#endif
