// Drawing in an output CRS other than the map's (TERVAOutputProjection):
// vertices projected, edges bent where the projection bends them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderTestSupport.h"
#include "TERVAOutputProjection.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

const Rgba kClear{0, 0, 0, 0};
const Rgba kRed{255, 0, 0, 255};

// The maps of the fixtures are in EPSG:3857; the pictures here in
// EPSG:4326, 0.5 degrees a pixel over longitudes -5..95 and latitudes
// -5..75.
struct Geographic {
    std::unique_ptr<TERVAOutputProjection> projection;
    TERVARenderRequest request;
    Geographic() {
        std::string error;
        projection = TERVAOutputProjection::create("EPSG:3857", "EPSG:4326", error);
        EXPECT_NE(projection, nullptr) << error;
        request = terva_test::request(-5, -5, 95, 75, 200, 160);
        request.projection = projection.get();
    }
    static unsigned int column(double lon) { return static_cast<unsigned int>((lon + 5) * 2); }
    static unsigned int row(double lat) { return static_cast<unsigned int>((75 - lat) * 2); }
};

TEST(OutputProjectionTest, VerticesAndEdgesAreProjected) {
    // A triangle (0,0), (1e7,0), (1e7,1e7) in metres: in degrees
    // (0,0), (89.83,0), (89.83,66.51), its long side bent upwards (its
    // middle, (5e6,5e6), lies at latitude 40.9, above the chord's 33.3).
    TempDir dir;
    const TestMap built = buildMap(dir, {{"land",
                                          "\tfill colour:(255,0,0)\n\tline style:none\n",
                                          {"POLYGON((0 0,10000000 0,10000000 10000000,0 0))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    Geographic geographic;
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(geographic.request, image));

    const struct {
        double lon, lat;
        bool inside;
        const char* where;
    } cases[] = {
        {80, 5, true, "near the right angle"},
        {88, 60, true, "below the top corner (latitude 66.5, not 89.8)"},
        {88, 70, false, "above the top corner"},
        {92, 30, false, "east of 89.8 degrees"},
        {44.9, 37, true, "between the chord and the bent edge"},
        {44.9, 43, false, "above the bent edge"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside ? kRed : kClear,
                  pixel(image, Geographic::column(c.lon), Geographic::row(c.lat)))
            << c.where;
}

TEST(OutputProjectionTest, PointsAndScaleLimitsFollowTheOutputCrs) {
    // A layer shown only below 1:100,000,000: at 0.5 degrees a pixel the
    // picture is at 1:199,000,000 (a degree counted as 111 km), so the
    // layer is hidden. (Counted in the map's metres, the same picture
    // would be at 1:1,786 and show it.)
    TempDir dir;
    const TestMap built =
        buildMap(dir, {{"near",
                        "\tdisplay scale:(0,100000000)\n\tfill colour:(255,0,0)\n",
                        {"POLYGON((" + square(0, 0, 5000000, 5000000) + "))"}},
                       {"spot", "\tcolour:(255,0,0)\n", {"POINT(5000000 5000000)"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    Geographic geographic;
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(geographic.request, image));
    EXPECT_EQ(kClear, pixel(image, Geographic::column(20), Geographic::row(20)))
        << "the scale-limited layer";
    EXPECT_GT(pixel(image, Geographic::column(44.92), Geographic::row(40.85)).a, 0)
        << "the point at (44.92, 40.85)";
}

TEST(OutputProjectionTest, UnknownSystemsAreRefused) {
    std::string error;
    EXPECT_EQ(TERVAOutputProjection::create("EPSG:3857", "EPSG:999999", error), nullptr);
    EXPECT_NE(error.find("EPSG:999999"), std::string::npos);
    EXPECT_EQ(TERVAOutputProjection::create("", "EPSG:4326", error), nullptr);
    const auto mercator = TERVAOutputProjection::create("EPSG:4326", "EPSG:3857", error);
    ASSERT_NE(mercator, nullptr);
    EXPECT_DOUBLE_EQ(mercator->getMetresPerUnit(), 1.0);
    double x = 0, y = 89.9999999;
    EXPECT_TRUE(mercator->forward(x, y));
    EXPECT_TRUE(mercator->mapCover(TERVACover(-1e6, -1e6, 1e6, 1e6)).getMaxY() > 8.9);
}

}  // namespace
