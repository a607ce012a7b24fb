// agentfile list FILE [--json] [-v]: the header tags and one row per layer.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "JsonWriter.h"
#include "Tool.h"
#include "ToolPlatform.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

struct ListOptions {
    std::string path;
    bool json = false;
    bool verbose = false;
};

// A record's tags other than its layer name, in file order, handed to
// `visit(name, value)`; a name that repeats is shown every time, with its
// own value. The record makes no copies of its pairs for this.
template <typename Visit>
void forOtherTags(const TERVASpatialAgentFileRecord& record, Visit visit) {
    record.visitTags(
        [](void* context, const char* name, const char* value) {
            if (std::strcmp(name, "layername") != 0) (*static_cast<Visit*>(context))(name, value);
            return true;
        },
        &visit);
}

const TERVAArray<char*>& filesOf(const TERVASpatialAgentFileRecord& record) {
    long status = 0;
    return record.getFileList(status);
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

// Width of printable(text). Printable ASCII is shown as it is but for the
// backslash, shown as two where it separates no directories; only other
// text needs printable() itself.
size_t shownWidth(const char* text) {
    size_t width = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x7F) return displayWidth(printable(text));
        width += byte == '\\' && !kBackslashSeparatesDirectories ? 2 : 1;
    }
    return width;
}

// The table's cells of one layer (the tags column aside).
struct Cells {
    const char* layer;
    const char* directory;
    std::string files;
    const char* wildcard;

    explicit Cells(const TERVASpatialAgentFileRecord& record)
        : layer(record.getTag("layername")),
          directory(record.getFullDir()),
          files(std::to_string(filesOf(record).getCount())),
          wildcard(record.wasWcUsed() ? "yes" : "no") {
        if (layer == nullptr) layer = "";
        if (directory == nullptr) directory = "-";
    }
};

// Appends `cell` shown as printable(cell) and padded to `width` characters,
// then the two blanks between columns.
void appendCell(std::string& line, const char* cell, size_t width) {
    const std::string shown = printable(cell);
    line += shown;
    const size_t used = displayWidth(shown);
    if (used < width) line.append(width - used, ' ');
    line += "  ";
}

void printLine(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// The header tags, then the table. The column widths come from one pass
// over the records; the rows are then printed one by one.
void printText(const TERVASpatialAgentFileInterface& file, bool verbose) {
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags())
        std::printf("%s: %s\n", printable(tag->getTag()).c_str(),
                    printable(tag->getValue()).c_str());
    std::printf("\n");
    const TERVAArray<TERVASpatialAgentFileRecord>& records = file.getRecords();
    if (records.getCount() == 0) {
        std::printf("no layers\n");
        return;
    }

    static const char* const kTitles[] = {"LAYER", "DIRECTORY", "FILES", "WILDCARD", "TAGS"};
    size_t widths[4];
    for (int c = 0; c < 4; ++c) widths[c] = std::strlen(kTitles[c]);
    for (const TERVASpatialAgentFileRecord& record : records) {
        const Cells cells(record);
        widths[0] = std::max(widths[0], shownWidth(cells.layer));
        widths[1] = std::max(widths[1], shownWidth(cells.directory));
        widths[2] = std::max(widths[2], cells.files.size());
        widths[3] = std::max(widths[3], std::strlen(cells.wildcard));
    }

    std::string line;
    for (int c = 0; c < 4; ++c) appendCell(line, kTitles[c], widths[c]);
    line += kTitles[4];
    printLine(line);
    const std::string fileIndent(widths[0] + 2, ' ');
    std::string tags;
    for (const TERVASpatialAgentFileRecord& record : records) {
        const Cells cells(record);
        line.clear();
        appendCell(line, cells.layer, widths[0]);
        appendCell(line, cells.directory, widths[1]);
        appendCell(line, cells.files.c_str(), widths[2]);
        appendCell(line, cells.wildcard, widths[3]);
        tags.clear();
        forOtherTags(record, [&tags](const char* name, const char* value) {
            if (!tags.empty()) tags += "; ";
            tags.append(name).append("=").append(value);
        });
        line += printable(tags);
        printLine(line);
        // -v: the file names, one a line, under the directory column.
        if (verbose)
            for (const char* name : filesOf(record)) {
                line = fileIndent;
                line += *name == '\0' ? "\"\"" : printable(name);
                line += '\n';
                std::fwrite(line.data(), 1, line.size(), stdout);
            }
    }
}

// ---- JSON ------------------------------------------------------------------

void writeTag(JsonWriter& json, const char* name, const char* value) {
    json.beginObject();
    json.key("name");
    json.string(name);
    json.key("value");
    json.string(value);
    json.endObject();
}

void writeLayer(JsonWriter& json, const TERVASpatialAgentFileRecord& record) {
    const TERVAArray<char*>& files = filesOf(record);
    const char* name = record.getTag("layername");
    json.beginObject();
    json.key("name");
    json.string(name != nullptr ? name : "");
    json.key("directory");
    json.string(record.getFullDir());
    json.key("root_directory");
    json.string(record.getRootDirectory());
    json.key("relative_directory");
    json.string(record.getRelativeDir());
    json.key("file_count");
    json.number(files.getCount());
    json.key("files");
    json.beginArray();
    for (const char* file : files) json.string(file);
    json.endArray();
    json.key("wildcard");
    json.boolean(record.wasWcUsed());
    json.key("tags");
    json.beginArray();
    forOtherTags(record,
                 [&json](const char* tag, const char* value) { writeTag(json, tag, value); });
    json.endArray();
    json.endObject();
}

// One JSON object, written as the records are visited (see JsonWriter.h
// for its layout and its treatment of bytes that are not UTF-8).
void printJson(const std::string& path, const TERVASpatialAgentFileInterface& file) {
    JsonWriter json(stdout);
    json.beginObject();
    json.key("file");
    json.string(path);
    json.key("format");
    json.string(file.getHeader().getTag("format"));
    json.key("header");
    json.beginArray();
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags())
        writeTag(json, tag->getTag(), tag->getValue());
    json.endArray();
    json.key("layers");
    json.beginArray();
    for (const TERVASpatialAgentFileRecord& record : file.getRecords()) writeLayer(json, record);
    json.endArray();
    json.endObject();
    json.flush();
    std::printf("\n");
}

int runList(const ListOptions& options) {
    const auto file = loadAgentFile(options.path);
    if (!file) return kExitFileFailed;
    if (options.json)
        printJson(options.path, *file);
    else
        printText(*file, options.verbose);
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
