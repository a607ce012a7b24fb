// "agentfile serve" in a build without the map server (no GDAL): the
// subcommand exists and says so.

#include <cstdio>

#include "agentfile/Tool.h"

namespace agentfile_tool {

Command addServeCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "serve", "Serves maps as a Web Map Service (not in this build: it has no GDAL).");
    command->allow_extras();
    return {command, [] {
                std::fprintf(stderr, "agentfile serve: this build has no map server (GDAL)\n");
                return static_cast<int>(kExitFileFailed);
            }};
}

}  // namespace agentfile_tool
