#pragma once

// The part that "agentfile map" and "agentfile query" share: plug-ins to
// load (--plugin, then the default plug-in directories), the map built from
// an agent file through its format's plug-in, and the layers of that map as
// the library's public interface shows them.
//
// The tool knows no plug-in: a layer is an extent of the map
// (TERVAMap::getAllExtentInfo). An extent of kind "TERVAImage" is an image
// layer whose members are the images that the plug-in handed out with that
// layer name; any other extent holds layers (TERVALayer), whose members are
// what a TERVALayerQuery over the whole map finds through the extent, or
// what its layers know of their count when each does (TERVAMemberCount).

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "TERVAArray.h"
#include "TERVACover.h"
#include "TERVADBAttributes.h"
#include "TERVAMap.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpoTType.h"

namespace agentfile_tool {

// Adds the repeatable "--plugin PATH" option to a subcommand.
void addPlugInOption(CLI::App& command, std::vector<std::string>& plugIns);

// Adds "-q,--quiet" to a subcommand: the map's warnings are not printed.
void addQuietOption(CLI::App& command, bool& quiet);

// A map built from an agent file, with the objects its plug-in handed out.
struct LiveMap {
    std::unique_ptr<TERVAPP_3_12_0::TERVASpatialAgent> agent;
    TERVAPP_3_12_0::TERVASpOCol objects;
    TERVAPP_3_12_0::TERVASpoTType<TERVAPP_3_12_0::TERVAMap> map;
    // Set before buildMap: the map's warnings are not printed.
    bool quiet = false;
    // Set before buildMap: a layer that the plug-in left out of the map
    // (a LAYER_LEFT_OUT warning) fails the build as its code.
    bool strict = false;
    // Cleared before buildMap: no progress line on a terminal (ProgressLine).
    bool progress = true;
};

// Loads the plug-ins named by `plugIns` (each must load), then those of
// the default directories (TERVA_PLUGIN_PATH, then the installed one: a
// failure there is a warning), then builds the map of `path`, showing its
// progress while standard error is a terminal (unless `live.progress` is
// cleared; see ProgressLine). Every failure is reported on standard error;
// returns false after one. The warnings of a map that builds go to standard
// error too, one line each (see reportMapWarnings), unless `live.quiet` is
// set. With `live.strict`, the first layer left out is reported as a
// failure instead, in the form of reportFailure with the layer named in the
// detail, and false is returned.
bool buildMap(const std::string& path, const std::vector<std::string>& plugIns, LiveMap& live);

// Prints each warning of the map (TERVALayerMap::getWarnings; a map of
// another class has none) on standard error as
// "PATH: warning: CODE: layer "NAME": text", without the code when it is 0
// and without the layer when the warning names none.
void reportMapWarnings(const std::string& path, const LiveMap& live);

// One layer of a map, as the tool shows it.
struct LayerInfo {
    std::string name;       // the extent's name
    unsigned int number;    // the extent's number
    std::string predicate;  // what selects it in a query: "name", or "name#N"
    std::string kind;       // "vector", "raster", or the extent's kind
    // The members a layer query over the whole map finds, or, for layers
    // that know their count without a read (TERVAMemberCount), the sum of
    // theirs: then `membersExact` is false when one of them counts
    // something else (a source's features), and `membersKnown` false when
    // one of them cannot tell (`members` is 0).
    unsigned long members = 0;
    bool membersKnown = true;
    bool membersExact = true;
    TERVAPP_3_12_0::TERVACover cover;  // null when it has none
    bool hasScales = false;
    double minScale = 0, maxScale = 0;
    TERVAPP_3_12_0::TERVAArray<TERVAPP_3_12_0::TERVAMetaAttribute> attributes;
    // The geometries of the layer that are not valid, as the map's warnings
    // count them.
    unsigned long invalidGeometries = 0;
};

// The layers of the map, in the order of its extents. Returns false (the
// failure reported on standard error for `path`) when the map fails to
// answer.
bool describeLayers(const std::string& path, LiveMap& live, std::vector<LayerInfo>& layers);

// Reports a failure of `path` as "PATH: CODE: text", with the plug-in's
// detail in brackets when it has one.
void reportFailure(const std::string& path, long status);
// The same with the detail given (shown as reportFailure shows a plug-in's).
void reportFailure(const std::string& path, long status, const std::string& plugInDetail);

// "minX,minY,maxX,maxY" with the shortest exact forms of the numbers;
// "-" for the null cover.
std::string coverText(const TERVAPP_3_12_0::TERVACover& cover);

// A number in its shortest form that reads back as the same double.
std::string numberText(double value);

}  // namespace agentfile_tool
