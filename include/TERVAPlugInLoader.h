#pragma once

#include <memory>
#include <string>

#include "TERVALayerExport.h"
#include "TERVARegistries.h"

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
// Which files are trusted. Loading a library runs its code with the
// caller's rights, so a plug-in is only loaded from a file that no one but
// the user and root can change (the rule sudo applies to its plug-ins):
// the file, and the directory that holds it, must be owned by the user
// (the effective user id) or by root and must not be writable by their
// group or by others. When the path is a symbolic link, the file it leads
// to and that file's directory are checked too. Ancestor directories are
// not checked. A path without a directory (a bare "name.so") is searched
// by the platform's loader in the directories of the system's own
// configuration and environment, which decide; a file that does not exist
// is left to the platform's loader to report (108971). An entry of
// TERVA_PLUGIN_PATH must be an absolute path: a relative one would load
// whatever the working directory holds. On Windows only that last rule
// applies; file rights there are access lists, which are not checked.
//
// Status codes of this class:
//   108971  the shared library cannot be loaded (getError() holds the
//           operating system's reason: dlerror() or the Windows message);
//   108972  the library does not export terva_plugin_register;
//   108973  a null or empty path, or a plug-in directory that exists but
//           cannot be read;
//   108974  the plug-in file is writable by its group or by others;
//   108975  the plug-in file is owned by neither the user nor root;
//   108976  the plug-in's directory is writable by its group or by others;
//   108977  the plug-in's directory is owned by neither the user nor root;
//   108978  an entry of TERVA_PLUGIN_PATH is a relative path (it is
//           skipped, the other entries are still loaded);
//   108979  the plug-in file or its directory cannot be examined (the
//           message holds the operating system's reason).
// A refused file is not opened: none of its code runs. A nonzero status of
// a plug-in's terva_plugin_register is passed on unchanged.
//
// What each plug-in registered. While a plug-in's terva_plugin_register
// runs, the loader notes how far each of the three registries
// (TERVARegistries.h) grows: getPlugInCount and its neighbours tell, for
// the whole process, which plug-in added which entries. A plug-in that
// registers a name that is already registered is loaded, with a warning
// (getWarning) naming both libraries and the entry that stays in use.
//
// Not thread-safe: loading registers into the library's registries, which
// take no lock; load plug-ins before other threads use the library.
class TERVALAYER_EXPORT TERVAPlugInLoader {
public:
    static constexpr long CANNOT_LOAD = 108971;
    static constexpr long NO_ENTRY_POINT = 108972;
    static constexpr long BAD_PATH = 108973;
    static constexpr long FILE_WRITABLE_BY_OTHERS = 108974;
    static constexpr long FILE_OWNED_BY_OTHERS = 108975;
    static constexpr long DIRECTORY_WRITABLE_BY_OTHERS = 108976;
    static constexpr long DIRECTORY_OWNED_BY_OTHERS = 108977;
    static constexpr long RELATIVE_PATH_ENTRY = 108978;
    static constexpr long CANNOT_EXAMINE = 108979;

    // Hears of each plug-in file as a loader handles it (setListener).
    class Listener {
    public:
        virtual ~Listener() = default;
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        // Called once the file has passed the checks, just before it is
        // opened: opening it runs its initialisers and then its
        // registration, and either may crash the process, which no status
        // can report.
        virtual void opening(const char* path) = 0;
        // Called after each successful load. `plugIn` indexes the process's
        // plug-ins (getPlugInPath...); `registeredNow` is false when the
        // library was already loaded, under this or another path, and
        // registered nothing now.
        virtual void loaded(const char* path, unsigned int plugIn, bool registeredNow) = 0;

    protected:
        Listener() = default;
    };

    // The environment variable that lists plug-in directories: separated by
    // ':' on POSIX systems and ';' on Windows; empty entries are skipped.
    static constexpr const char* PATH_VARIABLE = "TERVA_PLUGIN_PATH";

    TERVAPlugInLoader();
    TERVAPlugInLoader(const TERVAPlugInLoader&) = delete;
    TERVAPlugInLoader& operator=(const TERVAPlugInLoader&) = delete;
    // Forgets the loader's messages; the plug-ins stay loaded.
    ~TERVAPlugInLoader();

    // Tells `listener` of every file this loader handles from now on; null
    // for none. Borrowed: it must outlive its use by this loader.
    void setListener(Listener* listener);

    // Loads the plug-in at `path` (a file name as the platform's loader
    // takes it: a name without a directory is searched the platform's
    // way) when the file is trusted (see above) and calls its
    // terva_plugin_register. Returns 0, the plug-in's own status, or one of
    // this class's codes; every failure adds a message "PATH: reason" (see
    // getError), every name registered twice a warning.
    long load(const char* path);

    // Loads every plug-in file of `directory` (names ending in ".so", or
    // ".dll" on Windows), in byte order of their names; other files and
    // subdirectories are skipped. A directory that does not exist holds no
    // plug-ins: 0. A directory that is not trusted (108976, 108977) loads
    // nothing. A file that fails does not stop the others. Returns 0 or the
    // status of the first failure.
    long loadDirectory(const char* directory);

    // Loads the plug-ins of every directory listed in TERVA_PLUGIN_PATH, in
    // order, then those of getInstalledDirectory(). A relative entry is
    // refused (108978). Returns 0 or the status of the first failure; later
    // directories are still loaded.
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

    // The warnings of this loader's loads, oldest first: "PATH: format
    // "NAME" is already registered by OTHER, whose entry stays in use" (for
    // data-type plug-ins and database callbacks, where the first entry of a
    // name is used), or "PATH: image opener "NAME" is already registered by
    // OTHER; this one is used from now on" (image openers, where the last
    // one is used). OTHER is "the application" for an entry registered
    // outside any plug-in's registration. Valid until the next load on this
    // loader.
    unsigned int getWarningCount() const;
    const char* getWarning(unsigned int index) const;

    // The plug-in libraries of the process whose registration ran (by any
    // loader), in the order they were loaded, and for each the path it was
    // first loaded under, the status its terva_plugin_register returned
    // and, for each registry, the entries [getFirstEntry, getEntryEnd) that
    // it gained during that call (an empty range when it registered
    // nothing there). Paths stay valid for the life of the process; an
    // index out of range gives "", 0 and an empty range.
    static unsigned int getPlugInCount();
    static const char* getPlugInPath(unsigned int plugIn);
    static long getPlugInStatus(unsigned int plugIn);
    static unsigned int getFirstEntry(unsigned int plugIn, TERVARegistries::Kind kind);
    static unsigned int getEntryEnd(unsigned int plugIn, TERVARegistries::Kind kind);

    // The index of the plug-in whose registration added entry `index` of
    // the registry `kind`, or getPlugInCount() when no plug-in's did (the
    // application registered it itself).
    static unsigned int getRegistrant(TERVARegistries::Kind kind, unsigned int index);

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
