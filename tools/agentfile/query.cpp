// agentfile query FILE --cover MINX,MINY,MAXX,MAXY [--layer NAME]...
//                 [--attribute NAME]... [--plugin PATH]... [--json]:
// runs a layer query over the map of an agent file and prints what it finds.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CoverCrs.h"
#include "JsonWriter.h"
#include "LiveMap.h"
#include "TERVADataItem.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerQuery.h"
#include "TERVASpatialQueryResult.h"
#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// Searches a rectangle of an agent file's map for objects and prints their ids, layers and chosen
// attribute values. runQuery parses the cover, builds the map, moves the cover into the map's
// coordinate system, appends the layers to a query, executes it and collects the objects, and only
// then prints. A list of flags with one entry per --attribute runs through the later steps: layers
// that describe an attribute set its flag first, objects that hold it set it next, and a flag
// still unset fails the command. Attribute values are matched to their names by position, so the
// order of the options must not change on the way.
struct QueryOptions {
    std::string path;
    std::string cover;
    std::string coverCrs;  // empty: the map's
    std::vector<std::string> layers;
    std::vector<std::string> attributes;
    std::vector<std::string> plugIns;
    bool json = false;
    bool quiet = false;
};

// "MINX,MINY,MAXX,MAXY": four numbers, minimum not above maximum.
bool parseCover(const std::string& text, TERVACover& cover) {
    // Each number has to end exactly at a comma, and the fourth at the end of the text, so
    // "0,0,10" and "0,0,10,5,7" both fail. strtod skips white space before a number, hence "0, 0,
    // 10, 5" passes, but a space before a comma does not.
    double values[4];
    const char* at = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        values[i] = std::strtod(at, &end);
        if (end == at || (i < 3 && *end != ',') || (i == 3 && *end != '\0')) return false;
        // Steps over the comma. After the fourth number this points past the terminating null,
        // which does no harm because the loop ends without reading it.
        at = end + 1;
    }
    // Written as a negated "in order" test so that NaN, which strtod accepts and which compares
    // false with everything, is refused as well. Equal bounds pass: "5,5,5,5" asks for a single
    // point.
    if (!(values[0] <= values[2] && values[1] <= values[3])) return false;
    cover = TERVACover(values[0], values[1], values[2], values[3]);
    return !cover.isNull();
}

// One object found.
struct Found {
    unsigned long long id;
    std::string layer;
    // One entry for each --attribute, in the order of the command line.
    std::vector<nlohmann::ordered_json> values;  // null, a number or a text
};

// The value of attribute `name` of `object`; `held` is set when the object
// holds an attribute of that name (even without a value).
nlohmann::ordered_json attributeValue(const TERVASpatialObject& object, const std::string& name,
                                      bool& held) {
    bool found = false;
    long status = 0;
    const TERVAType<TERVADataItem> value = object.getAttribute(name.c_str(), found, status);
    // Set before the value is looked at, so an attribute that is present without a value still
    // counts as held. It is only ever raised, never cleared.
    held = held || found;
    // A failed read, a missing attribute and one without a value all give null here; only `held`
    // tells whether the name was found.
    if (!found || status != 0 || value == nullptr) return nullptr;
    if (const auto* number = dynamic_cast<const TERVANumberItem*>(value.ptr()))
        return number->getValue();
    if (const auto* text = dynamic_cast<const TERVATextItem*>(value.ptr()))
        return text->getText().c_str();
    // The attribute has a value that is neither a number nor a text, so a mark stands in for it.
    // It is a text, which keeps the result within the three kinds that valueText handles.
    return "?";
}

// Relies on attributeValue giving only null, numbers and texts; for another JSON kind the last
// line would throw. In the table a null and the text "-" look alike, while the JSON output keeps
// them apart.
std::string valueText(const nlohmann::ordered_json& value) {
    if (value.is_null()) return "-";
    if (value.is_number()) return numberText(value.get<double>());
    return value.get<std::string>();
}

// A query can return a feature of a layer or a layer as a whole, and each has its own way to name
// the layer. An object of neither type is shown under its class name.
std::string layerOf(const TERVASpatialObject& object) {
    if (const auto* feature = dynamic_cast<const TERVALayerFeature*>(&object))
        return feature->getLayerName().c_str();
    if (const auto* layer = dynamic_cast<const TERVALayer*>(&object))
        return layer->getLayerName().c_str();
    return object.getClassName();
}

void printText(const QueryOptions& options, const TERVACover& cover,
               const std::vector<Found>& found) {
    // The header is the first row, followed by two fixed columns and one column per --attribute in
    // every row, so each Found must carry as many values as there are attributes.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"ID", "LAYER"};
    for (const std::string& name : options.attributes) header.push_back(printable(name));
    rows.push_back(header);
    for (const Found& f : found) {
        std::vector<std::string> row = {std::to_string(f.id), printable(f.layer)};
        for (const auto& value : f.values) row.push_back(printable(valueText(value)));
        rows.push_back(row);
    }
    // Tests `found`, not `rows`, since `rows` always holds the header. With nothing found only the
    // closing line is printed, "0 objects in ...".
    if (!found.empty()) printTable(rows);
    // This is the cover that was searched, in the map's coordinate system, which differs from the
    // one typed when --cover-crs was given.
    std::printf("%zu %s in %s\n", found.size(), found.size() == 1 ? "object" : "objects",
                coverText(cover).c_str());
}

void printJson(const QueryOptions& options, const TERVACover& cover,
               const std::vector<std::string>& predicates, const std::vector<Found>& found) {
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    for (const Found& f : found) {
        nlohmann::ordered_json entry = {{"id", f.id}, {"layer", f.layer}};
        // Without --attribute the key is left out altogether rather than written as an empty
        // object.
        if (!options.attributes.empty()) {
            nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
            // Values are stored under the attribute's name, so a name given twice appears once in
            // the object, although the text table shows two columns for it.
            for (size_t i = 0; i < f.values.size(); ++i)
                attributes[options.attributes[i]] = f.values[i];
            entry["attributes"] = attributes;
        }
        objects.push_back(entry);
    }
    // "layers" holds the predicates searched, which is the full list of the map's layers when no
    // --layer was given.
    const nlohmann::ordered_json document = {
        {"file", options.path},
        {"cover", {cover.getMinX(), cover.getMinY(), cover.getMaxX(), cover.getMaxY()}},
        {"layers", predicates},
        {"count", found.size()},
        {"objects", objects},
    };
    printJsonDocument(document);
}

// The cover of --cover-crs in the map's coordinate system; false (said on
// standard error) when the map names none or the transformation fails.
bool coverInMapCrs(const QueryOptions& options, const TERVAMap& map, TERVACover& cover) {
    // Without --cover-crs the numbers are already in the map's coordinate system and stay as they
    // are.
    if (options.coverCrs.empty()) return true;
    const std::string mapCrs = map.getCoordSystem().getName();
    if (mapCrs.empty()) {
        std::fprintf(stderr,
                     "%s: --cover-crs needs a map with a coordinate system, and this map "
                     "names none\n",
                     printable(options.path).c_str());
        return false;
    }
    std::string why;
    // The names are compared as text. Equal names skip the transformation; another spelling of the
    // same system still goes through it. The cover is both the input and the place for the result.
    if (options.coverCrs != mapCrs &&
        !transformCover(options.coverCrs, mapCrs, cover, cover, why)) {
        std::fprintf(stderr, "%s: --cover-crs %s: %s\n", printable(options.path).c_str(),
                     printable(options.coverCrs).c_str(), printable(why).c_str());
        return false;
    }
    return true;
}

// Appends each predicate to `query`; kExitOk, or the exit code of a
// predicate that is no layer name or names no layer of the map.
int appendPredicates(const QueryOptions& options, TERVAMap& map,
                     const std::vector<LayerInfo>& layers,
                     const std::vector<std::string>& predicates, TERVALayerQuery& query) {
    // Stops at the first predicate that fails. The query then holds only the ones before it, so
    // the caller must not execute it.
    for (const std::string& predicate : predicates) {
        TERVAUString name;
        unsigned int number = 0;
        // A malformed name is a mistake in the command line and gives the usage code; a
        // well-formed name that this map lacks, tested next, gives the file-failed code.
        if (TERVASpatialQuery::parsePredicate(predicate.c_str(), name, number) != 0) {
            std::fprintf(stderr,
                         "agentfile query: --layer \"%s\" is no layer name (NAME or "
                         "NAME#NUMBER)\n",
                         printable(predicate).c_str());
            return kExitUsage;
        }
        // Looks the layer up before appending it, so that a misspelt name is reported with the
        // map's own layer names instead of ending in an empty answer.
        if (map.getExtentManager().getExtent(0, name.c_str(), number) == nullptr) {
            std::string known;
            for (const LayerInfo& layer : layers)
                known += (known.empty() ? "" : ", ") + layer.predicate;
            std::fprintf(stderr, "%s: the map has no layer \"%s\" (its layers: %s)\n",
                         printable(options.path).c_str(), printable(predicate).c_str(),
                         known.empty() ? "none" : printable(known).c_str());
            return kExitFileFailed;
        }
        query.appendPredicate(predicate.c_str());
    }
    return kExitOk;
}

// For each --attribute, whether a queried layer describes it.
std::vector<bool> describedAttributes(const QueryOptions& options,
                                      const std::vector<LayerInfo>& layers,
                                      const std::vector<std::string>& predicates) {
    // Starts with every attribute unknown; known[i] belongs to options.attributes[i].
    std::vector<bool> known(options.attributes.size(), false);
    for (const LayerInfo& layer : layers) {
        // Tests options.layers, not `predicates`, because the latter is filled with all layers
        // when none was named. With --layer given, only layers whose predicate matches one of the
        // given texts exactly are considered.
        if (!options.layers.empty() &&
            std::find(predicates.begin(), predicates.end(), layer.predicate) == predicates.end())
            continue;
        for (const TERVAMetaAttribute& attribute : layer.attributes)
            for (size_t i = 0; i < options.attributes.size(); ++i)
                if (options.attributes[i] == attribute.getName().c_str()) known[i] = true;
    }
    return known;
}

// The objects of `result` with their --attribute values, sorted by id;
// `known[i]` is set for an attribute that an object holds.
long collectFound(const QueryOptions& options, TERVAMap& map, const TERVAQueryResult* result,
                  std::vector<bool>& known, std::vector<Found>& found) {
    // The cast gives null both for a null result and for a result of another type; either way
    // there is nothing to collect, which is no failure.
    const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result);
    if (ids == nullptr) return 0;
    for (const TERVAObjectId& id : ids->getIds()) {
        long status = 0;
        const TERVASpoType object = map.getObject(id, status);
        // One object that cannot be fetched fails the whole query, so a partial list is not
        // printed as if it were complete.
        if (status != 0) return status;
        // The "?" stays as the layer name when the id was found but no object came back for it,
        // though without an error status.
        Found entry{id.getValue(), "?", {}};
        if (object != nullptr) {
            entry.layer = layerOf(*object);
            for (size_t i = 0; i < options.attributes.size(); ++i) {
                bool held = false;
                entry.values.push_back(attributeValue(*object, options.attributes[i], held));
                // Only raises the flag: what a layer already described stays known even if no
                // object holds the attribute.
                if (held) known[i] = true;
            }
        } else {
            // Fills in one null per attribute so that this row has as many cells as the others.
            entry.values.assign(options.attributes.size(), nullptr);
        }
        found.push_back(std::move(entry));
    }
    // Makes the output order depend on the ids alone, not on the order in which the query returned
    // them.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.id < b.id; });
    return 0;
}

// Says on standard error which --attribute no layer queried describes and
// no object found holds, naming the attributes the layers describe; false
// when there is one.
bool allAttributesKnown(const QueryOptions& options, const std::vector<LayerInfo>& layers,
                        const std::vector<bool>& known) {
    // Finds the first attribute still unknown, and its position gives the name for the message;
    // further ones are not reported in the same run. With no --attribute the list is empty and the
    // check passes.
    const auto unknown = std::find(known.begin(), known.end(), false);
    if (unknown == known.end()) return true;
    std::vector<std::string> names;
    std::string described;
    for (const LayerInfo& layer : layers)
        for (const TERVAMetaAttribute& attribute : layer.attributes) {
            const std::string name = attribute.getName().c_str();
            // Several layers may describe the same attribute, so each name is listed once, at its
            // first appearance.
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            described += (described.empty() ? "" : ", ") + name;
        }
    std::fprintf(stderr,
                 "%s: --attribute \"%s\": no layer queried describes it and no object found "
                 "holds it (attributes described: %s)\n",
                 printable(options.path).c_str(),
                 printable(options.attributes[unknown - known.begin()]).c_str(),
                 described.empty() ? "none" : printable(described).c_str());
    return false;
}

int runQuery(const QueryOptions& options) {
    TERVACover cover;
    // Checked before the map is built, so a mistyped cover is reported at once and as a usage
    // error.
    if (!parseCover(options.cover, cover)) {
        std::fprintf(stderr,
                     "agentfile query: --cover wants MINX,MINY,MAXX,MAXY (four numbers, each "
                     "minimum at most its maximum), not \"%s\"\n",
                     printable(options.cover).c_str());
        return kExitUsage;
    }
    LiveMap live;
    live.quiet = options.quiet;
    live.strict = true;  // a query never answers from a map with layers left out
    if (!buildMap(options.path, options.plugIns, live)) return kExitFileFailed;
    TERVAMap& map = *live.map;
    // Has to wait until the map exists, since only the map tells which coordinate system to
    // transform to.
    if (!coverInMapCrs(options, map, cover)) return kExitFileFailed;

    // The layers named, or every layer of the map.
    std::vector<LayerInfo> layers;
    if (!describeLayers(options.path, live, layers)) return kExitFileFailed;
    // A copy, so that options.layers still shows whether the user named layers;
    // describedAttributes depends on that.
    std::vector<std::string> predicates = options.layers;
    if (predicates.empty())
        for (const LayerInfo& layer : layers) predicates.push_back(layer.predicate);
    TERVALayerQuery query(map);
    const int appended = appendPredicates(options, map, layers, predicates, query);
    if (appended != kExitOk) return appended;

    long status = 0;
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, true, TERVAQuery::INDEXED, &cover);
    // An attribute is known when a queried layer describes it or an object
    // found holds it (a plug-in may answer more than it describes).
    std::vector<bool> known = describedAttributes(options, layers, predicates);
    std::vector<Found> found;
    // The result is read only after a successful search. Both steps share `status`, so one test
    // below reports a failure of either.
    if (status == 0) status = collectFound(options, map, result.ptr(), known, found);
    if (status != 0) {
        reportFailure(options.path, status);
        return kExitFileFailed;
    }
    // Comes after the search because an object found can make an attribute known, and before the
    // printing so that an unknown name yields an error and no table. If nothing is found, an
    // attribute that no queried layer describes is therefore an error.
    if (!allAttributesKnown(options, layers, known)) return kExitFileFailed;
    if (options.json)
        printJson(options, cover, predicates, found);
    else
        printText(options, cover, found);
    return kExitOk;
}

}  // namespace

Command addQueryCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("query", "Find the objects of an agent file's map within a cover");
    sub->footer(
        "Builds the map as \"agentfile map\" does and runs a layer query within the cover\n"
        "over the layers named by --layer (NAME or NAME#NUMBER, as \"map\" lists them), or\n"
        "over every layer. The cover is in the map's coordinate system unless --cover-crs\n"
        "names another; then the query searches the smallest rectangle of the map's CRS\n"
        "that holds the window (its edges densified before they are transformed). A layer\n"
        "of features is asked for its members, which are found when their geometry (not\n"
        "only their cover) meets the cover. Prints one row per object found, by id: the\n"
        "id, the layer and the values of the --attribute names (\"-\" when an object has\n"
        "none), then the count and the cover searched. An --attribute name that no layer\n"
        "queried describes and no object found holds is an error.\n\n" +
        exitCodeHelp());
    // Shared with the callback below, because the parser fills these fields and runQuery reads
    // them only after this function has returned.
    auto options = std::make_shared<QueryOptions>();
    sub->add_option("FILE", options->path, "agent file to build the map of")->required();
    sub->add_option("--cover", options->cover, "the rectangle to search")
        ->type_name("MINX,MINY,MAXX,MAXY")
        ->required();
    sub->add_option("--cover-crs", options->coverCrs,
                    "the coordinate reference system of --cover (EPSG:4326, a PROJ string, WKT); "
                    "default the map's")
        ->type_name("CRS");
    // Each --layer takes exactly one value, so in "--layer roads town.agent" the second word
    // remains the FILE argument. take_all then gathers the values of repeated options; --attribute
    // is set up the same way.
    sub->add_option("--layer", options->layers, "a layer to search (repeatable; default all)")
        ->type_name("NAME")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    sub->add_option("--attribute", options->attributes,
                    "an attribute to show for each object found (repeatable)")
        ->type_name("NAME")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    addPlugInOption(*sub, options->plugIns);
    addQuietOption(*sub, options->quiet);
    sub->add_flag("--json", options->json, "print the same as one JSON object");
    return {sub, [options] { return runQuery(*options); }};
}

}  // namespace agentfile_tool
