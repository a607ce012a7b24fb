#pragma once

// Maps for the rendering tests: vector and raster files written with GDAL in
// a temporary directory, an agent file naming them, and the map the GDAL
// plug-in builds from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GdalTestData.h"
#include "TERVALayerMap.h"
#include "TERVAMapRenderer.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpatialAgent.h"
#include "TestSupport.h"

namespace terva_test {

using namespace TERVAPP_3_12_0;

// Loads the plug-in once per test program, as an application would.
class PlugInEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        GDALAllRegister();
        TERVAPlugInLoader loader;
        ASSERT_EQ(0, loader.load(TERVA_GDAL_PLUGIN)) << loader.getError();
    }
};

// One vector layer: its name, extra tag lines ("\tname:value\n") and the
// WKT of its features, in EPSG:3857 (metres).
struct TestLayer {
    std::string name;
    std::string tags;
    std::vector<std::string> wkt;
};

// A map built by the plug-in, with the objects it handed out.
struct TestMap {
    long status = 0;
    std::string detail;
    TERVASpoTType<TERVAMap> map;
    TERVASpOCol objects;
};

inline TestMap buildMap(const TempDir& dir, const std::vector<TestLayer>& layers,
                        const std::string& extraRecords = "") {
    std::string text = "Version:1.0\nformat:gdal\nrootdir:.\ntitle:render test\n\n";
    for (const TestLayer& layer : layers) {
        std::vector<TestFeature> features;
        for (const std::string& wkt : layer.wkt) features.push_back({wkt, {}});
        writeVector(dir.file(layer.name + ".geojson"), "GeoJSON", layer.name.c_str(), {}, features);
        text += "LayerName:" + layer.name + "\n" + layer.tags + "\tdirectory:" + dir.path() +
                "\n\t\tFile:" + layer.name + ".geojson\n\n";
    }
    text += extraRecords;
    writeFile(dir.file("test.agent"), text);
    TestMap built;
    TERVASpatialAgent agent(dir.file("test.agent").c_str());
    built.status = agent.getStatus();
    if (built.status != 0) return built;
    built.map = agent.createMap(TERVASession(), built.objects, built.status);
    built.detail = TERVAPlugInLoader::statusDetail(built.status);
    return built;
}

// A north-up GeoTIFF in EPSG:3857 of `width` x `height` pixels of
// `pixelSize` metres from the top left corner (`left`, `top`), with three
// byte bands filled by `colour(column, row)` as 0xRRGGBB.
template <typename Colour>
void writeRgbRaster(const std::string& path, int width, int height, double left, double top,
                    double pixelSize, Colour colour) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, 3, GDT_Byte, nullptr));
    if (!dataset) throw std::runtime_error("cannot create " + path);
    double transform[6] = {left, pixelSize, 0, top, 0, -pixelSize};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference reference;
    reference.importFromEPSG(3857);
    dataset->SetSpatialRef(&reference);
    std::vector<unsigned char> band(static_cast<std::size_t>(width) * height);
    for (int b = 0; b < 3; ++b) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                band[static_cast<std::size_t>(row) * width + column] =
                    static_cast<unsigned char>(colour(column, row) >> (16 - 8 * b));
        if (dataset->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, width, height, band.data(),
                                                    width, height, GDT_Byte, 0, 0) != CE_None)
            throw std::runtime_error("cannot write " + path);
    }
}

// An image record for the file `name` in `dir`, with extra tag lines.
inline std::string imageRecord(const TempDir& dir, const std::string& layer,
                               const std::string& name, const std::string& tags) {
    return "LayerName:" + layer + "\n" + tags + "\tdirectory:" + dir.path() + "\n\t\tFile:" + name +
           "\n\n";
}

inline std::string square(double x0, double y0, double x1, double y1) {
    const auto n = [](double v) { return std::to_string(v); };
    return n(x0) + " " + n(y0) + "," + n(x1) + " " + n(y0) + "," + n(x1) + " " + n(y1) + "," +
           n(x0) + " " + n(y1) + "," + n(x0) + " " + n(y0);
}

inline TERVARenderRequest request(double x0, double y0, double x1, double y1, unsigned int width,
                                  unsigned int height) {
    TERVARenderRequest r;
    r.cover = TERVACover(x0, y0, x1, y1);
    r.width = width;
    r.height = height;
    return r;
}

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline Rgba pixel(const TERVARenderedImage& image, unsigned int x, unsigned int y) {
    Rgba p;
    EXPECT_TRUE(image.getPixel(x, y, p.r, p.g, p.b, p.a)) << x << "," << y;
    return p;
}

inline std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

}  // namespace terva_test
