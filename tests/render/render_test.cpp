// Pixels of small generated maps drawn by TERVAMapRenderer, and its
// refusals.

#include <gtest/gtest.h>

#include <limits>

#include "RenderTestSupport.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

const Rgba kClear{0, 0, 0, 0};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// Pixel (x, y) of a 100 x 100 picture of the cover 0,0,100,100 lies over
// the map point (x + 0.5, 99.5 - y).
TEST(MapRendererTest, FillsPolygonsLeavingHolesAndBackground) {
    TempDir dir;
    const TestMap built = buildMap(
        dir, {{"parcels",
               "\tfill colour:(255,0,0)\n\tline style:none\n",
               {"POLYGON((" + square(10, 10, 90, 90) + "),(" + square(40, 40, 60, 60) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(request(0, 0, 100, 100, 100, 100), image));
    ASSERT_EQ(100u, image.getWidth());
    ASSERT_EQ(100u, image.getHeight());
    EXPECT_EQ(kRed, pixel(image, 20, 20));
    EXPECT_EQ(kRed, pixel(image, 80, 85));
    EXPECT_EQ(kClear, pixel(image, 50, 50)) << "the hole";
    EXPECT_EQ(kClear, pixel(image, 5, 5)) << "outside";
    EXPECT_EQ(kClear, pixel(image, 95, 50));
}

TEST(MapRendererTest, LaterLayersCoverEarlierOnesAndTheBackgroundLiesUnder) {
    TempDir dir;
    const TestMap built = buildMap(dir, {{"under",
                                          "\tfill colour:(255,0,0)\n\tline style:none\n",
                                          {"POLYGON((" + square(0, 0, 60, 60) + "))"}},
                                         {"over",
                                          "\tfill colour:(0,0,255)\n\tline style:none\n",
                                          {"POLYGON((" + square(40, 40, 100, 100) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderRequest r = request(0, 0, 100, 100, 100, 100);
    r.background.setRGB(0, 255, 0);
    r.background.setAlpha(1.0);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    EXPECT_EQ(kRed, pixel(image, 10, 90));
    EXPECT_EQ(kBlue, pixel(image, 50, 50)) << "both layers: the later one";
    EXPECT_EQ(kBlue, pixel(image, 90, 10));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel(image, 90, 90)) << "background";

    // Only the layers asked for, still in the map's order.
    r.layers = {"under"};
    ASSERT_EQ(0, renderer.render(r, image));
    EXPECT_EQ(kRed, pixel(image, 50, 50));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel(image, 90, 10));
}

TEST(MapRendererTest, LayersShowOnlyWithinTheirScaleLimits) {
    TempDir dir;
    // 100 m over 100 pixels: (100 / 100) / 0.00028 = 3571.4; 20 m: 714.3.
    const TestMap built = buildMap(dir, {{"detail",
                                          "\tdisplay scale:(700,3571)\n\tfill colour:(255,0,0)\n",
                                          {"POLYGON((" + square(0, 0, 100, 100) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    EXPECT_EQ(1.0, renderer.getMetresPerUnit());
    EXPECT_NEAR(3571.43, renderer.scaleDenominator(TERVACover(0, 0, 100, 100), 100), 0.01);
    struct Case {
        double size;  // of the cover, in metres
        bool drawn;
    } cases[] = {{100, false}, {99.9, true}, {20, true}, {19.7, true}, {19.5, false}};
    for (const Case& c : cases) {
        TERVARenderedImage image;
        ASSERT_EQ(0, renderer.render(request(0, 0, c.size, c.size, 100, 100), image));
        EXPECT_EQ(c.drawn ? kRed : kClear, pixel(image, 50, 50)) << c.size;
    }
}

TEST(MapRendererTest, GeographicMapsCountDegreesAtTheEquator) {
    TempDir dir;
    writeFile(dir.file("dot.geojson"),
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
              R"("geometry":{"type":"Point","coordinates":[1,1]}}]})");
    writeFile(dir.file("test.agent"),
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:dot\n"
              "\tdirectory:" +
                  dir.path() + "\n\t\tFile:dot.geojson\n");
    TERVASpatialAgent agent(dir.file("test.agent").c_str());
    TERVASpOCol objects;
    long status = 0;
    const TERVASpoTType<TERVAMap> map = agent.createMap(TERVASession(), objects, status);
    ASSERT_EQ(0, status);
    const TERVAMapRenderer renderer(*map, &objects);
    EXPECT_EQ(111319.49, renderer.getMetresPerUnit());
    EXPECT_NEAR(111319.49 / 256 / 0.00028, renderer.scaleDenominator(TERVACover(0, 0, 1, 1), 256),
                1e-6);
}

TEST(MapRendererTest, DashedLinesFollowTheirPattern) {
    TempDir dir;
    // A horizontal line through the middle of row 50, 2 pixels wide:
    // dashes of 8 pixels and gaps of 4.
    const TestMap built = buildMap(dir, {{"path",
                                          "\tcolour:(0,0,255)\n\tline width:2\n\tline style:dash\n",
                                          {"LINESTRING(0 50,100 50)"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderRequest r = request(0, 0, 100, 100, 100, 100);
    r.antiAlias = false;
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    std::string row;
    for (unsigned int x = 0; x < 24; ++x) row += pixel(image, x, 49) == kBlue ? '#' : '.';
    EXPECT_EQ("########....########....", row);
    EXPECT_EQ(kClear, pixel(image, 2, 45)) << "away from the line";
}

TEST(MapRendererTest, OpacityMakesTheLayerSeeThrough) {
    TempDir dir;
    const TestMap built =
        buildMap(dir, {{"veil",
                        "\tfill colour:(0,0,255)\n\tline style:none\n\topacity:0.5\n",
                        {"POLYGON((" + square(0, 0, 100, 100) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderRequest r = request(0, 0, 100, 100, 10, 10);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    const Rgba alone = pixel(image, 5, 5);
    EXPECT_EQ(0, alone.r);
    EXPECT_EQ(255, alone.b);
    EXPECT_NEAR(128, alone.a, 1);
    r.background.setRGB(255, 255, 255);
    r.background.setAlpha(1.0);
    ASSERT_EQ(0, renderer.render(r, image));
    const Rgba over = pixel(image, 5, 5);
    EXPECT_NEAR(127, over.r, 1);
    EXPECT_EQ(255, over.b);
    EXPECT_EQ(255, over.a);
}

TEST(MapRendererTest, RefusesRequestsItCannotDraw) {
    TempDir dir;
    const TestMap built = buildMap(dir, {{"a", "", {"POLYGON((" + square(0, 0, 10, 10) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        TERVARenderRequest request;
        long status;
    } cases[] = {
        {"null cover", TERVARenderRequest(), TERVAMapRenderer::EMPTY_COVER},
        {"no width", request(5, 0, 5, 10, 10, 10), TERVAMapRenderer::EMPTY_COVER},
        {"no height", request(0, 3, 10, 3, 10, 10), TERVAMapRenderer::EMPTY_COVER},
        {"infinite bound", request(0, 0, inf, 10, 10, 10), TERVAMapRenderer::NON_FINITE_COVER},
        {"NaN bound", request(nan, 0, 10, 10, 10, 10), TERVAMapRenderer::NON_FINITE_COVER},
        {"zero width", request(0, 0, 10, 10, 0, 10), TERVAMapRenderer::BAD_SIZE},
        {"zero height", request(0, 0, 10, 10, 10, 0), TERVAMapRenderer::BAD_SIZE},
        {"too wide", request(0, 0, 10, 10, TERVAMapRenderer::MAX_SIDE + 1, 10),
         TERVAMapRenderer::BAD_SIZE},
        {"too high", request(0, 0, 10, 10, 10, 4294967295u), TERVAMapRenderer::BAD_SIZE},
    };
    for (Case& c : cases) {
        TERVARenderedImage image;
        EXPECT_EQ(c.status, renderer.render(c.request, image)) << c.what;
        EXPECT_TRUE(image.isEmpty()) << c.what;
        std::string bytes = "old";
        EXPECT_EQ(c.status, renderer.render(c.request, TERVAMapRenderer::PDF, bytes)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    TERVARenderRequest unknown = request(0, 0, 10, 10, 10, 10);
    unknown.layers = {"a", "b"};
    TERVARenderedImage image;
    EXPECT_EQ(TERVAMapRenderer::UNKNOWN_LAYER, renderer.render(unknown, image));
    EXPECT_TRUE(image.isEmpty());
    std::string bytes;
    EXPECT_EQ(TERVAMapRenderer::UNKNOWN_FORMAT,
              renderer.render(request(0, 0, 10, 10, 10, 10),
                              static_cast<TERVAMapRenderer::Format>(3), bytes));
    EXPECT_EQ(TERVAMapRenderer::CAIRO_FAILURE, TERVARenderedImage().encodePng(bytes));
}

}  // namespace
