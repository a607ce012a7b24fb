// agentfile list FILE [--json] [-v]: the header tags and one row per layer.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

struct ListOptions {
    std::string path;
    bool json = false;
    bool verbose = false;
};

struct Tag {
    std::string name;
    std::string value;
};

// What list shows of one layer.
struct Layer {
    std::string name;
    const char* directory = nullptr;          // full directory
    const char* rootDirectory = nullptr;      // null unless relative or ROOTDIR
    const char* relativeDirectory = nullptr;  // null unless relative or "N/A"
    std::vector<std::string> files;
    bool wildcard = false;
    std::vector<Tag> tags;  // without "layername"
};

// The record's tags other than its layer name, in file order; a name that
// repeats is shown every time, with its own value.
std::vector<Tag> otherTags(const TERVASpatialAgentFileRecord& record) {
    std::vector<Tag> tags;
    for (const TERVASpatialAgent::tagInfo* pair : record.getTags()) {
        if (std::strcmp(pair->getTag(), "layername") == 0) continue;
        tags.push_back({pair->getTag(), pair->getValue()});
    }
    return tags;
}

Layer describe(const TERVASpatialAgentFileRecord& record) {
    Layer layer;
    layer.name = layerName(record);
    layer.directory = record.getFullDir();
    layer.rootDirectory = record.getRootDirectory();
    layer.relativeDirectory = record.getRelativeDir();
    long status = 0;
    for (const char* file : record.getFileList(status)) layer.files.emplace_back(file);
    layer.wildcard = record.wasWcUsed();
    layer.tags = otherTags(record);
    return layer;
}

// ---- Text ------------------------------------------------------------------

// Width of UTF-8 text in characters (bytes that do not continue a sequence),
// so that columns line up for names beyond ASCII too.
size_t displayWidth(const std::string& text) {
    size_t width = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

std::string padded(const std::string& text, size_t width) {
    const size_t shown = displayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

void printText(const TERVASpatialAgentFileInterface& file, const std::vector<Layer>& layers,
               bool verbose) {
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags())
        std::printf("%s: %s\n", printable(tag->getTag()).c_str(),
                    printable(tag->getValue()).c_str());
    std::printf("\n");
    if (layers.empty()) {
        std::printf("no layers\n");
        return;
    }

    struct Row {
        std::string cells[5];
    };
    std::vector<Row> rows;
    rows.push_back({{"LAYER", "DIRECTORY", "FILES", "WILDCARD", "TAGS"}});
    for (const Layer& layer : layers) {
        std::string tags;
        for (const Tag& tag : layer.tags)
            tags += (tags.empty() ? "" : "; ") + tag.name + "=" + tag.value;
        rows.push_back(
            {{printable(layer.name), layer.directory ? printable(layer.directory) : "-",
              std::to_string(layer.files.size()), layer.wildcard ? "yes" : "no", printable(tags)}});
    }
    size_t widths[5] = {};
    for (const Row& row : rows)
        for (int c = 0; c < 4; ++c)
            if (displayWidth(row.cells[c]) > widths[c]) widths[c] = displayWidth(row.cells[c]);

    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (int c = 0; c < 4; ++c) line += padded(rows[r].cells[c], widths[c]) + "  ";
        line += rows[r].cells[4];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
        // -v: the file names, one a line, under the directory column.
        if (verbose && r > 0)
            for (const std::string& name : layers[r - 1].files)
                std::printf("%s%s\n", std::string(widths[0] + 2, ' ').c_str(),
                            name.empty() ? "\"\"" : printable(name).c_str());
    }
}

// ---- JSON ------------------------------------------------------------------

nlohmann::ordered_json textOrNull(const char* text) {
    return text != nullptr ? nlohmann::ordered_json(text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json tagsJson(const std::vector<Tag>& tags) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Tag& tag : tags) array.push_back({{"name", tag.name}, {"value", tag.value}});
    return array;
}

void printJson(const std::string& path, const TERVASpatialAgentFileInterface& file,
               const std::vector<Layer>& layers) {
    std::vector<Tag> headerTags;
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags())
        headerTags.push_back({tag->getTag(), tag->getValue()});

    nlohmann::ordered_json layersJson = nlohmann::ordered_json::array();
    for (const Layer& layer : layers) {
        layersJson.push_back({
            {"name", layer.name},
            {"directory", textOrNull(layer.directory)},
            {"root_directory", textOrNull(layer.rootDirectory)},
            {"relative_directory", textOrNull(layer.relativeDirectory)},
            {"file_count", layer.files.size()},
            {"files", layer.files},
            {"wildcard", layer.wildcard},
            {"tags", tagsJson(layer.tags)},
        });
    }
    const nlohmann::ordered_json document = {
        {"file", path},
        {"format", textOrNull(file.getHeader().getTag("format"))},
        {"header", tagsJson(headerTags)},
        {"layers", layersJson},
    };
    // Agent files are bytes; text that is not valid UTF-8 is shown with
    // U+FFFD in place of each bad byte rather than refused.
    const std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

int runList(const ListOptions& options) {
    const auto file = loadAgentFile(options.path);
    if (!file) return kExitFileFailed;
    std::vector<Layer> layers;
    layers.reserve(file->getNumRecords());
    for (unsigned int i = 0; i < file->getNumRecords(); ++i)
        layers.push_back(describe(*file->getRecord(i)));
    if (options.json)
        printJson(options.path, *file, layers);
    else
        printText(*file, layers, options.verbose);
    return kExitOk;
}

}  // namespace

Command addListCommand(CLI::App& app, const ToolOptions&) {
    CLI::App* sub = app.add_subcommand("list", "List an agent file's header tags and layers");
    sub->footer(
        "Prints the header tags (\"name: value\"), then one row per layer: layer name, full\n"
        "directory, number of files, whether a wildcard was expanded, and the other tags.\n"
        "--json prints the same data as one JSON object (see README.md for its keys).\n\n" +
        exitCodeHelp());
    auto options = std::make_shared<ListOptions>();
    sub->add_option("FILE", options->path, "agent file to list")->required();
    sub->add_flag("--json", options->json,
                  "print the same as one JSON object (file names always included)");
    sub->add_flag("-v,--verbose", options->verbose, "also print each layer's file names");
    return {sub, [options] { return runList(*options); }};
}

}  // namespace agentfile_tool
