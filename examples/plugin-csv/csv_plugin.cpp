// A data-type plug-in for points in CSV files, built on the layer library's
// plug-in kit: the example that docs/writing-a-plugin.md walks through.
//
// An agent file with "format:csv" names CSV files, one layer per record.
// The first line of a file names its columns: "x" and "y" hold a point's
// coordinates, every other column is an attribute typed by a suffix,
// "name:integer", "name:decimal" or "name:text" (text without one). Fields
// are separated by commas, without quoting. The record's "crs" tag names
// its coordinate system; the first one named is the map's. Style tags and
// "display scale" work as for every plug-in of the kit (TERVALayerLook). A
// row that cannot be read is left out with a warning on the map.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "TERVALayerLook.h"
#include "TERVAMemoryFeature.h"
#include "TERVAMemoryMap.h"
#include "TERVAPlugInExport.h"
#include "TERVARecordPaths.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"

using namespace TERVAPP_3_12_0;

namespace {

constexpr long kUnreadable = TERVAMemoryMap::UNREADABLE_DATA;

// The column kinds: the point's coordinates, then the attribute types (by
// their names in the file, which also describe the layer's fields).
enum Kind { X, Y, INTEGER, DECIMAL, TEXT };
const char* const kTypes[] = {"x", "y", "integer", "decimal", "text"};

struct Column {
    Kind kind;
    unsigned int field;  // of the layer, for an attribute
};

// What the last failure on this thread was about (terva_plugin_status_detail).
thread_local std::string detail;

long fail(const std::string& text) {
    detail = text;
    return kUnreadable;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The whole text as a finite number (a whole one for INTEGER).
bool readNumber(const std::string& text, Kind kind, double& value) {
    char* end = nullptr;
    errno = 0;
    value = kind == INTEGER ? static_cast<double>(std::strtoll(text.c_str(), &end, 10))
                            : std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(value);
}

long readHeader(const std::string& line, TERVAMemoryLayer& layer, std::vector<Column>& columns) {
    int coordinates = 0;  // a bit for x, a bit for y
    for (const std::string& name : split(line)) {
        const bool point = name == "x" || name == "y";
        const std::size_t colon = point ? std::string::npos : name.rfind(':');
        const std::string type = point                        ? name
                                 : colon == std::string::npos ? "text"
                                                              : name.substr(colon + 1);
        int kind = X;
        while (kind <= TEXT && type != kTypes[kind]) ++kind;
        if (kind > TEXT) return fail("column \"" + name + "\": no type integer, decimal or text");
        if (point) coordinates |= 1 << kind;
        const unsigned int field =
            point ? 0 : layer.addField(name.substr(0, colon), kTypes[kind], 0, kind != TEXT);
        columns.push_back(Column{static_cast<Kind>(kind), field});
    }
    return coordinates == 3 ? 0 : fail("no \"x\" and \"y\" columns");
}

// The row's values into a new row of the layer and its point into xy; an
// empty text, or why the row cannot be read (nothing added then).
std::string readRow(const std::string& line, const std::vector<Column>& columns,
                    TERVAMemoryLayer& layer, unsigned int& row, double xy[2]) {
    const std::vector<std::string> fields = split(line);
    if (fields.size() != columns.size())
        return std::to_string(fields.size()) + " fields, " + std::to_string(columns.size()) +
               " columns";
    std::vector<double> numbers(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (columns[i].kind != TEXT && !readNumber(fields[i], columns[i].kind, numbers[i]))
            return "\"" + fields[i] + "\" is no " +
                   (columns[i].kind == INTEGER ? "integer" : "number");
    row = layer.addRow();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Column& column = columns[i];
        if (column.kind <= Y)
            xy[column.kind] = numbers[i];
        else if (column.kind == TEXT)
            layer.setText(row, column.field, fields[i]);
        else
            layer.setNumber(row, column.field, numbers[i]);
    }
    return std::string();
}

long readFile(TERVAMemoryMap& map, const TERVASpoTType<TERVAMemoryLayer>& layer,
              const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<Column> columns;
    if (!std::getline(in, line)) return fail(path + ": cannot be read");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    long status = readHeader(line, *layer, columns);
    if (status != 0) return fail(path + ": " + detail);
    for (unsigned long number = 2; status == 0 && std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        unsigned int row = 0;
        double xy[2] = {0, 0};
        const std::string why = readRow(line, columns, *layer, row, xy);
        if (!why.empty()) {
            const std::string text = path + ": line " + std::to_string(number) + ": " + why;
            map.getWarnings().add(layer->getLayerName().c_str(), TERVAMapWarnings::OTHER,
                                  kUnreadable, (text + "; left out").c_str());
            continue;
        }
        TERVASpoTType<TERVAMemoryFeature> point(new TERVAMemoryFeature(
            map, map.nextId(), layer,
            TERVAType<TERVAGeometry>(new TERVAPointGeometry(xy[0], xy[1])), row));
        status = map.addMember(*layer, *point);
    }
    return status;
}

long readLayer(TERVAMemoryMap& map, const TERVASpatialAgentFileRecord& record, unsigned int i) {
    const char* name = record.getTag("layername");
    const std::vector<std::string> files = TERVARecordPaths::filesOf(record);
    if (name == nullptr || files.empty()) return fail("a record names no layer or no file");
    map.adoptCoordSystem(name, record.getTag("crs"));
    TERVASpoTType<TERVAMemoryLayer> layer(
        new TERVAMemoryLayer(map, TERVATextualAttributes(name, nullptr, nullptr, i), map.nextId(),
                             files[0].c_str(), name));
    TERVALayerLook::Problem problem;
    long status = map.add(*layer);
    if (status == 0) status = TERVALayerLook::showVectorLayer(map, *layer, record, &problem);
    if (!problem.tag.empty()) detail = name + (": " + problem.text());
    for (std::size_t f = 0; status == 0 && f < files.size(); ++f)
        status = readFile(map, layer, files[f]);
    return status == 0 ? map.publishLayer(*layer) : status;
}

TERVASpoTType<TERVAMap> createCsvMap(const TERVASession& session, TERVASpOCol& objects,
                                     const TERVASpatialAgentFileInterface& agentFile,
                                     long& status) {
    detail.clear();
    return TERVAMemoryMap::build(session, objects, agentFile, &readLayer, status);
}

}  // namespace

extern "C" {

long terva_plugin_register(void) {
    static std::once_flag once;
    std::call_once(once, [] { TERVASpatialAgent::addDataTypePlugIn("csv", &createCsvMap); });
    return 0;
}

const char* terva_plugin_status_detail(void) { return detail.empty() ? nullptr : detail.c_str(); }

}  // extern "C"
