#pragma once

// The one coordinate reference system of a map being built, and the
// transformations that bring each layer's data into it.
//
// The map's CRS is the header's "projection" text when it has one, else the
// first CRS a layer names. Data in another CRS is transformed with OGR's
// coordinate transformations; every spatial reference involved keeps the
// traditional GIS axis order (x = easting or longitude, y = northing or
// latitude), whatever its authority says. Two references count as the same
// CRS when OGR finds them equivalent (EPSG:4326 and OGC:CRS84, or a .prj's
// ESRI text and the EPSG definition it describes, are the same).
//
// Transformations are cached by the text (WKT) of the source reference, so
// the same CRS read from many files is compared and set up once.
//
// One instance per map build; not thread-safe.

#include <memory>
#include <string>
#include <unordered_map>

#include <ogr_spatialref.h>

namespace terva_gdal {

class MapCrs {
public:
    MapCrs();
    ~MapCrs();
    MapCrs(const MapCrs&) = delete;
    MapCrs& operator=(const MapCrs&) = delete;

    // The map's CRS from the header's "projection" text: anything
    // OGRSpatialReference::SetFromUserInput accepts except what names a file
    // or a URL (the text comes from outside). Returns 0, or
    // Status::BAD_PROJECTION with the detail set.
    long setFromText(const char* text);

    bool isSet() const { return map_ != nullptr; }

    // Takes `reference` as the map's CRS when there is none yet. Returns true
    // when it did.
    bool adopt(const OGRSpatialReference& reference);

    // The name of the map's coordinate system: "AUTHORITY:CODE" when the CRS
    // has one or is identified as one (EPSG:4267 for a .prj of NAD27), else
    // its WKT (WKT2:2019, on one line); "" without a CRS.
    const std::string& name() const { return name_; }

    // What brings data in `reference` into the map's CRS: null with status
    // 0 when it is the map's CRS already (or the map has none), else a
    // transformation that this object owns and keeps until it is destroyed.
    // A reference that OGR cannot transform into the map's CRS gives null and
    // Status::CANNOT_TRANSFORM, with `why` set.
    OGRCoordinateTransformation* transformationFrom(const OGRSpatialReference& reference,
                                                    long& status, std::string& why);

    // The reference as WKT2:2019 on one line, "" when it cannot be written.
    static std::string wktOf(const OGRSpatialReference& reference);

private:
    void take(const OGRSpatialReference& reference);

    struct Entry {
        bool same = false;
        std::unique_ptr<OGRCoordinateTransformation> transformation;
        std::string why;  // set when neither same nor transformable
    };

    std::unique_ptr<OGRSpatialReference> map_;
    std::string name_;
    std::unordered_map<std::string, Entry> bySource_;
};

}  // namespace terva_gdal
