// agentfile check FILE...: loads each file and says whether it is fine.

#include <cstdio>
#include <string>
#include <vector>

#include "Tool.h"
#include "agentfile/TERVAStatusCodes.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// Checks one file: "FILE: ok (N layers, format F)" on standard output, or
// the failure on standard error. True when the file is fine.
bool checkFile(const std::string& path) {
    const auto file = loadAgentFile(path);
    if (!file) return false;

    // The file loads, but without a format no plug-in can turn it into a
    // map: the agent refuses it, and so does check.
    const char* format = file->getHeader().getTag("format");
    if (format == nullptr) {
        reportLoadFailure(path, 0, TERVAStatus::NO_FORMAT_TAG);
        return false;
    }

    // A wildcard that matched nothing loads as a layer without files. That
    // is not an error of the file (the data may come later), but the layer
    // shows nothing and the file cannot be formatted.
    for (unsigned int i = 0; i < file->getNumRecords(); ++i) {
        const TERVASpatialAgentFileRecord& record = *file->getRecord(i);
        if (hasNoFiles(record))
            reportWarning(path, "layer \"" + layerName(record) +
                                    "\" has no files: its wildcard matched nothing in " +
                                    (record.getFullDir() ? record.getFullDir() : "?"));
    }

    const unsigned int layers = file->getNumRecords();
    std::printf("%s: ok (%u %s, format %s)\n", printable(path).c_str(), layers,
                layers == 1 ? "layer" : "layers", printable(format).c_str());
    return true;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("check", "Check that agent files load");
    sub->footer(
        "Loads each FILE and prints \"FILE: ok (N layers, format F)\" on standard output, or\n"
        "where and why loading failed on standard error: \"FILE:LINE: CODE: text\" (or\n"
        "\"FILE: CODE: text\" when no line is to blame, e.g. a file that cannot be opened).\n"
        "A file without a \"format\" header tag fails with 108851. A layer whose wildcard\n"
        "matched nothing is reported as a warning.\n\n" +
        exitCodeHelp());
    auto files = std::make_shared<std::vector<std::string>>();
    sub->add_option("FILE", *files, "agent files to check (- for standard input)")->required();

    return {sub, [files] {
                int exitCode = kExitOk;
                for (const std::string& path : *files)
                    if (!checkFile(path)) exitCode = kExitFileFailed;
                return exitCode;
            }};
}

}  // namespace agentfile_tool
