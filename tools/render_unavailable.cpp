// "agentfile render" in a build without the rendering library (no Cairo):
// the subcommand exists and says so.

#include <cstdio>

#include "agentfile/Tool.h"

namespace agentfile_tool {

Command addRenderCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "render", "Draws the map of an agent file (not in this build: it has no Cairo).");
    command->allow_extras();
    return {command, [] {
                std::fprintf(stderr,
                             "agentfile render: this build has no rendering library (Cairo)\n");
                return static_cast<int>(kExitFileFailed);
            }};
}

}  // namespace agentfile_tool
