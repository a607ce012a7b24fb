#pragma once

// What a data-type plug-in exports, and how.
//
// A plug-in is a shared library that TERVAPlugInLoader opens and whose
// entry point it calls by name. Build it with hidden symbol visibility (the
// CMake helper terva_add_plugin does) and let only the entry points below
// carry TERVA_PLUGIN_EXPORT: including this header declares them with it, so
// their definitions in the plug-in are exported without further marks.
//
//   #include "TERVAPlugInExport.h"
//   long terva_plugin_register(void) { ...; return 0; }
//
// TERVA_PLUGIN_EXPORT is dllexport on Windows (a plug-in is always the
// exporting side) and default visibility elsewhere.

#if defined(_WIN32)
#define TERVA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TERVA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Required. Registers what the plug-in offers (TERVASpatialAgent's
// addDataTypePlugIn, registerImageCallbacks, registerDatabaseCallbacks) and
// returns 0, or a status that makes the loader report the plug-in as
// failed. The loader calls it once per library; a plug-in that may be
// registered by other means as well guards against a second registration
// itself (std::call_once).
TERVA_PLUGIN_EXPORT long terva_plugin_register(void);

// Optional. A short English sentence for one of the plug-in's own status
// codes, or null for any other value. Static text.
TERVA_PLUGIN_EXPORT const char* terva_plugin_status_text(long status);

// Optional. What the plug-in knows about its last failure on the calling
// thread (a file name and a reason), or null. Valid until the plug-in's
// next call on this thread.
TERVA_PLUGIN_EXPORT const char* terva_plugin_status_detail(void);

}  // extern "C"
