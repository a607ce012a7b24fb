/*
 * Builds a map from the agent at a path, reports its failures and warnings, and describes its
 * layers. buildMap comes first: it fills the LiveMap with the agent and the map, and hands its
 * object collection to createMap; describeLayers and reportMapWarnings then read from that same
 * LiveMap. Status codes are 0 for success, and the inner helpers pass the first other code up to
 * describeLayers, which reports it once. The text functions at the end turn covers and their
 * numbers into short text that keeps the values.
 */
#include "LiveMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "PlugIns.h"
#include "ProgressLine.h"
#include "TERVAImage.h"
#include "TERVALayer.h"
#include "TERVALayerMap.h"
#include "TERVALayerQuery.h"
#include "TERVAMemberCount.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialExtent.h"
#include "TERVASpatialQueryResult.h"
#include "Tool.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// A null cover is the neutral value, so a running union can start from one. (0,0,2,2) and
// (1,-1,3,1) give (0,-1,3,2).
TERVACover unite(const TERVACover& a, const TERVACover& b) {
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    return TERVACover(std::min(a.getMinX(), b.getMinX()), std::min(a.getMinY(), b.getMinY()),
                      std::max(a.getMaxX(), b.getMaxX()), std::max(a.getMaxY(), b.getMaxY()));
}

// The members of the layers in the extent `predicate`: the ids a layer
// query over the whole map finds through it.
long countMembers(TERVAMap& map, const std::string& predicate, unsigned long& members) {
    TERVALayerQuery query(map);
    long status = query.appendPredicate(predicate.c_str());
    if (status != 0) return status;
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, false, TERVAQuery::INDEXED, nullptr);
    if (status != 0) return status;
    // A null result, or one of another type, counts as zero members and not as a failure, since
    // the status has been checked by now.
    const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
    members = ids != nullptr ? ids->getIds().getCount() : 0;
    return 0;
}

}  // namespace

void addPlugInOption(CLI::App& command, std::vector<std::string>& plugIns) {
    // Each --plugin takes exactly one value, so a positional argument after it is not swallowed:
    // "--plugin a --plugin b map" gives two plug-ins and leaves "map". take_all keeps the repeated
    // values.
    command
        .add_option("--plugin", plugIns,
                    "a data-type plug-in to load first (repeatable); then those of "
                    "TERVA_PLUGIN_PATH and of the installed plug-in directory")
        ->type_name("PATH")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
}

void addQuietOption(CLI::App& command, bool& quiet) {
    command.add_flag("-q,--quiet", quiet, "do not print the map's warnings");
}

// Only a TERVALayerMap is asked for warnings here; another kind of map passes without a message.
void reportMapWarnings(const std::string& path, const LiveMap& live) {
    const auto* map = dynamic_cast<const TERVALayerMap*>(live.map.ptr());
    if (map == nullptr) return;
    for (const TERVAMapWarnings::Warning& warning : map->getWarnings().getAll()) {
        // Code 12, layer roads and text "skipped" give: 12: layer "roads": skipped. A zero code or
        // an empty layer name drops its part.
        std::string text;
        if (warning.code != 0) text += std::to_string(warning.code) + ": ";
        if (!warning.layerName.empty()) text += "layer \"" + warning.layerName + "\": ";
        reportWarning(path, text + warning.text);
    }
}

void reportFailure(const std::string& path, long status) {
    reportFailure(path, status, TERVAPlugInLoader::statusDetail(status));
}

// For callers with a detail of their own, as buildMap has for a layer left out; the shorter
// overload takes the detail from the plug-in loader. An empty detail leaves out the brackets.
void reportFailure(const std::string& path, long status, const std::string& plugInDetail) {
    // A plug-in's texts are outside text too.
    const std::string shown = printable(path);
    const std::string text = printable(TERVAPlugInLoader::statusText(status));
    const std::string detail = printable(plugInDetail);
    if (detail.empty())
        std::fprintf(stderr, "%s: %ld: %s\n", shown.c_str(), status, text.c_str());
    else
        std::fprintf(stderr, "%s: %ld: %s (%s)\n", shown.c_str(), status, text.c_str(),
                     detail.c_str());
}

// The strict, quiet and progress settings of `live` are read here, so set them before the call.
// Plug-ins are loaded before the agent is read and its map created. After false, `live` may still
// hold an agent or even a map, so go by the return value.
bool buildMap(const std::string& path, const std::vector<std::string>& plugIns, LiveMap& live) {
    if (!loadPlugIns(plugIns)) return false;
    live.agent = std::make_unique<TERVASpatialAgent>(path.c_str());
    if (live.agent->getStatus() != 0) {
        reportLoadFailure(path, live.agent->getFileInterface().getFailedLine(),
                          live.agent->getStatus());
        return false;
    }
    long status = 0;
    {
        // The block ends the progress line's life before any of the messages below are printed.
        std::unique_ptr<ProgressLine> progress;
        if (live.progress) progress = std::make_unique<ProgressLine>(path);
        live.map = live.agent->createMap(TERVASession(), live.objects, status);
    }
    if (status != 0 || live.map == nullptr) {
        // A null map with status 0 is a failure too, but has no code to look up, so the message
        // names the format instead.
        if (status == 0) {
            std::fprintf(stderr, "%s: the plug-in of format %s built no map\n",
                         printable(path).c_str(), printable(live.agent->getFormat()).c_str());
        } else {
            reportFailure(path, status);
        }
        return false;
    }
    if (live.strict) {
        if (const auto* map = dynamic_cast<const TERVALayerMap*>(live.map.ptr())) {
            for (const TERVAMapWarnings::Warning& warning : map->getWarnings().getAll()) {
                // Other kinds of warning do not fail a strict build. The first layer left out ends
                // it, before the ordinary warnings are printed.
                if (warning.kind != TERVAMapWarnings::LAYER_LEFT_OUT) continue;
                reportFailure(path, warning.code,
                              "layer \"" + warning.layerName + "\": " + warning.text);
                return false;
            }
        }
    }
    if (!live.quiet) reportMapWarnings(path, live);
    return true;
}

namespace {

// What a raster layer shows: its images, which carry no ids.
struct Images {
    unsigned long members = 0;
    TERVACover cover;
};

// The images of `objects` by the name of their layer, gathered in one pass.
std::unordered_map<std::string, Images> imagesByLayer(const TERVASpOCol& objects) {
    std::unordered_map<std::string, Images> images;
    for (const TERVASpoType& object : objects) {
        const auto* image = dynamic_cast<const TERVAImage*>(object.ptr());
        const char* owner = image != nullptr ? image->getTextualAttributes().getName() : nullptr;
        // An object that is no image, or an image without a name, belongs to no layer here; a null
        // name could not become a key either.
        if (owner == nullptr) continue;
        Images& owned = images[owner];
        ++owned.members;
        // An image without a cover still counts as a member but adds nothing to the union.
        if (image->getCover() != nullptr) owned.cover = unite(owned.cover, *image->getCover());
    }
    return images;
}

// The kind, cover and members of a layer of ids: "vector" when one of the
// objects its extent finds in the map's cover is a TERVALayer; the cover
// the union of theirs.
long describeIdLayer(TERVAMap& map, const std::string& kind, LayerInfo& layer) {
    // The kind from the extent stands unless a TERVALayer turns up below.
    layer.kind = kind;
    long status = 0;
    const TERVASpatialExtent* extent =
        map.getExtentManager().getExtent(0, layer.name.c_str(), layer.number);
    const TERVACover* mapCover = map.getCover();
    // Without an extent or a map cover there are no objects to look at, so the cover stays
    // untouched and the members come from the query at the end.
    if (extent != nullptr && mapCover != nullptr) {
        const TERVAType<TERVAOIdCol> ids(extent->query(*mapCover, status));
        if (status != 0) return status;
        const TERVAOIdCol none;
        // `counted` means some layer offers TERVAMemberCount, even if it cannot tell its number;
        // `uncounted` means some layer does not. Only the first without the second spares the
        // query.
        bool counted = false, uncounted = false;
        unsigned long members = 0;
        for (const TERVAObjectId& id : ids != nullptr ? *ids : none) {
            const TERVASpoType object = map.getObject(id, status);
            if (status != 0) return status;
            if (object == nullptr) continue;
            if (dynamic_cast<const TERVALayer*>(object.ptr()) != nullptr) {
                layer.kind = "vector";
                const auto* known = dynamic_cast<const TERVAMemberCount*>(object.ptr());
                unsigned long count = 0;
                bool exact = true;
                if (known == nullptr) {
                    uncounted = true;
                } else if (!known->knownMemberCount(count, exact)) {
                    counted = true;
                    layer.membersKnown = false;
                } else {
                    counted = true;
                    members += count;
                    // One inexact count makes the whole sum inexact: 40 exact and 2 inexact
                    // members add up to 42 with membersExact false.
                    layer.membersExact = layer.membersExact && exact;
                }
            }
            // Each object found widens the cover, not just those that are a TERVALayer.
            if (object->getCover() != nullptr)
                layer.cover = unite(layer.cover, *object->getCover());
        }
        // Layers that all know their count are not queried: a query over
        // the whole map reads every member of a layer in its source.
        if (counted && !uncounted) {
            // If one layer cannot tell its count, the sum of the others would be only a part, so 0
            // is stored beside membersKnown false.
            layer.members = layer.membersKnown ? members : 0;
            return 0;
        }
        // The loop may have cleared these flags for a sum that is now dropped; the query counts
        // the ids themselves.
        layer.membersKnown = layer.membersExact = true;
    }
    return countMembers(map, layer.predicate, layer.members);
}

// One layer of the map's extents, from its name, number and kind.
long describeLayer(TERVAMap& map, const char* name, unsigned int number, const std::string& kind,
                   const std::unordered_map<std::string, Images>& images, LayerInfo& layer) {
    layer.name = name;
    layer.number = number;
    // "roads" with number 0 stays "roads", and with number 2 becomes "roads#2". A name that holds
    // a '#' gets its number even when that is 0: "a#1" becomes "a#1#0", so the last '#' is the one
    // before the number.
    layer.predicate = layer.name + (number != 0 || layer.name.find('#') != std::string::npos
                                        ? "#" + std::to_string(number)
                                        : "");
    layer.hasScales = map.getDisplayScales(name, layer.minScale, layer.maxScale);
    const long status = map.getAttribInfo(TERVAUString(name), layer.attributes);
    if (status != 0) return status;
    // Warnings are counted by name alone, so layers that share a name and differ in number show
    // the same count.
    if (const auto* layerMap = dynamic_cast<const TERVALayerMap*>(&map))
        layer.invalidGeometries =
            layerMap->getWarnings().countOf(name, TERVAMapWarnings::INVALID_GEOMETRY);

    // Images carry no ids for a query to find, so their figures come from the totals gathered
    // beforehand, again by name alone. A layer without images keeps the members and cover it came
    // with.
    if (kind != "TERVAImage") return describeIdLayer(map, kind, layer);
    layer.kind = "raster";
    const auto owned = images.find(layer.name);
    if (owned != images.end()) {
        layer.members = owned->second.members;
        layer.cover = owned->second.cover;
    }
    return 0;
}

}  // namespace

// Needs a map that buildMap has built, as the pointer is used unchecked. Layers are appended to
// `layers`; after a failure those described before it remain there.
bool describeLayers(const std::string& path, LiveMap& live, std::vector<LayerInfo>& layers) {
    TERVAMap& map = *live.map;
    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    long status = map.getAllExtentInfo(names, numbers, kinds, states);
    // Gathered once before the loop, so that the objects are not walked again for each raster
    // layer.
    const auto images = imagesByLayer(live.objects);
    for (unsigned int i = 0; status == 0 && i < names.getCount(); ++i) {
        LayerInfo layer;
        status = describeLayer(map, names[i], numbers[i], kinds[i], images, layer);
        if (status == 0) layers.push_back(std::move(layer));
    }
    if (status != 0) reportFailure(path, status);
    return status == 0;
}

std::string numberText(double value) {
    char text[64];
    // Whole numbers as they are written in a cover ("1000", not "1e+03").
    if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 &&
        value < 1e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        return text;
    }
    // Takes the fewest digits that read back as the same double: 2.25 is tried as "2" and "2.2"
    // before "2.25" matches. Seventeen digits are enough for any finite double, so the last try
    // needs no fallback.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string coverText(const TERVACover& cover) {
    // The order is minX, minY, maxX, maxY, as in "0,-1,3,2.5"; a null cover has no edges to print
    // and becomes a dash.
    if (cover.isNull()) return "-";
    return numberText(cover.getMinX()) + "," + numberText(cover.getMinY()) + "," +
           numberText(cover.getMaxX()) + "," + numberText(cover.getMaxY());
}

}  // namespace agentfile_tool
