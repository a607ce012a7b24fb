/*
 * Wraps a pair of OGR transformations, one each way between a map's coordinate system and the
 * picture's. A private constructor leaves create as the way in, and it returns an object only when
 * both directions exist, so the other methods use them without null checks. Points go through
 * forward or inverse one at a time, while mapCover takes a whole rectangle back to the map's
 * system.
 */
#include "TERVAOutputProjection.h"

#include <cmath>

#include <ogr_spatialref.h>

namespace TERVAPP_3_12_0 {

namespace {

// Metres in a degree of a great circle of the WGS 84 ellipsoid's equator.
constexpr double kMetresPerDegree = 111319.49079327357;

bool readCrs(const char* name, OGRSpatialReference& reference, std::string& error) {
    // The limitations keep GDAL from opening a file or a network address when the name looks like
    // one. Null and empty names are caught first, and the message then shows an empty name.
    if (name == nullptr || *name == '\0' ||
        reference.SetFromUserInput(name, OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) !=
            OGRERR_NONE) {
        error = std::string("the coordinate system \"") + (name != nullptr ? name : "") +
                "\" is unknown";
        return false;
    }
    // Without this, OGR would follow the authority's axis order, and EPSG:4326 would expect
    // latitude in x.
    reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

// OGR transformations are released through DestroyCT, so the unique_ptr needs its own deleter.
struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* t) const {
        OGRCoordinateTransformation::DestroyCT(t);
    }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

}  // namespace

struct TERVAOutputProjection::Transforms {
    Transform forward, inverse;
};

TERVAOutputProjection::TERVAOutputProjection(std::unique_ptr<Transforms> transforms,
                                             double metresPerUnit)
    : transforms_(std::move(transforms)), metresPerUnit_(metresPerUnit) {}

TERVAOutputProjection::~TERVAOutputProjection() = default;

std::unique_ptr<TERVAOutputProjection> TERVAOutputProjection::create(const char* mapCrs,
                                                                     const char* outputCrs,
                                                                     std::string& error) {
    OGRSpatialReference source, target;
    if (!readCrs(mapCrs, source, error) || !readCrs(outputCrs, target, error)) return nullptr;
    auto transforms = std::make_unique<Transforms>();
    transforms->forward.reset(OGRCreateCoordinateTransformation(&source, &target));
    transforms->inverse.reset(OGRCreateCoordinateTransformation(&target, &source));
    if (transforms->forward == nullptr || transforms->inverse == nullptr) {
        error = std::string("no transformation leads from ") + mapCrs + " to " + outputCrs;
        return nullptr;
    }
    // A geographic system's unit is taken as a degree. A linear unit that is not above zero falls
    // back to 1, so scale computations never divide or multiply by zero or a negative value.
    const double metres = target.IsGeographic() ? kMetresPerDegree : target.GetLinearUnits();
    return std::unique_ptr<TERVAOutputProjection>(
        new TERVAOutputProjection(std::move(transforms), metres > 0 ? metres : 1.0));
}

bool TERVAOutputProjection::forward(double& x, double& y) const {
    int ok = 0;
    // The call's result, the point's own flag and finite values must all hold, because a failed
    // point can come back as infinity. x and y are overwritten even then.
    return transforms_->forward->Transform(1, &x, &y, nullptr, &ok) && ok && std::isfinite(x) &&
           std::isfinite(y);
}

bool TERVAOutputProjection::inverse(double& x, double& y) const {
    int ok = 0;
    return transforms_->inverse->Transform(1, &x, &y, nullptr, &ok) && ok && std::isfinite(x) &&
           std::isfinite(y);
}

TERVACover TERVAOutputProjection::mapCover(const TERVACover& output) const {
    if (output.isNull()) return TERVACover();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Bounds that are not finite, or whose minimum is not below the maximum on either axis, count
    // as no cover. That also refuses a result with minX above maxX, and one with no width or
    // height.
    if (!transforms_->inverse->TransformBounds(output.getMinX(), output.getMinY(), output.getMaxX(),
                                               output.getMaxY(), &minX, &minY, &maxX, &maxY, 21) ||
        !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
        !std::isfinite(maxY) || !(minX < maxX) || !(minY < maxY))
        return TERVACover();
    return TERVACover(minX, minY, maxX, maxY);
}

}  // namespace TERVAPP_3_12_0
