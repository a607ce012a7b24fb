// agentfile formats [--plugin PATH]... [--json]: what the loaded plug-ins
// registered (formats, image openers, database callbacks) and which library
// registered each.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonWriter.h"
#include "LiveMap.h"
#include "PlugIns.h"
#include "TERVAPlugInLoader.h"
#include "TERVARegistries.h"
#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

struct FormatsOptions {
    std::vector<std::string> plugIns;
    bool json = false;
};

// One registry entry as formats shows it.
struct Registered {
    TERVARegistries::Kind kind;
    std::string name;
    bool used;            // a look-up of its name finds this entry
    std::string library;  // "" when no plug-in registered it
};

// Copies the registries into one list, kind by kind in the order of the Kind values and by index
// within a kind, so entries of one kind stay together. Two entries of kind 0 and one of kind 1
// come out as (0,0), (0,1), (1,0).
std::vector<Registered> registered() {
    std::vector<Registered> entries;
    for (int k = 0; k < TERVARegistries::KIND_COUNT; ++k) {
        const auto kind = static_cast<TERVARegistries::Kind>(k);
        for (unsigned int i = 0; i < TERVARegistries::getCount(kind); ++i) {
            // An index at or past getPlugInCount() stands for no plug-in, so it is tested before
            // the path is looked up: with two plug-ins loaded, 0 and 1 give a path and 2 gives "".
            const unsigned int plugIn = TERVAPlugInLoader::getRegistrant(kind, i);
            entries.push_back({kind, TERVARegistries::getName(kind, i),
                               TERVARegistries::isInUse(kind, i),
                               plugIn < TERVAPlugInLoader::getPlugInCount()
                                   ? TERVAPlugInLoader::getPlugInPath(plugIn)
                                   : ""});
        }
    }
    return entries;
}

void printText(const std::vector<Registered>& entries) {
    if (entries.empty()) {
        std::printf("nothing is registered\n");
        return;
    }
    std::vector<std::vector<std::string>> rows = {{"KIND", "NAME", "USED", "LIBRARY"}};
    // Names and paths go through printable() here but not in printJson(), and a missing library
    // becomes "-" so that its cell is not blank.
    for (const Registered& entry : entries)
        rows.push_back({entryWord(entry.kind), printable(entry.name), entry.used ? "yes" : "no",
                        entry.library.empty() ? "-" : printable(entry.library)});
    printTable(rows);
}

void printJson(const std::vector<Registered>& entries) {
    // Made an array explicitly, since a default-constructed value is null: with no entries,
    // "registered" is then an empty array.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Registered& entry : entries)
        list.push_back(
            {{"kind", entryWord(entry.kind)},
             {"name", entry.name},
             {"used", entry.used},
             {"library", entry.library.empty() ? nlohmann::ordered_json(nullptr)
                                               : nlohmann::ordered_json(entry.library)}});
    const nlohmann::ordered_json document = {{"registered", list}};
    printJsonDocument(document);
}

// The plug-ins load first because registered() sees only what the registries hold when it is
// called. A failed load ends the command before any listing; empty registries still count as
// success.
int runFormats(const FormatsOptions& options) {
    if (!loadPlugIns(options.plugIns)) return kExitFileFailed;
    const std::vector<Registered> entries = registered();
    if (options.json)
        printJson(entries);
    else
        printText(entries);
    return kExitOk;
}

}  // namespace

Command addFormatsCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "formats", "List the formats, image openers and database callbacks of the plug-ins");
    sub->footer(
        "Loads the plug-ins as \"agentfile map\" does (--plugin first, then those of\n"
        "TERVA_PLUGIN_PATH and of the installed plug-in directory) and prints one row per\n"
        "registration, in registration order: its kind (format, image opener, database\n"
        "callbacks), name, whether it is used (for a name registered twice the first\n"
        "format or database callbacks and the last image opener are used) and the plug-in\n"
        "library that registered it.\n\n" +
        exitCodeHelp());
    // CLI11 keeps a reference to the flag's variable and fills it after this function has
    // returned, so the options live on the heap and the action's copy of the pointer keeps them
    // alive.
    auto options = std::make_shared<FormatsOptions>();
    addPlugInOption(*sub, options->plugIns);
    sub->add_flag("--json", options->json, "print the same as one JSON object");
    return {sub, [options] { return runFormats(*options); }};
}

}  // namespace agentfile_tool
