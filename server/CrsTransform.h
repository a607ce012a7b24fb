#pragma once

// Coordinates between the CRSs the service offers and a map's CRS, through
// GDAL's OGR spatial references (PROJ).
//
// Coordinates are always x/y here (easting/northing, longitude/latitude);
// the axis order of WMS 1.3.0, where EPSG:4326 is latitude first, is the
// business of the request reader (wmsAxesSwapped).
//
// Thread-safety: a CrsTransform is used by one thread at a time;
// CrsTransform::get hands out one per thread and pair of CRSs.

#include <array>
#include <memory>
#include <string>
#include <vector>

class OGRCoordinateTransformation;

namespace terva_server {

class CrsTransform {
public:
    // The transformation from `from` to `to` ("EPSG:3857", "CRS:84", ...)
    // for the calling thread, made on first use and kept; null (with a
    // reason in `error`) when either CRS is unknown or no transformation
    // joins them. Valid until the thread ends.
    static CrsTransform* get(const std::string& from, const std::string& to, std::string& error);

    // True when both name the same CRS: nothing to transform.
    bool isIdentity() const { return identity_; }

    // Transforms one point in place; false when it has no image.
    bool point(double& x, double& y) const;
    // The bounds in `to` of the rectangle (minx, miny, maxx, maxy) in
    // `from`, following its edges (densified with 21 points per edge) so
    // that a curved image of an edge is covered. False when it has none.
    bool bounds(const std::array<double, 4>& in, std::array<double, 4>& out) const;

    // Public for std::make_unique; use get.
    CrsTransform(std::unique_ptr<OGRCoordinateTransformation> transform, bool identity);
    ~CrsTransform();

private:
    std::unique_ptr<OGRCoordinateTransformation> transform_;
    bool identity_;
};

// True when a CRS name is known to PROJ.
bool isKnownCrs(const std::string& name, std::string& error);

// True when WMS 1.3.0 writes coordinates of this CRS in the other order
// (northing or latitude first), as EPSG defines it for EPSG:4326.
bool wmsAxesSwapped(const std::string& name);

// The CRS name as OGR reads it: "CRS:84" becomes "OGC:CRS84".
std::string ogrCrsName(const std::string& name);

// The CRSs the service offers every map in beside its own.
extern const char* const kOfferedCrs[3];  // EPSG:4326, CRS:84, EPSG:3857

// A rectangle in a CRS, x/y order.
struct CrsBox {
    std::string crs;
    std::array<double, 4> box;  // minx, miny, maxx, maxy
};

// The bounds of `box` (in `from`) in CRS:84, then in each of `crs`, those
// that have finite bounds there. Empty when `box` has none in CRS:84.
std::vector<CrsBox> boxesIn(const std::string& from, const std::array<double, 4>& box,
                            const std::vector<std::string>& crs);

}  // namespace terva_server
