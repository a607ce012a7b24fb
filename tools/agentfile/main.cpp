// agentfile: checks, lists and formats agent files.
//
//   agentfile check FILE...                      loads each file, reports errors
//   agentfile list FILE [--json] [-v]            header tags and layers
//   agentfile format FILE [-o OUT | --in-place]  writes the canonical form
//   agentfile map FILE [--plugin P]... [--json]  builds the map, lists its layers
//   agentfile query FILE --cover X0,Y0,X1,Y1 [--layer L]... [--attribute A]...
//                   [--plugin P]... [--json]     objects of the map in the cover
//   agentfile render FILE -o OUT.png|.svg|.pdf [--cover X0,Y0,X1,Y1] [--size WxH]
//                   [--layer L]... [--background C] [--no-antialias]  draws the map
//   agentfile serve FILE... [--bind A] [--port N]  a Web Map Service and a web map page
//   agentfile formats [--plugin P]... [--json]   what the plug-ins registered
//
// Global options (before the subcommand): --verbose names each plug-in
// library loaded and what it registered.
//
// Exit codes: 0 ok, 1 a file failed, 2 usage error.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Tool.h"
#include "ToolPlatform.h"

using namespace agentfile_tool;

int main(int argc, char** argv) {
    installSignalHandlers();
    CLI::App app{
        "Checks, lists and formats agent files (the line-oriented catalogues that name "
        "a data format and list the layers of a map), and builds and queries their maps "
        "through data-type plug-ins.",
        "agentfile"};
    useBinaryStandardStreams();
    // "/data/town.agent" is a path, not an option, on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "agentfile " AGENTFILE_VERSION);
    app.require_subcommand(1);
    app.footer("Run \"agentfile SUBCOMMAND --help\" for a subcommand's arguments.\n" +
               exitCodeHelp());

    ToolOptions& options = toolOptions();
    // Global options come before the subcommand ("agentfile --verbose map
    // ..."); after it, a subcommand's own options of the same name win
    // ("list -v" lists file names).
    app.add_flag("--verbose", options.verbose,
                 "name each plug-in library as it is loaded and what it registered "
                 "(on standard error)");
    const std::vector<Command> commands = {
        addCheckCommand(app), addListCommand(app),   addFormatCommand(app),  addMapCommand(app),
        addQueryCommand(app), addRenderCommand(app), addFormatsCommand(app), addServeCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // No subcommand, but other words: most likely a misspelt
        // subcommand, which the parser would only call missing.
        const bool noCommand = std::none_of(commands.begin(), commands.end(),
                                            [](const Command& c) { return c.app->parsed(); });
        if (e.get_exit_code() != 0 && noCommand && !app.remaining().empty()) {
            std::fprintf(
                stderr,
                "agentfile: unexpected argument \"%s\": a subcommand is required "
                "(check, list, format, map, query, render, formats or serve)\nRun with --help "
                "for more information.\n",
                printable(app.remaining().front()).c_str());
            return kExitUsage;
        }
        // --help and --version end parsing with code 0; everything else is
        // a usage error, whose message quotes the command line: each of
        // its lines is printed escaped.
        std::ostringstream message;
        const int code = app.exit(e, std::cout, message);
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "%s\n", printable(line).c_str());
        return code == 0 ? kExitOk : kExitUsage;
    }

    int exitCode = kExitOk;
    try {
        for (const Command& command : commands)
            if (command.app->parsed()) exitCode = command.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agentfile: %s\n", printable(e.what()).c_str());
        exitCode = kExitFileFailed;
    }
    // Output that never reached its destination (a full disk, a closed
    // pipe) is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "agentfile: cannot write to standard output\n");
        exitCode = kExitFileFailed;
    }
    return exitCode;
}
