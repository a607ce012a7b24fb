#pragma once

// OGR geometries as the GDAL plug-in's maps hold them: one host geometry
// per part, valid as GEOS sees it. Layers held in memory and layers that
// query their source convert features the same way, so both give the same
// members (the same parts in the same order) for a feature.

#include <string>
#include <vector>

#include <ogr_geometry.h>

#include "TERVAGeometry.h"
#include "TERVAType.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVAGeometry;
using TERVAPP_3_12_0::TERVAType;

// Turns OGR geometries into host geometries, one per part. Keeps its
// coordinate buffers between calls; one instance per thread.
class GeometryConverter {
public:
    // Appends the parts of `geometry` to `parts` (nothing for an empty
    // geometry). Returns 0, or Status::BAD_GEOMETRY with `why` set (some
    // parts may have been appended).
    long convert(const OGRGeometry& geometry, std::vector<TERVAType<TERVAGeometry>>& parts,
                 std::string& why);

private:
    void fill(const OGRSimpleCurve& line);
    long convertPolygon(const OGRPolygon& polygon, std::vector<TERVAType<TERVAGeometry>>& parts,
                        std::string& why);

    std::vector<double> xy_;
    unsigned int count_ = 0;
    // The holes of the polygon being converted.
    std::vector<std::vector<double>> holeXy_;
    std::vector<const double*> holeRings_;
    std::vector<unsigned int> holeCounts_;
};

// What became of a feature's geometry.
enum class PartsOutcome {
    CONVERTED,  // valid as it is
    REPAIRED,   // not valid; `parts` hold GEOS's repair (MakeValid)
    LEFT_OUT,   // not valid and not repairable: `parts` is empty
};

// The parts of `geometry` (in the map's CRS) that a map holds: converted
// when valid, else GEOS's repair of it (OGRGeometry::MakeValid) when that
// gives parts that are valid themselves. `parts` is emptied first; it stays
// empty for an empty geometry. `why` tells what was not valid.
PartsOutcome featureParts(GeometryConverter& converter, const OGRGeometry& geometry,
                          std::vector<TERVAType<TERVAGeometry>>& parts, std::string& why);

}  // namespace terva_gdal
