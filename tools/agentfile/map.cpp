// agentfile map FILE [--plugin PATH]... [--json]: builds the map of an agent
// file through its format's plug-in and prints its layers.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonWriter.h"
#include "LiveMap.h"
#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// Builds a map from an agent file through the plug-ins and prints its name, coordinate system,
// cover and layers, as text or as JSON. addMapCommand only declares the options and hands back a
// callback; the parser fills the shared MapOptions, and runMap reads them later. There buildMap
// fills a LiveMap, describeLayers turns it into LayerInfo records, and one of the two printers
// writes them. The order matters, because each step reads what the one before filled in, and a
// failure in either of the first two ends the run before a printer starts.
struct MapOptions {
    std::string path;
    std::vector<std::string> plugIns;
    bool json = false;
    bool quiet = false;
    bool strict = false;
};

// Gives "NAME TYPE(SIZE)" and leaves out what is not set: name "pop", type "INT" and size 4 give
// "pop INT(4)", while size 0 and an empty type give just "pop". The text is not escaped here;
// printText escapes the joined list.
std::string attributeText(const TERVAMetaAttribute& attribute) {
    std::string text = attribute.getName().c_str();
    const std::string type = attribute.getTypeName().c_str();
    if (!type.empty()) text += " " + type;
    if (attribute.getSize() != 0) text += "(" + std::to_string(attribute.getSize()) + ")";
    return text;
}

// An upper limit at or above NO_MAX_SCALE is shown as -1 rather than as the huge number itself, so
// a layer with only a lower limit of 500 reads "(500,-1)". printJson applies the same rule and has
// to change along with this one.
std::string scalesText(const LayerInfo& layer) {
    if (!layer.hasScales) return "-";
    const std::string max =
        layer.maxScale >= TERVASpatialObject::NO_MAX_SCALE ? "-1" : numberText(layer.maxScale);
    return "(" + numberText(layer.minScale) + "," + max + ")";
}

// "N" exact, "~N" what the layer's sources count, "-" not known.
std::string membersText(const LayerInfo& layer) {
    // An unknown count must not look like an empty layer, which prints as "0" or "~0".
    if (!layer.membersKnown) return "-";
    return (layer.membersExact ? "" : "~") + std::to_string(layer.members);
}

void printText(const LiveMap& live, const std::vector<LayerInfo>& layers) {
    const TERVAMap& map = *live.map;
    // An empty name means that the map names no coordinate system. The text says "unknown" then,
    // while the JSON output keeps the empty string.
    const char* coordSystem = map.getCoordSystem().getName();
    std::printf("map: %s\ncoordinate system: %s\ncover: %s\n\n", printable(map.getName()).c_str(),
                *coordSystem != '\0' ? printable(coordSystem).c_str() : "unknown",
                coverText(map.getCover() != nullptr ? *map.getCover() : TERVACover()).c_str());
    // Stops before the table, so that a map without layers does not print a lone header row.
    if (layers.empty()) {
        std::printf("no layers\n");
        return;
    }
    std::vector<std::vector<std::string>> rows;
    // Every row pushed below must give its six cells in this order.
    rows.push_back({"LAYER", "KIND", "MEMBERS", "SCALES", "COVER", "ATTRIBUTES"});
    for (const LayerInfo& layer : layers) {
        std::string attributes;
        for (const TERVAMetaAttribute& attribute : layer.attributes)
            attributes += (attributes.empty() ? "" : ", ") + attributeText(attribute);
        // The first cell is the predicate, not the bare name, because that is the form the query
        // command takes for --layer. The JSON output gives name and number as separate fields
        // instead.
        rows.push_back({printable(layer.predicate), printable(layer.kind), membersText(layer),
                        scalesText(layer), coverText(layer.cover),
                        attributes.empty() ? "-" : printable(attributes)});
    }
    printTable(rows);
}

// A null cover becomes JSON null, so a reader can tell "no cover" from a rectangle at the origin;
// otherwise the result is the array [minX, minY, maxX, maxY].
nlohmann::ordered_json coverJson(const TERVACover& cover) {
    if (cover.isNull()) return nullptr;
    return {cover.getMinX(), cover.getMinY(), cover.getMaxX(), cover.getMaxY()};
}

void printJson(const std::string& path, const LiveMap& live, const std::vector<LayerInfo>& layers) {
    const TERVAMap& map = *live.map;
    nlohmann::ordered_json layersJson = nlohmann::ordered_json::array();
    for (const LayerInfo& layer : layers) {
        // Made an array explicitly: a default JSON value is null, and a layer without attributes
        // would then show null instead of [].
        nlohmann::ordered_json attributes = nlohmann::ordered_json::array();
        for (const TERVAMetaAttribute& attribute : layer.attributes)
            attributes.push_back({{"name", attribute.getName().c_str()},
                                  {"type", attribute.getTypeName().c_str()},
                                  {"size", attribute.getSize()}});
        // No upper limit is -1, as in the text and in the agent file.
        nlohmann::ordered_json scales = nullptr;
        // Without scales the field stays null. With them it is a pair such as [500, -1].
        if (layer.hasScales) {
            scales = {layer.minScale, layer.maxScale};
            if (layer.maxScale >= TERVASpatialObject::NO_MAX_SCALE) scales[1] = -1;
        }
        // members_exact is combined with membersKnown, so a null count is never marked as exact.
        // The number of invalid geometries appears only here, not in the text table.
        layersJson.push_back({{"name", layer.name},
                              {"number", layer.number},
                              {"kind", layer.kind},
                              {"members", layer.membersKnown ? nlohmann::ordered_json(layer.members)
                                                             : nlohmann::ordered_json(nullptr)},
                              {"members_exact", layer.membersKnown && layer.membersExact},
                              {"display_scales", scales},
                              {"cover", coverJson(layer.cover)},
                              {"attributes", attributes},
                              {"invalid_geometries", layer.invalidGeometries}});
    }
    // An ordered_json object keeps its keys in the order of insertion, so the order written here
    // is the order in the output.
    const nlohmann::ordered_json document = {
        {"file", path},
        {"format", live.agent->getFormat()},
        {"name", map.getName()},
        {"coordinate_system", map.getCoordSystem().getName()},
        {"cover", coverJson(map.getCover() != nullptr ? *map.getCover() : TERVACover())},
        {"layers", layersJson},
    };
    printJsonDocument(document);
}

int runMap(const MapOptions& options) {
    LiveMap live;
    // Both flags reach buildMap only through the LiveMap, so they have to be set before the call.
    live.quiet = options.quiet;
    live.strict = options.strict;
    if (!buildMap(options.path, options.plugIns, live)) return kExitFileFailed;
    std::vector<LayerInfo> layers;
    if (!describeLayers(options.path, live, layers)) return kExitFileFailed;
    if (options.json)
        printJson(options.path, live, layers);
    else
        printText(live, layers);
    return kExitOk;
}

}  // namespace

Command addMapCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("map", "Build the map of an agent file and list its layers");
    sub->footer(
        "Loads the plug-ins (--plugin first, then those of TERVA_PLUGIN_PATH and of the\n"
        "installed plug-in directory), builds the map through the plug-in of the file's\n"
        "format and prints its name, coordinate system and cover, then one row per layer:\n"
        "its name (as a query names it), kind (vector or raster), number of members\n"
        "(\"~N\": the features its source counts, for a layer that stays there; \"-\":\n"
        "not known without reading the source),\n"
        "display scales, cover (minX,minY,maxX,maxY) and attribute descriptions.\n"
        "A failure prints \"FILE: CODE: text (detail)\" on standard error; the map's\n"
        "warnings (invalid geometries kept, a layer without a coordinate system, a layer\n"
        "left out) print as \"FILE: warning: CODE: layer \"NAME\": text\" there, unless -q.\n"
        "A layer whose data cannot be opened is left out of the map; with --strict it\n"
        "fails the map instead.\n\n" +
        exitCodeHelp());
    // The parser keeps references to these fields and writes to them after this function has
    // returned. The callback holds a copy of the shared pointer, which keeps the options alive for
    // as long as the Command exists.
    auto options = std::make_shared<MapOptions>();
    sub->add_option("FILE", options->path, "agent file to build the map of")->required();
    addPlugInOption(*sub, options->plugIns);
    addQuietOption(*sub, options->quiet);
    sub->add_flag("--json", options->json, "print the same as one JSON object");
    sub->add_flag("--strict", options->strict,
                  "fail when a layer's data cannot be opened, instead of leaving it out");
    return {sub, [options] { return runMap(*options); }};
}

}  // namespace agentfile_tool
