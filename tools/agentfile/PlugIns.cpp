/*
 * Loads plug-ins in two passes, each with its own loader: first the paths named by the caller,
 * then the default directories. A failure in the first pass ends the work with false before the
 * second starts, while one in the second is only printed. With the verbose option, one listener
 * serves both loaders and prints what happens to each file. Text from the loader or the registries
 * goes through printable() before it is printed.
 */
#include "PlugIns.h"

#include <cstdio>

#include "TERVAPlugInLoader.h"
#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// --verbose: names each plug-in file before it is opened and what it
// registered once it is loaded.
class VerboseListener : public TERVAPlugInLoader::Listener {
public:
    void opening(const char* path) override {
        std::fprintf(stderr, "agentfile: loading plug-in %s\n", printable(path).c_str());
        std::fflush(stderr);
    }

    void loaded(const char* path, unsigned int plugIn, bool registeredNow) override {
        const std::string shown = printable(path);
        // Nothing new was registered, so the line gives the path the plug-in was first loaded
        // under instead of a list of entries.
        if (!registeredNow) {
            std::fprintf(stderr, "agentfile: plug-in %s is loaded already (as %s)\n", shown.c_str(),
                         printable(TERVAPlugInLoader::getPlugInPath(plugIn)).c_str());
            return;
        }
        std::string registered;
        for (int k = 0; k < TERVARegistries::KIND_COUNT; ++k) {
            const auto kind = static_cast<TERVARegistries::Kind>(k);
            // The entries of a plug-in are a half-open index range per kind; a kind with first
            // equal to end adds nothing to the list.
            const unsigned int end = TERVAPlugInLoader::getEntryEnd(plugIn, kind);
            for (unsigned int i = TERVAPlugInLoader::getFirstEntry(plugIn, kind); i < end; ++i)
                registered += (registered.empty() ? "" : ", ") + std::string(entryWord(kind)) +
                              " \"" + printable(TERVARegistries::getName(kind, i)) + "\"";
        }
        std::fprintf(stderr, "agentfile: plug-in %s registered %s\n", shown.c_str(),
                     registered.empty() ? "nothing" : registered.c_str());
    }
};

void reportWarnings(const TERVAPlugInLoader& loader) {
    for (unsigned int i = 0; i < loader.getWarningCount(); ++i)
        std::fprintf(stderr, "agentfile: warning: plug-in %s\n",
                     printable(loader.getWarning(i)).c_str());
}

}  // namespace

const char* entryWord(TERVARegistries::Kind kind) {
    switch (kind) {
        case TERVARegistries::DATA_TYPE_PLUGINS:
            return "format";
        case TERVARegistries::IMAGE_OPENERS:
            return "image opener";
        case TERVARegistries::DATABASE_CALLBACKS:
            return "database callbacks";
    }
    // Reached only by a value outside the cases above, such as a kind added later without a word
    // here.
    return "?";
}

bool loadPlugIns(const std::vector<std::string>& plugIns) {
    // Declared before both loaders, so it is destroyed after them and their pointer to it stays
    // valid.
    VerboseListener verbose;
    TERVAPlugInLoader loader;
    if (toolOptions().verbose) loader.setListener(&verbose);
    bool ok = true;
    for (const std::string& path : plugIns) {
        const long status = loader.load(path.c_str());
        if (status != 0) {
            std::fprintf(stderr, "agentfile: plug-in %s (%ld: %s)\n",
                         printable(loader.getError()).c_str(), status,
                         printable(TERVAPlugInLoader::statusText(status)).c_str());
            // The loop goes on, so one run reports every named plug-in that fails.
            ok = false;
        }
    }
    // Comes before the early return, so warnings are printed even when a load failed.
    reportWarnings(loader);
    if (!ok) return false;
    // A broken plug-in in a directory does not keep the others from
    // working: it is only a warning.
    TERVAPlugInLoader defaults;
    if (toolOptions().verbose) defaults.setListener(&verbose);
    defaults.loadDefaultDirectories();
    for (unsigned int i = 0; i < defaults.getErrorCount(); ++i)
        std::fprintf(stderr, "agentfile: warning: plug-in %s\n",
                     printable(defaults.getError(i)).c_str());
    reportWarnings(defaults);
    return true;
}

}  // namespace agentfile_tool
