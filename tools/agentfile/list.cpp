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

using MeasuredString = TERVASpatialAgentFileRecord::MeasuredString;

bool isLayerName(MeasuredString name) {
    return name.length == 9 && std::memcmp(name.text, "layername", 9) == 0;
}

// The strings of one record that a listing shows, from one walk over it:
// its layer name (the first "layername" pair, the one getTag finds; "" when
// there is none), its other pairs in file order (a name that repeats is
// shown every time, with its own value) and, when asked for, its file
// names. Reused from record to record, so that its vectors keep their
// memory.
struct RecordStrings {
    MeasuredString layer{"", 0};
    std::vector<std::pair<MeasuredString, MeasuredString>> tags;
    std::vector<MeasuredString> files;

    void read(const TERVASpatialAgentFileRecord& record, bool withFiles) {
        layer = {nullptr, 0};
        tags.clear();
        files.clear();
        const TERVASpatialAgentFileRecord::MeasuredFileVisitor visitFile = [](void* context,
                                                                              MeasuredString name) {
            static_cast<RecordStrings*>(context)->files.push_back(name);
            return true;
        };
        record.visitMeasured(
            [](void* context, MeasuredString name, MeasuredString value) {
                auto& self = *static_cast<RecordStrings*>(context);
                if (!isLayerName(name))
                    self.tags.emplace_back(name, value);
                else if (self.layer.text == nullptr)
                    self.layer = value;
                return true;
            },
            withFiles ? visitFile : nullptr, this);
        if (layer.text == nullptr) layer = {"", 0};
    }
};

// The layer name alone, from a walk that ends there.
MeasuredString layerNameOf(const TERVASpatialAgentFileRecord& record) {
    MeasuredString layer{"", 0};
    record.visitMeasured(
        [](void* context, MeasuredString name, MeasuredString value) {
            if (!isLayerName(name)) return true;
            *static_cast<MeasuredString*>(context) = value;
            return false;
        },
        nullptr, &layer);
    return layer;
}

// A tag's value is shown with the passwords of connection strings masked
// (format and save keep the real value). `masked` holds the text shown when
// it differs from the value.
MeasuredString shownValue(MeasuredString value, std::string& masked) {
    if (!TERVAMaskPasswords(value.text, value.length, masked)) return value;
    return {masked.data(), masked.size()};
}

// ---- Text ------------------------------------------------------------------

// Appends `value` in decimal digits.
void appendDecimal(std::string& out, unsigned long long value) {
    char digits[20];  // 2^64 - 1 has 20
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

// Appends printable(text) to `line`; returns its display width.
std::size_t appendShown(std::string& line, const char* text, std::size_t length) {
    const std::size_t start = line.size();
    appendPrintable(line, text, length);
    // Printable ASCII takes a column a byte.
    for (std::size_t i = start; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) >= 0x80) return displayWidth(line.substr(start));
    return line.size() - start;
}

// The table of layers in the layout of TextTable (columns two blanks apart,
// each as wide as its widest cell, the last one, the tags, not padded, no
// blanks at the ends of lines), its rows made straight into one line each.
class LayerTable {
public:
    // The padded columns: layer, directory, files, wildcard.
    static constexpr std::size_t kPadded = 4;

    // Appends printable(text) as a cell of `column`, followed by the blanks
    // to the column's end and the two before the next one. Returns the
    // cell's width.
    std::size_t appendCell(std::string& line, std::size_t column, const char* text,
                           std::size_t length) const {
        const std::size_t used = appendShown(line, text, length);
        line.append((used < widths_[column] ? widths_[column] - used : 0) + 2, ' ');
        return used;
    }
    // The same, making the column at least as wide as the cell.
    void widenAndAppend(std::string& line, std::size_t column, const char* text,
                        std::size_t length) {
        const std::size_t start = line.size();
        const std::size_t used = appendShown(line, text, length);
        widths_[column] = std::max(widths_[column], used);
        line.resize(start);
    }
    // Where the directory column starts.
    std::size_t directoryStart() const { return widths_[0] + 2; }

    // Ends the row in `line`: no blanks at its end, then a line break.
    static void endRow(std::string& line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
    }

private:
    std::size_t widths_[kPadded] = {};
};

const char* directoryShown(const TERVASpatialAgentFileRecord& record) {
    const char* directory = record.getFullDir();
    return directory != nullptr ? directory : "-";
}

const char* wildcardShown(const TERVASpatialAgentFileRecord& record) {
    return record.wasWcUsed() ? "yes" : "no";
}

// The header tags, then the table. The column widths come from one pass
// over the records; the rows are then printed one by one.
void printText(const TERVASpatialAgentFileInterface& file, bool verbose) {
    OutputBuffer out(stdout);
    std::string line;
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags()) {
        line.clear();
        appendPrintable(line, tag->getTag(), std::strlen(tag->getTag()));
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

    static const char* const kTitles[] = {"LAYER", "DIRECTORY", "FILES", "WILDCARD", "TAGS"};
    LayerTable table;
    for (std::size_t column = 0; column < LayerTable::kPadded; ++column)
        table.widenAndAppend(line, column, kTitles[column], std::strlen(kTitles[column]));
    std::string count;
    for (const TERVASpatialAgentFileRecord& record : records) {
        const MeasuredString layer = layerNameOf(record);
        table.widenAndAppend(line, 0, layer.text, layer.length);
        const char* directory = directoryShown(record);
        table.widenAndAppend(line, 1, directory, std::strlen(directory));
        count.clear();
        appendDecimal(count, record.getFileCount());
        table.widenAndAppend(line, 2, count.data(), count.size());
        const char* wildcard = wildcardShown(record);
        table.widenAndAppend(line, 3, wildcard, std::strlen(wildcard));
    }

    line.clear();
    for (std::size_t column = 0; column < LayerTable::kPadded; ++column)
        table.appendCell(line, column, kTitles[column], std::strlen(kTitles[column]));
    line += kTitles[LayerTable::kPadded];
    LayerTable::endRow(line);
    out.append(line);
    const std::string fileIndent(table.directoryStart(), ' ');
    RecordStrings strings;
    std::string masked;
    for (const TERVASpatialAgentFileRecord& record : records) {
        strings.read(record, verbose);
        line.clear();
        table.appendCell(line, 0, strings.layer.text, strings.layer.length);
        const char* directory = directoryShown(record);
        table.appendCell(line, 1, directory, std::strlen(directory));
        count.clear();
        appendDecimal(count, record.getFileCount());
        table.appendCell(line, 2, count.data(), count.size());
        const char* wildcard = wildcardShown(record);
        table.appendCell(line, 3, wildcard, std::strlen(wildcard));
        bool first = true;
        for (const auto& tag : strings.tags) {
            if (!first) line += "; ";
            first = false;
            appendPrintable(line, tag.first.text, tag.first.length);
            line += '=';
            const MeasuredString value = shownValue(tag.second, masked);
            appendPrintable(line, value.text, value.length);
        }
        LayerTable::endRow(line);
        out.append(line);
        // -v: the file names, one a line, under the directory column.
        if (verbose)
            for (const MeasuredString& name : strings.files) {
                line = fileIndent;
                if (name.length == 0)
                    line += "\"\"";
                else
                    appendPrintable(line, name.text, name.length);
                line += '\n';
                out.append(line);
            }
    }
}

// ---- JSON ------------------------------------------------------------------

// The member names of the layers and of their tags, escaped once.
struct LayerKeys {
    const JsonWriter::Key name{"name"}, value{"value"}, directory{"directory"},
        rootDirectory{"root_directory"}, relativeDirectory{"relative_directory"},
        fileCount{"file_count"}, files{"files"}, wildcard{"wildcard"}, tags{"tags"};
};

void writeTag(JsonWriter& json, const LayerKeys& keys, MeasuredString name, MeasuredString value,
              std::string& masked) {
    json.beginObject();
    json.key(keys.name);
    json.string(name.text, name.length);
    json.key(keys.value);
    value = shownValue(value, masked);
    json.string(value.text, value.length);
    json.endObject();
}

void writeLayer(JsonWriter& json, const LayerKeys& keys, const TERVASpatialAgentFileRecord& record,
                RecordStrings& strings, std::string& masked) {
    strings.read(record, true);
    json.beginObject();
    json.key(keys.name);
    json.string(strings.layer.text, strings.layer.length);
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
    for (const MeasuredString& file : strings.files) json.string(file.text, file.length);
    json.endArray();
    json.key(keys.wildcard);
    json.boolean(record.wasWcUsed());
    json.key(keys.tags);
    json.beginArray();
    for (const auto& tag : strings.tags) writeTag(json, keys, tag.first, tag.second, masked);
    json.endArray();
    json.endObject();
}

// One JSON object, written as the records are visited (see JsonWriter.h
// for its layout and its treatment of bytes that are not UTF-8).
void printJson(const std::string& path, const TERVASpatialAgentFileInterface& file) {
    const LayerKeys keys;
    JsonWriter json(stdout);
    std::string masked;
    json.beginObject();
    json.key("file");
    json.string(path);
    json.key("format");
    json.string(file.getHeader().getTag("format"));
    json.key("header");
    json.beginArray();
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags()) {
        json.beginObject();
        json.key(keys.name);
        json.string(tag->getTag());
        json.key(keys.value);
        if (tag->getValue() != nullptr)
            json.string(TERVAMaskPasswords(tag->getValue()));
        else
            json.null();
        json.endObject();
    }
    json.endArray();
    json.key("layers");
    json.beginArray();
    RecordStrings strings;
    for (const TERVASpatialAgentFileRecord& record : file.getRecords())
        writeLayer(json, keys, record, strings, masked);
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
