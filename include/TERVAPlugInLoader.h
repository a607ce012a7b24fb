#pragma once

#include <memory>
#include <string>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// Loads data-type plug-ins into a running application.
//
// A plug-in is a shared library (".so" on POSIX systems, ".dll" on Windows)
// that exports one C entry point
//
//     extern "C" long terva_plugin_register(void);
//
// which registers what the plug-in offers (a map factory with
// TERVASpatialAgent::addDataTypePlugIn, image openers, database callbacks)
// and returns 0, or a status code of its own when it cannot work (then it
// should have registered nothing). The library itself still registers
// nothing: it only opens the library and calls this function. Two further
// entry points are optional:
//
//     extern "C" const char* terva_plugin_status_text(long status);
//         a static sentence for one of the plug-in's own status codes, or
//         null for a code that is not the plug-in's;
//     extern "C" const char* terva_plugin_status_detail(void);
//         what the plug-in knows about its last failure on the calling
//         thread (a file name, the message of the library it stands on), or
//         null; valid until the plug-in's next call on that thread.
// statusText and statusDetail below ask them.
//
// A plug-in must link the shared layer library (TERVA::layer), the same one
// as the application: the registries live in it, once per process.
//
// Plug-ins are never unloaded: the registries keep pointers into them and
// offer no removal. Loading is process-wide: a plug-in that is already
// loaded (by any loader, under any path naming the same file) is not
// registered again; the second load reports the status of the first.
//
// Status codes of this class:
//   108971  the shared library cannot be loaded (getError() holds the
//           operating system's reason: dlerror() or the Windows message);
//   108972  the library does not export terva_plugin_register;
//   108973  a null or empty path, or a plug-in directory that exists but
//           cannot be read.
// A nonzero status of a plug-in's terva_plugin_register is passed on
// unchanged.
//
// Not thread-safe: loading registers into the library's registries, which
// take no lock; load plug-ins before other threads use the library.
class TERVALAYER_EXPORT TERVAPlugInLoader {
public:
    static constexpr long CANNOT_LOAD = 108971;
    static constexpr long NO_ENTRY_POINT = 108972;
    static constexpr long BAD_PATH = 108973;

    // The environment variable that lists plug-in directories: separated by
    // ':' on POSIX systems and ';' on Windows; empty entries are skipped.
    static constexpr const char* PATH_VARIABLE = "TERVA_PLUGIN_PATH";

    TERVAPlugInLoader();
    TERVAPlugInLoader(const TERVAPlugInLoader&) = delete;
    TERVAPlugInLoader& operator=(const TERVAPlugInLoader&) = delete;
    // Forgets the loader's messages; the plug-ins stay loaded.
    ~TERVAPlugInLoader();

    // Loads the plug-in at `path` (a file name as the platform's loader
    // takes it: a name without a directory is searched the platform's
    // way) and calls its terva_plugin_register. Returns 0, the plug-in's
    // own status, or 108971 / 108972 / 108973; every failure adds a
    // message "PATH: reason" (see getError).
    long load(const char* path);

    // Loads every plug-in file of `directory` (names ending in ".so", or
    // ".dll" on Windows), in byte order of their names; other files and
    // subdirectories are skipped. A directory that does not exist holds no
    // plug-ins: 0. A file that fails does not stop the others. Returns 0
    // or the status of the first failure.
    long loadDirectory(const char* directory);

    // Loads the plug-ins of every directory listed in TERVA_PLUGIN_PATH, in
    // order, then those of getInstalledDirectory(). Returns 0 or the status
    // of the first failure; later directories are still loaded.
    long loadDefaultDirectories();

    // The plug-in directory of the installed library: "terva/plugins" in
    // the directory that holds the layer library itself (for an
    // installation under PREFIX: PREFIX/lib/terva/plugins, or the
    // platform's library directory; in a build tree: the build directory's
    // terva/plugins). Empty when the library cannot tell where it lives.
    static std::string getInstalledDirectory();

    // The messages of this loader's failures, oldest first: "PATH: reason".
    // getError() is the last one, or "" when nothing failed. Valid until the
    // next load on this loader.
    unsigned int getErrorCount() const;
    const char* getError(unsigned int index) const;
    const char* getError() const;

    // The paths this loader loaded successfully (also those found already
    // loaded), in order. Valid while the loader lives.
    unsigned int getLoadedCount() const;
    const char* getLoaded(unsigned int index) const;

    // A sentence for `status`: a loaded plug-in's text for one of its own
    // codes, else the text of one of this class's codes, else the layer
    // library's TERVAStatusText (which names unknown codes as such).
    static std::string statusText(long status);

    // The detail that the plug-in owning `status` (the first loaded plug-in
    // whose terva_plugin_status_text knows the code) gives about its last
    // failure on this thread. For a code that no plug-in claims (a layer
    // library code that a plug-in passed on, for instance) the first
    // non-empty detail of any loaded plug-in. "" for 0 and when there is
    // none.
    static std::string statusDetail(long status);

private:
    struct Messages;
    std::unique_ptr<Messages> messages_;
};

}  // namespace TERVAPP_3_12_0
