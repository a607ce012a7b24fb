// agentfile list FILE [--json] [-v]: the header tags and one row per layer.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "JsonWriter.h"
#include "OutputBuffer.h"
#include "TERVAPasswordMask.h"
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

// Calls visit(name) for each file name, making nothing.
template <typename Visit>
void forFiles(const TERVASpatialAgentFileRecord& record, Visit visit) {
    record.visitFiles(
        [](void* context, const char* name) {
            (*static_cast<Visit*>(context))(name);
            return true;
        },
        &visit);
}

// ---- Text ------------------------------------------------------------------

// The table's cells of one layer (the tags column aside).
struct Cells {
    const char* layer;
    const char* directory;
    std::string files;
    const char* wildcard;

    explicit Cells(const TERVASpatialAgentFileRecord& record)
        : layer(record.getTag("layername")),
          directory(record.getFullDir()),
          files(std::to_string(record.getFileCount())),
          wildcard(record.wasWcUsed() ? "yes" : "no") {
        if (layer == nullptr) layer = "";
        if (directory == nullptr) directory = "-";
    }
};

// Appends printable(text) to `out`.
void appendShown(std::string& out, const char* text) {
    appendPrintable(out, text, std::strlen(text));
}

// The header tags, then the table. The column widths come from one pass
// over the records; the rows are then printed one by one.
void printText(const TERVASpatialAgentFileInterface& file, bool verbose) {
    OutputBuffer out(stdout);
    std::string line;
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags()) {
        line.clear();
        appendShown(line, tag->getTag());
        line += ": ";
        const std::string value = TERVAMaskPasswords(tag->getValue());
        appendPrintable(line, value.data(), value.size());
        line += '\n';
        out.append(line);
    }
    out.append('\n');
    const TERVAArray<TERVASpatialAgentFileRecord>& records = file.getRecords();
    if (records.getCount() == 0) {
        out.append("no layers\n", 10);
        return;
    }

    TextTable table;
    const std::vector<std::string> titles = {"LAYER", "DIRECTORY", "FILES", "WILDCARD", "TAGS"};
    table.widen({titles[0], titles[1], titles[2], titles[3]});
    for (const TERVASpatialAgentFileRecord& record : records) {
        const Cells cells(record);
        table.widen(0, shownWidth(cells.layer));
        table.widen(1, shownWidth(cells.directory));
        table.widen(2, cells.files.size());
        table.widen(3, std::strlen(cells.wildcard));
    }

    line.clear();
    table.appendRow(line, titles);
    out.append(line);
    const std::string fileIndent(table.columnStart(1), ' ');
    // The cells keep their memory from row to row.
    std::vector<std::string> row(5);
    std::string& tags = row[4];
    for (const TERVASpatialAgentFileRecord& record : records) {
        const Cells cells(record);
        for (std::string& cell : row) cell.clear();
        appendShown(row[0], cells.layer);
        appendShown(row[1], cells.directory);
        row[2] = cells.files;
        row[3] = cells.wildcard;
        forOtherTags(record, [&tags](const char* name, const char* value) {
            if (!tags.empty()) tags += "; ";
            appendShown(tags, name);
            tags += '=';
            const std::string masked = TERVAMaskPasswords(value);
            appendPrintable(tags, masked.data(), masked.size());
        });
        line.clear();
        table.appendRow(line, row);
        out.append(line);
        // -v: the file names, one a line, under the directory column.
        if (verbose)
            forFiles(record, [&out, &line, &fileIndent](const char* name) {
                line = fileIndent;
                if (*name == '\0')
                    line += "\"\"";
                else
                    appendShown(line, name);
                line += '\n';
                out.append(line);
            });
    }
}

// ---- JSON ------------------------------------------------------------------

// The member names of the layers and of their tags, escaped once.
struct LayerKeys {
    const JsonWriter::Key name{"name"}, value{"value"}, directory{"directory"},
        rootDirectory{"root_directory"}, relativeDirectory{"relative_directory"},
        fileCount{"file_count"}, files{"files"}, wildcard{"wildcard"}, tags{"tags"};
};

// A tag's value is shown with the passwords of connection strings masked,
// as in the text (format and save keep the real value).
void writeTag(JsonWriter& json, const LayerKeys& keys, const char* name, const char* value) {
    json.beginObject();
    json.key(keys.name);
    json.string(name);
    json.key(keys.value);
    if (value != nullptr)
        json.string(TERVAMaskPasswords(value));
    else
        json.string(value);
    json.endObject();
}

void writeLayer(JsonWriter& json, const LayerKeys& keys,
                const TERVASpatialAgentFileRecord& record) {
    const char* name = record.getTag("layername");
    json.beginObject();
    json.key(keys.name);
    json.string(name != nullptr ? name : "");
    json.key(keys.directory);
    json.string(record.getFullDir());
    json.key(keys.rootDirectory);
    json.string(record.getRootDirectory());
    json.key(keys.relativeDirectory);
    json.string(record.getRelativeDir());
    json.key(keys.fileCount);
    json.number(record.getFileCount());
    json.key(keys.files);
    json.beginArray();
    forFiles(record, [&json](const char* file) { json.string(file); });
    json.endArray();
    json.key(keys.wildcard);
    json.boolean(record.wasWcUsed());
    json.key(keys.tags);
    json.beginArray();
    forOtherTags(record, [&json, &keys](const char* tag, const char* value) {
        writeTag(json, keys, tag, value);
    });
    json.endArray();
    json.endObject();
}

// One JSON object, written as the records are visited (see JsonWriter.h
// for its layout and its treatment of bytes that are not UTF-8).
void printJson(const std::string& path, const TERVASpatialAgentFileInterface& file) {
    const LayerKeys keys;
    JsonWriter json(stdout);
    json.beginObject();
    json.key("file");
    json.string(path);
    json.key("format");
    json.string(file.getHeader().getTag("format"));
    json.key("header");
    json.beginArray();
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags())
        writeTag(json, keys, tag->getTag(), tag->getValue());
    json.endArray();
    json.key("layers");
    json.beginArray();
    for (const TERVASpatialAgentFileRecord& record : file.getRecords())
        writeLayer(json, keys, record);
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

Command addListCommand(CLI::App& app) {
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
