#pragma once

// Loading the plug-ins for the subcommands that need them (map, query,
// formats, ...), with what the tool reports about it on standard error:
//   agentfile: plug-in PATH: reason (CODE: text)      a --plugin that fails
//   agentfile: warning: plug-in PATH: reason          one of the plug-in
//                                                     directories that fails
//   agentfile: warning: plug-in PATH: format "N" is already registered by ...
// and, with the global --verbose, before each file is opened and after it
// registered:
//   agentfile: loading plug-in PATH
//   agentfile: plug-in PATH registered format "N", image opener "N", ...
// The "loading" line is flushed before the plug-in's code runs, so that a
// plug-in that crashes the process is named.

#include <string>
#include <vector>

#include "TERVARegistries.h"

namespace agentfile_tool {

// Loads the plug-ins named by `plugIns` (each must load: false after a
// failure, reported), then those of the default directories
// (TERVA_PLUGIN_PATH, then the installed one: a failure there is a
// warning). Returns true when every --plugin loaded.
bool loadPlugIns(const std::vector<std::string>& plugIns);

// How the tool names an entry of a registry: "format", "image opener",
// "database callbacks".
const char* entryWord(TERVAPP_3_12_0::TERVARegistries::Kind kind);

}  // namespace agentfile_tool
