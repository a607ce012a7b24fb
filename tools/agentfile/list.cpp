// agentfile list FILE [--json] [-v]: the header tags and one row per layer.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ByteScan.h"
#include "JsonWriter.h"
#include "OutputBuffer.h"
#include "TERVAPasswordMask.h"
#include "Tool.h"
#include "ToolPlatform.h"
#include "agentfile/TERVAOrderedWriter.h"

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

// One line of text made in place, its memory kept from line to line.
class Line {
public:
    void clear() { used_ = 0; }
    const char* data() const { return text_.data(); }
    std::size_t size() const { return used_; }

    void append(const char* text, std::size_t length) {
        std::memcpy(room(length), text, length);
        used_ += length;
    }
    void blanks(std::size_t count) {
        std::memset(room(count), ' ', count);
        used_ += count;
    }
    // Appends printable(text); returns its display width.
    std::size_t appendShown(const char* text, std::size_t length) {
        char* const first = room(kPrintableMostPerByte * length);
        const char* const end = writePrintable(first, text, length);
        used_ += static_cast<std::size_t>(end - first);
        return shownWidth(reinterpret_cast<const unsigned char*>(first),
                          static_cast<std::size_t>(end - first));
    }
    // Drops the blanks at the end.
    void trimBlanks() {
        while (used_ > 0 && text_[used_ - 1] == ' ') --used_;
    }

private:
    // Room for `size` more bytes.
    char* room(std::size_t size) {
        if (text_.size() - used_ < size) text_.resize(std::max(2 * text_.size(), used_ + size));
        return &text_[used_];
    }
    // The display width of printable text.
    static std::size_t shownWidth(const unsigned char* shown, std::size_t size) {
        // ASCII takes a column a byte (printable() left no control
        // character).
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8)
            if ((byte_scan::load(shown + i) & byte_scan::kHighBits) != 0) break;
        for (; i < size; ++i)
            if (shown[i] >= 0x80)
                return displayWidth(std::string(reinterpret_cast<const char*>(shown), size));
        return size;
    }

    std::string text_;
    std::size_t used_ = 0;
};

// The table of layers in the layout of TextTable (columns two blanks apart,
// each as wide as its widest cell, the last one, the tags, not padded, no
// blanks at the ends of lines), its rows made straight into one line each.
class LayerTable {
public:
    // The padded columns: layer, directory, files, wildcard.
    static constexpr std::size_t kPadded = 4;

    // Appends printable(text) as a cell of `column`, followed by the blanks
    // to the column's end and the two before the next one.
    void appendCell(Line& line, std::size_t column, const char* text, std::size_t length) const {
        const std::size_t used = line.appendShown(text, length);
        line.blanks((used < widths_[column] ? widths_[column] - used : 0) + 2);
    }
    // The same for a cell the tool made of printable ASCII (a number, yes
    // or no), which is shown as it is.
    void appendMadeCell(Line& line, std::size_t column, const char* text,
                        std::size_t length) const {
        line.append(text, length);
        line.blanks((length < widths_[column] ? widths_[column] - length : 0) + 2);
    }
    // Makes the column at least as wide as printable(text) (`line` is
    // scratch).
    void widen(Line& line, std::size_t column, const char* text, std::size_t length) {
        line.clear();
        widen(column, line.appendShown(text, length));
    }
    void widen(std::size_t column, std::size_t width) {
        widths_[column] = std::max(widths_[column], width);
    }
    // Where the directory column starts.
    std::size_t directoryStart() const { return widths_[0] + 2; }

private:
    std::size_t widths_[kPadded] = {};
};

// `value` in decimal digits, into `digits`; returns their length.
std::size_t decimal(char (&digits)[20], unsigned long long value) {
    char* first = digits + sizeof digits;  // 2^64 - 1 has 20
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memmove(digits, first, length);
    return length;
}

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
    Line line;
    for (const TERVASpatialAgent::tagInfo* tag : file.getHeader().getHeaderTags()) {
        line.clear();
        line.appendShown(tag->getTag(), std::strlen(tag->getTag()));
        line.append(": ", 2);
        const std::string value = TERVAMaskPasswords(tag->getValue());
        line.appendShown(value.data(), value.size());
        line.append("\n", 1);
        out.append(line.data(), line.size());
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
        table.widen(line, column, kTitles[column], std::strlen(kTitles[column]));
    char digits[20];
    for (const TERVASpatialAgentFileRecord& record : records) {
        const MeasuredString layer = layerNameOf(record);
        table.widen(line, 0, layer.text, layer.length);
        const char* directory = directoryShown(record);
        table.widen(line, 1, directory, std::strlen(directory));
        table.widen(2, decimal(digits, record.getFileCount()));
        table.widen(3, std::strlen(wildcardShown(record)));
    }

    line.clear();
    for (std::size_t column = 0; column < LayerTable::kPadded; ++column)
        table.appendCell(line, column, kTitles[column], std::strlen(kTitles[column]));
    line.append(kTitles[LayerTable::kPadded], std::strlen(kTitles[LayerTable::kPadded]));
    line.trimBlanks();
    line.append("\n", 1);
    out.append(line.data(), line.size());
    const std::size_t fileIndent = table.directoryStart();
    RecordStrings strings;
    std::string masked;
    for (const TERVASpatialAgentFileRecord& record : records) {
        strings.read(record, verbose);
        line.clear();
        table.appendCell(line, 0, strings.layer.text, strings.layer.length);
        const char* directory = directoryShown(record);
        table.appendCell(line, 1, directory, std::strlen(directory));
        table.appendMadeCell(line, 2, digits, decimal(digits, record.getFileCount()));
        const char* wildcard = wildcardShown(record);
        table.appendMadeCell(line, 3, wildcard, std::strlen(wildcard));
        bool first = true;
        for (const auto& tag : strings.tags) {
            if (!first) line.append("; ", 2);
            first = false;
            line.appendShown(tag.first.text, tag.first.length);
            line.append("=", 1);
            const MeasuredString value = shownValue(tag.second, masked);
            line.appendShown(value.text, value.length);
        }
        line.trimBlanks();
        line.append("\n", 1);
        out.append(line.data(), line.size());
        // -v: the file names, one a line, under the directory column.
        if (verbose)
            for (const MeasuredString& name : strings.files) {
                line.clear();
                line.blanks(fileIndent);
                if (name.length == 0)
                    line.append("\"\"", 2);
                else
                    line.appendShown(name.text, name.length);
                line.append("\n", 1);
                out.append(line.data(), line.size());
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

// A run of layers composed apart, in the form writeInOrder() writes.
struct JsonPiece {
    std::string text;
    const char* data() const { return text.data(); }
    std::size_t size() const { return text.size(); }
    void clear() { text.clear(); }
};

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
    json.flush();
    // The layers in pieces, each composed apart (on up to three threads
    // besides this one, which writes them in order); each piece has keys of
    // its own, since a key keeps what it composed.
    const TERVAArray<TERVASpatialAgentFileRecord>& records = file.getRecords();
    const std::size_t count = records.getCount();
    constexpr std::size_t kPieceLayers = 4096;
    const std::size_t pieces = (count + kPieceLayers - 1) / kPieceLayers;
    const unsigned workers = agentfile::workersFor(pieces);
    agentfile::writeInOrder(
        stdout, pieces, workers, [] { return std::unique_ptr<JsonPiece>(new JsonPiece); },
        [&records, count](std::size_t piece, JsonPiece& out) {
            const std::size_t first = piece * kPieceLayers;
            const std::size_t end = std::min(count, first + kPieceLayers);
            const LayerKeys pieceKeys;
            RecordStrings strings;
            std::string pieceMasked;
            JsonWriter layers(out.text, 2, first, std::size_t{1} << 16);
            for (std::size_t i = first; i < end; ++i)
                writeLayer(layers, pieceKeys, records[static_cast<unsigned int>(i)], strings,
                           pieceMasked);
            layers.flush();
            return 0L;
        });
    json.elementsWritten(count);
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
