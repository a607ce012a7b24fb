/*
 * Resolves CRS names through OGR and transforms points and rectangles between them.
 * CrsTransform::get builds each transformation once per thread and pair of names, and the cache
 * keeps ownership of what it returns. boxesIn uses it to express one rectangle in several systems.
 * Both the transformations and the axis-order answers sit in thread_local maps, so no locking is
 * needed.
 */
#include "CrsTransform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <ogr_spatialref.h>

namespace terva_server {

namespace {

bool makeReference(const std::string& name, OGRSpatialReference& reference, std::string& error) {
    // The name is translated for OGR first, while the error message keeps the caller's spelling.
    // The limitations stop GDAL from treating a name as a file or network address.
    if (reference.SetFromUserInput(ogrCrsName(name).c_str(),
                                   OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) !=
        OGRERR_NONE) {
        error = "the coordinate system " + name + " is unknown";
        return false;
    }
    reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

}  // namespace

const char* const kOfferedCrs[3] = {"EPSG:4326", "CRS:84", "EPSG:3857"};

std::vector<CrsBox> boxesIn(const std::string& from, const std::array<double, 4>& box,
                            const std::vector<std::string>& crs) {
    std::vector<CrsBox> boxes;
    // CRS:84 goes first, and the empty test in the loop relies on that. If the caller's list names
    // it too, its box appears twice.
    std::vector<std::string> all = {"CRS:84"};
    all.insert(all.end(), crs.begin(), crs.end());
    for (const std::string& to : all) {
        std::string error;
        const CrsTransform* transform = CrsTransform::get(from, to, error);
        CrsBox out{to, {}};
        if (transform == nullptr || !transform->bounds(box, out.box) ||
            !std::all_of(out.box.begin(), out.box.end(),
                         [](double v) { return std::isfinite(v); })) {
            // The list is empty only while CRS:84 is being handled, so its failure ends the whole
            // call. A later CRS that fails is merely left out.
            if (boxes.empty()) return boxes;  // no geographic box: none at all
            continue;
        }
        boxes.push_back(std::move(out));
    }
    return boxes;
}

std::string ogrCrsName(const std::string& name) {
    if (name == "CRS:84") return "OGC:CRS84";
    return name;
}

bool isKnownCrs(const std::string& name, std::string& error) {
    OGRSpatialReference reference;
    return !name.empty() && makeReference(name, reference, error);
}

bool wmsAxesSwapped(const std::string& name) {
    // Names outside the EPSG: prefix, such as CRS:84, are x first and need no lookup.
    if (name.compare(0, 5, "EPSG:") != 0) return false;
    thread_local std::map<std::string, bool> known;
    const auto found = known.find(name);
    if (found != known.end()) return found->second;
    OGRSpatialReference reference;
    // This reference keeps the authority's own axis order, unlike those from makeReference, since
    // that order is the question. An unknown code counts as not swapped, and that answer is cached
    // as well.
    const bool swapped =
        reference.SetFromUserInput(name.c_str()) == OGRERR_NONE &&
        (reference.EPSGTreatsAsLatLong() || reference.EPSGTreatsAsNorthingEasting());
    known.emplace(name, swapped);
    return swapped;
}

CrsTransform::CrsTransform(std::unique_ptr<OGRCoordinateTransformation> transform, bool identity)
    : transform_(std::move(transform)), identity_(identity) {}

CrsTransform::~CrsTransform() = default;

CrsTransform* CrsTransform::get(const std::string& from, const std::string& to,
                                std::string& error) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<CrsTransform>> cache;
    const auto key = std::make_pair(from, to);
    const auto found = cache.find(key);
    // The pointer stays valid as the cache grows, because the map holds the object through a
    // unique_ptr. Failures are not cached, so an unknown name is looked up again on each call.
    if (found != cache.end()) return found->second.get();

    OGRSpatialReference source, target;
    if (!makeReference(from, source, error) || !makeReference(to, target, error)) return nullptr;
    // Equal names still had to pass makeReference above, so an unknown CRS paired with itself
    // gives null rather than an identity.
    const bool identity = from == to || source.IsSame(&target);
    std::unique_ptr<OGRCoordinateTransformation> transform;
    if (!identity) {
        transform.reset(OGRCreateCoordinateTransformation(&source, &target));
        if (transform == nullptr) {
            error = "no transformation leads from " + from + " to " + to;
            return nullptr;
        }
    }
    auto made = std::make_unique<CrsTransform>(std::move(transform), identity);
    // Taken before the move, which leaves made empty.
    CrsTransform* result = made.get();
    cache.emplace(key, std::move(made));
    return result;
}

bool CrsTransform::point(double& x, double& y) const {
    // An identity holds a null transform_, so this test has to come before any use of it; bounds
    // does the same.
    if (identity_) return true;
    int ok = 0;
    return transform_->Transform(1, &x, &y, nullptr, &ok) && ok;
}

bool CrsTransform::bounds(const std::array<double, 4>& in, std::array<double, 4>& out) const {
    if (identity_) {
        out = in;
        return true;
    }
    return transform_->TransformBounds(in[0], in[1], in[2], in[3], &out[0], &out[1], &out[2],
                                       &out[3], 21) != 0;
}

}  // namespace terva_server
