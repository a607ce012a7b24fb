#pragma once

// Data sets for the GDAL plug-in's tests, made with GDAL's and SQLite's own
// APIs in a temporary directory, and a brute-force answer to "does this
// geometry meet this rectangle" that does not use GDAL, GEOS or Boost.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

namespace terva_test {

// ---- Vector data ------------------------------------------------------------------

// One field value of a feature to write: text, an integer, a real, or null.
struct TestValue {
    enum Kind { TEXT, INTEGER, REAL, NONE };
    Kind kind = NONE;
    std::string text;
    double number = 0;

    static TestValue of(const char* text) { return {TEXT, text, 0}; }
    static TestValue of(int value) { return {INTEGER, "", static_cast<double>(value)}; }
    static TestValue of(double value) { return {REAL, "", value}; }
    static TestValue none() { return {}; }
};

struct TestField {
    std::string name;
    OGRFieldType type;
};

struct TestFeature {
    std::string wkt;  // empty: no geometry
    std::vector<TestValue> values;
};

// Writes `features` into a new vector file of `driver` ("GeoJSON",
// "GPKG", ...) with one layer `layerName` in EPSG:`epsg` (traditional GIS
// order: x is the longitude in a geographic CRS).
inline void writeVector(const std::string& path, const char* driver, const char* layerName,
                        const std::vector<TestField>& fields,
                        const std::vector<TestFeature>& features, int epsg = 3857) {
    GDALDriver* gdalDriver = GetGDALDriverManager()->GetDriverByName(driver);
    if (gdalDriver == nullptr) throw std::runtime_error(std::string("no GDAL driver ") + driver);
    GDALDatasetUniquePtr dataset(gdalDriver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) throw std::runtime_error("cannot create " + path);
    OGRSpatialReference reference;
    reference.importFromEPSG(epsg);
    reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayer* layer = dataset->CreateLayer(layerName, &reference, wkbUnknown, nullptr);
    if (layer == nullptr) throw std::runtime_error("cannot create a layer in " + path);
    for (const TestField& field : fields) {
        OGRFieldDefn definition(field.name.c_str(), field.type);
        if (layer->CreateField(&definition) != OGRERR_NONE)
            throw std::runtime_error("cannot create field " + field.name);
    }
    for (const TestFeature& input : features) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        for (std::size_t i = 0; i < input.values.size(); ++i) {
            const TestValue& value = input.values[i];
            const int index = static_cast<int>(i);
            switch (value.kind) {
                case TestValue::TEXT:
                    feature->SetField(index, value.text.c_str());
                    break;
                case TestValue::INTEGER:
                    feature->SetField(index, static_cast<int>(value.number));
                    break;
                case TestValue::REAL:
                    feature->SetField(index, value.number);
                    break;
                case TestValue::NONE:
                    feature->SetFieldNull(index);
                    break;
            }
        }
        if (!input.wkt.empty()) {
            OGRGeometry* geometry = nullptr;
            if (OGRGeometryFactory::createFromWkt(input.wkt.c_str(), &reference, &geometry) !=
                OGRERR_NONE)
                throw std::runtime_error("bad WKT " + input.wkt);
            feature->SetGeometryDirectly(geometry);
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
            throw std::runtime_error("cannot write a feature to " + path);
    }
}

// ---- Raster data ------------------------------------------------------------------

// A GeoTIFF of width x height pixels and `bands` byte bands, filled with a
// gradient. With `transform` null it has no geotransform.
inline void writeRaster(const std::string& path, int width, int height, int bands,
                        const double* transform) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(
        driver->Create(path.c_str(), width, height, bands, GDT_Byte, nullptr));
    if (!dataset) throw std::runtime_error("cannot create " + path);
    if (transform != nullptr) {
        double copy[6];
        std::copy(transform, transform + 6, copy);
        dataset->SetGeoTransform(copy);
        OGRSpatialReference reference;
        reference.importFromEPSG(3857);
        dataset->SetSpatialRef(&reference);
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
    for (int band = 1; band <= bands; ++band)
        if (dataset->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, width, height, pixels.data(),
                                                   width, height, GDT_Byte, 0, 0) != CE_None)
            throw std::runtime_error("cannot write " + path);
}

// ---- SQLite -----------------------------------------------------------------------

inline void runSql(const std::string& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close);
    if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + message);
    }
}

// ---- Brute force: does a shape meet a closed rectangle? ----------------------------

struct Box {
    double minX, minY, maxX, maxY;
};

// A shape: a point (one vertex), a line string (open) or a polygon (rings:
// the first is the outer one, the others holes; each given closed or open).
struct Shape {
    enum Kind { POINT, LINE, POLYGON } kind;
    std::vector<std::vector<double>> parts;  // xy pairs; one part except for polygons
};

inline bool inside(const Box& b, double x, double y) {
    return b.minX <= x && x <= b.maxX && b.minY <= y && y <= b.maxY;
}

// Liang-Barsky: does the segment meet the closed box?
inline bool segmentMeets(const Box& b, double x0, double y0, double x1, double y1) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - b.minX, b.maxX - x0, y0 - b.minY, b.maxY - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

inline bool ringEdgesMeet(const Box& b, const std::vector<double>& ring, bool closed) {
    const std::size_t n = ring.size() / 2;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (segmentMeets(b, ring[2 * i], ring[2 * i + 1], ring[2 * i + 2], ring[2 * i + 3]))
            return true;
    if (closed && n > 1) return segmentMeets(b, ring[2 * n - 2], ring[2 * n - 1], ring[0], ring[1]);
    return n == 1 && inside(b, ring[0], ring[1]);
}

// Even-odd test over all rings: inside the outer ring and outside every hole.
inline bool insidePolygon(const std::vector<std::vector<double>>& rings, double x, double y) {
    bool in = false;
    for (const std::vector<double>& ring : rings) {
        const std::size_t n = ring.size() / 2;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = ring[2 * i], yi = ring[2 * i + 1];
            const double xj = ring[2 * j], yj = ring[2 * j + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
    }
    return in;
}

inline bool meets(const Shape& shape, const Box& b) {
    switch (shape.kind) {
        case Shape::POINT:
            return inside(b, shape.parts[0][0], shape.parts[0][1]);
        case Shape::LINE:
            return ringEdgesMeet(b, shape.parts[0], false);
        case Shape::POLYGON:
            for (const std::vector<double>& ring : shape.parts)
                if (ringEdgesMeet(b, ring, true)) return true;
            // No edge meets the box: the box lies wholly inside or outside.
            return insidePolygon(shape.parts, b.minX, b.minY);
    }
    return false;
}

// WKT of a shape.
inline std::string wktOf(const Shape& shape) {
    const auto coordinates = [](const std::vector<double>& xy, bool close) {
        std::string text;
        for (std::size_t i = 0; i < xy.size(); i += 2)
            text += (i ? "," : "") + std::to_string(xy[i]) + " " + std::to_string(xy[i + 1]);
        if (close) text += "," + std::to_string(xy[0]) + " " + std::to_string(xy[1]);
        return text;
    };
    switch (shape.kind) {
        case Shape::POINT:
            return "POINT (" + coordinates(shape.parts[0], false) + ")";
        case Shape::LINE:
            return "LINESTRING (" + coordinates(shape.parts[0], false) + ")";
        case Shape::POLYGON: {
            std::string text = "POLYGON (";
            for (std::size_t r = 0; r < shape.parts.size(); ++r)
                text += (r ? ",(" : "(") + coordinates(shape.parts[r], true) + ")";
            return text + ")";
        }
    }
    return "";
}

}  // namespace terva_test
