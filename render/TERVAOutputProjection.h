#pragma once

#include <memory>
#include <string>

#include "TERVACover.h"
#include "TERVARenderExport.h"

namespace TERVAPP_3_12_0 {

// The coordinate system a picture is drawn in when it is not the map's
// (TERVARenderRequest::projection). The request's cover is then in this
// system; every vertex of the map is transformed into it, each edge
// densified where its image bends by more than a quarter of a pixel, and
// images are warped pixel by pixel (not stretched by their corners).
//
// Coordinates are x/y in both systems (easting/northing, longitude/
// latitude), whatever axis order the systems' authorities define.
//
// Threads: one projection serves one thread at a time (the underlying PROJ
// transformations keep state); use one per thread.
class TERVARENDER_EXPORT TERVAOutputProjection {
public:
    // A projection from `mapCrs` to `outputCrs` (names PROJ reads, such as
    // "EPSG:3857", "EPSG:4326" or "OGC:CRS84"). Null, with a reason in
    // `error`, when either is unknown or no transformation joins them.
    static std::unique_ptr<TERVAOutputProjection> create(const char* mapCrs, const char* outputCrs,
                                                         std::string& error);
    ~TERVAOutputProjection();
    TERVAOutputProjection(const TERVAOutputProjection&) = delete;
    TERVAOutputProjection& operator=(const TERVAOutputProjection&) = delete;

    // From the map's system to the output's, in place; false (the values
    // then undefined) where the point has no image.
    bool forward(double& x, double& y) const;
    // From the output's system to the map's.
    bool inverse(double& x, double& y) const;

    // The rectangle of the map's system whose image holds `output` (its
    // edges followed, 21 points each); the null cover when it has none.
    TERVACover mapCover(const TERVACover& output) const;

    // Metres per unit of the output system, for scale denominators: its
    // linear unit when projected, 111,319.49 for a degree when geographic.
    double getMetresPerUnit() const { return metresPerUnit_; }

private:
    struct Transforms;
    TERVAOutputProjection(std::unique_ptr<Transforms> transforms, double metresPerUnit);
    std::unique_ptr<Transforms> transforms_;
    double metresPerUnit_;
};

}  // namespace TERVAPP_3_12_0
