// agentfile format FILE [-o OUT | --in-place]: writes the canonical form of
// an agent file, as the library saves it.

#include <cstdio>
#include <memory>
#include <string>

#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

struct FormatOptions {
    std::string path;
    std::string output;
    bool hasOutput = false;  // -o given (even with an empty name)
    bool inPlace = false;
};

// Saves `file` to `target` and reports a failure against `shownName`, with
// the system's reason when there is one: "NAME: CODE: text: reason".
bool save(TERVASpatialAgentFileInterface& file, const std::string& target,
          const std::string& shownName) {
    const long status = file.save(target.c_str());
    if (status == 0) return true;
    reportLoadFailure(shownName, 0, status, file.getFailureDetail());
    return false;
}

int runFormat(const FormatOptions& options) {
    // What was read from a pipe or a device cannot be put back there.
    if (options.inPlace && !isRegularInput(options.path)) {
        std::fprintf(stderr, "agentfile: --in-place needs a regular file; %s is none\n",
                     printable(options.path).c_str());
        return kExitUsage;
    }
    const auto file = loadAgentFile(options.path);
    if (!file) return kExitFileFailed;

    // What the canonical form cannot keep: a wildcard is written out as the
    // files it matched, and a layer whose wildcard matched nothing cannot be
    // written at all (the save then fails with 108871 and writes nothing).
    for (const TERVASpatialAgentFileRecord& record : file->getRecords()) {
        const unsigned int count = record.getFileCount();
        if (hasNoFiles(record))
            reportWarning(options.path, "layer \"" + layerName(record) +
                                            "\" has no files: its wildcard matched nothing");
        else if (record.wasWcUsed())
            reportWarning(options.path, "layer \"" + layerName(record) +
                                            "\": the wildcard is written out as the " +
                                            std::to_string(count) +
                                            (count == 1 ? " file" : " files") + " it matched");
    }

    // Through a symbolic link, the file it points to is replaced and the
    // link stays (the library's rule for every save).
    if (options.inPlace) return save(*file, options.path, options.path) ? kExitOk : kExitFileFailed;
    if (options.hasOutput)
        return save(*file, options.output, options.output) ? kExitOk : kExitFileFailed;

    // Standard output gets the text as it is written; a refusal (such as
    // 108871) is found before anything is written, so that nothing is.
    const long status = file->write(stdout);
    if (status != 0) {
        reportLoadFailure(options.path, 0, status);
        return kExitFileFailed;
    }
    return kExitOk;
}

}  // namespace

Command addFormatCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("format", "Write an agent file in canonical form");
    sub->footer(
        "Loads FILE and writes it as the library saves it: the standard banners, one\n"
        "\"name:value\" line per header tag, and each layer as its LayerName line, tag\n"
        "lines, directory line and File lines. Comments are dropped, \".des\" names lose\n"
        "their extension and a wildcard is written out as the files it matched (a\n"
        "warning says so). Writes to standard output unless -o or --in-place is given.\n"
        "A file is written whole or not at all: a FILE that fails to load, or cannot be\n"
        "saved whole (e.g. a layer whose wildcard matched nothing: 108871), is left\n"
        "untouched.\n\n" +
        exitCodeHelp());
    auto options = std::make_shared<FormatOptions>();
    sub->add_option("FILE", options->path, "agent file to format (- for standard input)")
        ->required();
    CLI::Option* output =
        sub->add_option("-o,--output", options->output, "write to OUT (replaced whole)")
            ->option_text("OUT")
            ->check(CLI::Validator(
                [](std::string& name) { return name.empty() ? "OUT is empty" : ""; }, "", ""));
    CLI::Option* inPlace = sub->add_flag(
        "--in-place", options->inPlace,
        "replace FILE by its canonical form; a file that fails to load or to save is left "
        "untouched");
    output->excludes(inPlace);
    return {sub, [options, output] {
                options->hasOutput = output->count() > 0;
                return runFormat(*options);
            }};
}

}  // namespace agentfile_tool
