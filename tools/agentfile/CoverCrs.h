#pragma once

// A query window given in another coordinate reference system than the
// map's ("agentfile query --cover-crs"), brought into the map's with PROJ.

#include <string>

#include "TERVACover.h"

namespace agentfile_tool {

// The smallest rectangle in the CRS `to` that holds the rectangle `cover`
// of the CRS `from`: each edge is densified (21 points per edge) before it
// is transformed, so the result holds the whole window even where the
// transformation bends its edges. Both CRSs are anything PROJ reads
// ("EPSG:4326", a PROJ string, WKT); x is the easting or longitude in both.
// PROJ's network access stays off. Returns false with `why` set when a CRS
// is unknown, PROJ finds no transformation, the window leaves the area
// where it is defined, or the tool was built without PROJ.
bool transformCover(const std::string& from, const std::string& to,
                    const TERVAPP_3_12_0::TERVACover& cover, TERVAPP_3_12_0::TERVACover& out,
                    std::string& why);

}  // namespace agentfile_tool
