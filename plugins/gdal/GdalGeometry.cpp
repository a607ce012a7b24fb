/*
 * Turns an OGR geometry into a flat list of host geometries, one for each simple point, line or
 * polygon in it. The conversion calls itself for curves, collections and surfaces until it reaches
 * simple shapes, copies their coordinates into reused buffers, and appends a shape only once its
 * status is 0. It stops at the first bad shape but leaves the earlier ones in the list. The
 * feature-level entry point therefore clears the list before it tries again with a repaired
 * geometry. Calls share the converter's buffers, so two threads must not use one converter at
 * once.
 */
#include "GdalGeometry.h"

#include <memory>
#include <utility>

#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

// The points of `line` into `xy` (x0, y0, x1, y1 ...); their number.
unsigned int copyPoints(const OGRSimpleCurve& line, std::vector<double>& xy) {
    // Points (1,2) and (3,4) give xy = 1, 2, 3, 4 and the result 2: the count is in points, half
    // the vector's size. Z and M values are dropped.
    const int points = line.getNumPoints();
    xy.resize(static_cast<std::size_t>(points) * 2);
    for (int i = 0; i < points; ++i) {
        xy[2 * static_cast<std::size_t>(i)] = line.getX(i);
        xy[2 * static_cast<std::size_t>(i) + 1] = line.getY(i);
    }
    return static_cast<unsigned int>(points);
}

long keep(TERVAType<TERVAGeometry> shape, std::vector<TERVAType<TERVAGeometry>>& parts,
          std::string& why) {
    if (shape->getStatus() != 0) {
        why =
            "it is not valid (too few points, a line of zero length or a coordinate that "
            "is not finite)";
        return Status::BAD_GEOMETRY;
    }
    parts.push_back(std::move(shape));
    return 0;
}

}  // namespace

long GeometryConverter::convert(const OGRGeometry& geometry,
                                std::vector<TERVAType<TERVAGeometry>>& parts, std::string& why) {
    // Empty members of a collection add nothing and take no position: point, empty, point gives
    // parts 0 and 1.
    if (geometry.IsEmpty()) return 0;
    if (geometry.hasCurveGeometry()) {
        // Arcs become the line strings and polygons GDAL approximates
        // them with.
        const std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
        if (!linear) {
            why = "its curves cannot be approximated by lines";
            return Status::BAD_GEOMETRY;
        }
        return convert(*linear, parts, why);
    }
    // Flattening strips the Z and M flags from the type, so a 3D point or polygon reaches the same
    // case as its 2D form.
    switch (wkbFlatten(geometry.getGeometryType())) {
        case wkbPoint: {
            const OGRPoint& point = *geometry.toPoint();
            return keep(
                TERVAType<TERVAGeometry>(new TERVAPointGeometry(point.getX(), point.getY())), parts,
                why);
        }
        case wkbLineString:
        case wkbLinearRing: {
            const OGRSimpleCurve& line = *geometry.toSimpleCurve();
            fill(line);
            return keep(TERVAType<TERVAGeometry>(new TERVALineStringGeometry(xy_.data(), count_)),
                        parts, why);
        }
        case wkbPolygon:
        case wkbTriangle:
            return convertPolygon(*geometry.toPolygon(), parts, why);
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection: {
            const OGRGeometryCollection& collection = *geometry.toGeometryCollection();
            // Nested collections end up in the same flat list, depth first, so a part's position
            // follows the order of this walk.
            for (int i = 0; i < collection.getNumGeometries(); ++i) {
                const long status = convert(*collection.getGeometryRef(i), parts, why);
                if (status != 0) return status;
            }
            return 0;
        }
        case wkbPolyhedralSurface:
        case wkbTIN: {
            const OGRPolyhedralSurface& surface = *geometry.toPolyhedralSurface();
            for (int i = 0; i < surface.getNumGeometries(); ++i) {
                const long status = convert(*surface.getGeometryRef(i), parts, why);
                if (status != 0) return status;
            }
            return 0;
        }
        default:
            why = std::string("a ") + geometry.getGeometryName() + " has no planar form";
            return Status::BAD_GEOMETRY;
    }
}

void GeometryConverter::fill(const OGRSimpleCurve& line) { count_ = copyPoints(line, xy_); }

long GeometryConverter::convertPolygon(const OGRPolygon& polygon,
                                       std::vector<TERVAType<TERVAGeometry>>& parts,
                                       std::string& why) {
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    // A polygon without an outer ring counts as empty, not as invalid, and its holes are not
    // looked at.
    if (exterior == nullptr || exterior->IsEmpty()) return 0;
    fill(*exterior);
    std::unique_ptr<TERVAPolygonGeometry> shape(new TERVAPolygonGeometry(xy_.data(), count_));
    if (shape->getStatus() != 0) {
        why = "its outer ring is not a simple ring around an area";
        return Status::BAD_GEOMETRY;
    }
    // All holes at once: the polygon's validity is tested once.
    const int holes = polygon.getNumInteriorRings();
    if (holes > 0) {
        holeXy_.resize(static_cast<std::size_t>(holes));
        holeRings_.resize(holeXy_.size());
        holeCounts_.resize(holeXy_.size());
        for (std::size_t i = 0; i < holeXy_.size(); ++i) {
            // The pointer is taken only after the copy, because resizing a hole's vector may move
            // its data. Two holes of 4 and 5 points give counts 4 and 5 over buffers of 8 and 10
            // doubles.
            holeCounts_[i] = copyPoints(*polygon.getInteriorRing(static_cast<int>(i)), holeXy_[i]);
            holeRings_[i] = holeXy_[i].data();
        }
        if (shape->addHoles(holeRings_.data(), holeCounts_.data(),
                            static_cast<unsigned int>(holes)) != 0) {
            why =
                "its holes are not simple rings inside the outer ring and apart from "
                "each other";
            return Status::BAD_GEOMETRY;
        }
    }
    parts.emplace_back(shape.release());
    return 0;
}

PartsOutcome featureParts(GeometryConverter& converter, const OGRGeometry& geometry,
                          std::vector<TERVAType<TERVAGeometry>>& parts, std::string& why) {
    parts.clear();
    if (converter.convert(geometry, parts, why) == 0) return PartsOutcome::CONVERTED;
    // Not valid as GEOS sees it: the feature keeps what GEOS's repair makes
    // of it, or is left out when that is nothing a map can hold.
    parts.clear();
    const std::unique_ptr<OGRGeometry> valid(geometry.MakeValid());
    // The second attempt writes its reason here, so `why` still tells what was wrong with the
    // original geometry.
    std::string ignored;
    // A repair that converts without error but yields no part also counts as left out, whereas an
    // original that is empty returned CONVERTED above.
    if (!valid || converter.convert(*valid, parts, ignored) != 0 || parts.empty()) {
        parts.clear();
        return PartsOutcome::LEFT_OUT;
    }
    return PartsOutcome::REPAIRED;
}

}  // namespace terva_gdal
