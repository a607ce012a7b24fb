// Pixels of small generated maps drawn by TERVAMapRenderer, and its
// refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "TERVAVectorDisplayAttributes.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// Builds small maps from layer records, draws them with TERVAMapRenderer and compares single
// pixels, status codes or whole buffers with values worked out by hand. Most tests write their
// data into a TempDir, have buildMap turn tag text and WKT into a map, check its status, and then
// hand map and objects to a renderer that request() tells what to draw. The temporary folder stays
// in scope while a test draws, because image layers are read from their files at drawing time. The
// environment registered here passes to GoogleTest, which sets it up before the first test and
// deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

// Red, green, blue and alpha as pixel() returns them, with the colour not multiplied by the alpha:
// a half-opaque blue reads as 0,0,255 with alpha 128. Untouched pixels are zero in all four
// channels.
const Rgba kClear{0, 0, 0, 0};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// Pixel (x, y) of a 100 x 100 picture of the cover 0,0,100,100 lies over
// the map point (x + 0.5, 99.5 - y).
TEST(MapRendererTest, FillsPolygonsLeavingHolesAndBackground) {
    TempDir dir;
    // The second ring of the polygon is its hole. The outline is switched off so that no line
    // colour spreads over the edges of the fill.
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
    // Pixel (20,20) lies over the map point (20.5,79.5), within 10..90 and outside the hole. Pixel
    // (80,85) lies over (80.5,14.5), which also shows that rows count downwards while map y counts
    // upwards.
    EXPECT_EQ(kRed, pixel(image, 20, 20));
    EXPECT_EQ(kRed, pixel(image, 80, 85));
    EXPECT_EQ(kClear, pixel(image, 50, 50)) << "the hole";
    EXPECT_EQ(kClear, pixel(image, 5, 5)) << "outside";
    EXPECT_EQ(kClear, pixel(image, 95, 50));
}

TEST(MapRendererTest, LaterLayersCoverEarlierOnesAndTheBackgroundLiesUnder) {
    TempDir dir;
    // The squares overlap only in 40..60 by 40..60, so one picture offers a place for each case:
    // the first layer alone, both, the second alone, and neither.
    const TestMap built = buildMap(dir, {{"under",
                                          "\tfill colour:(255,0,0)\n\tline style:none\n",
                                          {"POLYGON((" + square(0, 0, 60, 60) + "))"}},
                                         {"over",
                                          "\tfill colour:(0,0,255)\n\tline style:none\n",
                                          {"POLYGON((" + square(40, 40, 100, 100) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    // The request is kept in a variable because the same one is drawn again below with a list of
    // layers.
    TERVARenderRequest r = request(0, 0, 100, 100, 100, 100);
    r.background.setRGB(0, 255, 0);
    r.background.setAlpha(1.0);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    // Pixel (10,90) is the map point (10.5,9.5), in the lower square only; (90,10) is (90.5,89.5),
    // in the upper square only; (90,90) is (90.5,9.5), in neither.
    EXPECT_EQ(kRed, pixel(image, 10, 90));
    EXPECT_EQ(kBlue, pixel(image, 50, 50)) << "both layers: the later one";
    EXPECT_EQ(kBlue, pixel(image, 90, 10));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel(image, 90, 90)) << "background";

    // Only the layers asked for, still in the map's order.
    r.layers = {"under"};
    ASSERT_EQ(0, renderer.render(r, image));
    // The point (50.5,49.5) was blue before. Red here shows that the second layer was left out,
    // and that drawing into a used image replaces its old content.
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
    // The upper limit of the layer is 3571 and the full cover gives 3571.43, so the first case
    // below misses the limit by less than one half.
    EXPECT_NEAR(3571.43, renderer.scaleDenominator(TERVACover(0, 0, 100, 100), 100), 0.01);
    // With 100 pixels a side the scale is size / 100 / 0.00028. That makes 3567.9 for 99.9 m and
    // 703.6 for 19.7 m, both within 700..3571, but 696.4 for 19.5 m, which is below the lower
    // limit.
    struct Case {
        double size;  // of the cover, in metres
        bool drawn;
    } cases[] = {{100, false}, {99.9, true}, {20, true}, {19.7, true}, {19.5, false}};
    for (const Case& c : cases) {
        TERVARenderedImage image;
        ASSERT_EQ(0, renderer.render(request(0, 0, c.size, c.size, 100, 100), image));
        // The centre is compared because the layer keeps its default outline, which could colour
        // pixels at the edge of the cover.
        EXPECT_EQ(c.drawn ? kRed : kClear, pixel(image, 50, 50)) << c.size;
    }
}

TEST(MapRendererTest, GeographicMapsCountDegreesAtTheEquator) {
    TempDir dir;
    // GeoJSON coordinates are longitude and latitude in degrees, which is what makes the map
    // geographic. The layer is read from this file through an agent file written by hand, not
    // through buildMap.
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
    // One map unit is one degree here and counts as 111319.49 m. The comparison is exact, so a
    // constant with more decimals would fail it.
    EXPECT_EQ(111319.49, renderer.getMetresPerUnit());
    // One degree over 256 pixels is 434.84 m a pixel, and divided by 0.00028 that gives a scale of
    // about 1:1,553,006.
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
    // Without smoothing a pixel is either painted in full or not at all, so the dash ends fall on
    // whole columns and the exact comparison with kBlue holds.
    r.antiAlias = false;
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    std::string row;
    // The line covers y 49..51, which is rows 49 and 50; row 49 is read. The 24 columns hold two
    // periods of 8 + 4 pixels, and the pattern starts with a dash because the line starts at the
    // left edge of the picture.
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
    // Ten pixels a side are enough, since the polygon fills the whole cover and each pixel inside
    // has the same colour.
    TERVARenderRequest r = request(0, 0, 100, 100, 10, 10);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(r, image));
    // On a transparent background the opacity shows in the alpha alone and the blue stays at 255.
    // Half of 255 is 127.5, so the test lets the alpha round either way.
    const Rgba alone = pixel(image, 5, 5);
    EXPECT_EQ(0, alone.r);
    EXPECT_EQ(255, alone.b);
    EXPECT_NEAR(128, alone.a, 1);
    r.background.setRGB(255, 255, 255);
    r.background.setAlpha(1.0);
    ASSERT_EQ(0, renderer.render(r, image));
    // Over opaque white, red becomes 255 * (1 - 0.5) = 127.5. Blue is 255 in both the layer and
    // the background, so it must stay exact, and the result is opaque again.
    const Rgba over = pixel(image, 5, 5);
    EXPECT_NEAR(127, over.r, 1);
    EXPECT_EQ(255, over.b);
    EXPECT_EQ(255, over.a);
}

TEST(MapRendererTest, ImagesShowWhatLiesBeneathThroughTheirTransparentColour) {
    TempDir dir;
    // 20 x 20 pixels of 2 m over 20..60, 20..60: black (the see-through
    // colour) on the left half, green on the right, with a black block in
    // the green that does not reach the image's edge.
    writeRgbRaster(dir.file("photo.tif"), 20, 20, 20, 60, 2, [](int column, int row) {
        // The left half touches the edge of the image, so its black becomes see-through. It covers
        // x 20..40 on the map.
        if (column < 10) return 0x000000;
        // These four by four cells lie at x 48..56 and y 36..44, with green on all sides. Their
        // black has the transparent colour too but is drawn, because it is not joined to the edge.
        if (column >= 14 && column < 18 && row >= 8 && row < 12) return 0x000000;
        return 0x00ff00;
    });
    // The ground reaches only up to y = 50 while the image spans 20..60, so both the see-through
    // and the green part can be looked at with and without something beneath. The image layer is
    // drawn over the ground.
    const TestMap built =
        buildMap(dir,
                 {{"ground",
                   "\tfill colour:(255,0,0)\n\tline style:none\n",
                   {"POLYGON((" + square(0, 0, 100, 50) + "))"}}},
                 imageRecord(dir, "photo", "photo.tif", "\ttransparent colour:(0,0,0)\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(request(0, 0, 100, 100, 100, 100), image));
    const Rgba kGreen{0, 255, 0, 255};
    // Each pixel is chosen by its map point: (52,60) is (52.5,39.5), which falls in column 16, row
    // 10 of the raster and so in the black block, while (30,45) is (30.5,54.5), above the ground's
    // edge.
    struct Case {
        unsigned int x, y;
        Rgba expected;
        const char* what;
    } cases[] = {
        {30, 70, kRed, "see-through half over the ground"},
        {30, 45, kClear, "see-through half over nothing"},
        {50, 70, kGreen, "the image over the ground"},
        {50, 45, kGreen, "the image over nothing"},
        {52, 60, kBlack, "black inside the green, away from the edge: drawn"},
        {70, 70, kRed, "beside the image"},
        {70, 30, kClear, "beside the image, over nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, pixel(image, c.x, c.y)) << c.what;

    // The same picture half as wide: the image read at that resolution.
    ASSERT_EQ(0, renderer.render(request(0, 0, 100, 100, 50, 100), image));
    // Pixels are now 2 m wide and still 1 m high. Column 25 has its centre at x = 51, in the green
    // half, and column 15 at x = 31, in the see-through half.
    EXPECT_EQ(kGreen, pixel(image, 25, 45));
    EXPECT_EQ(kRed, pixel(image, 15, 70));
}

TEST(MapRendererTest, ShapesFarBeyondThePictureKeepTheirPlace) {
    // Seen through a window of 1 m at 64 pixels, the corners lie 640
    // million pixels away, beyond the reach of Cairo's fixed-point paths.
    TempDir dir;
    // The line and one side of the triangle share the diagonal y = x, and the tip (100.5,100.5) is
    // the middle of the window. No fill colour is given, so the triangle takes the default grey
    // (200,200,200).
    const TestMap built =
        buildMap(dir, {{"far",
                        "\tcolour:(0,0,255)\n\tline width:3\n",
                        {"LINESTRING(-1e7 -1e7,1e7 1e7)",
                         "POLYGON((-1e7 -1e7,1e7 -1e7,100.5 100.5,-1e7 -1e7))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    // Both modes are tried, since smoothing changes how edges are painted but must not move the
    // shapes.
    for (bool antiAlias : {true, false}) {
        TERVARenderRequest r = request(100, 100, 101, 101, 64, 64);
        r.antiAlias = antiAlias;
        TERVARenderedImage image;
        ASSERT_EQ(0, renderer.render(r, image));
        // The line runs along the diagonal, the triangle's tip is the
        // centre.
        for (const auto& at : {std::make_pair(10u, 53u), std::make_pair(53u, 10u)}) {
            // In a picture of 64 rows the diagonal runs through the pixels whose x and y add up to
            // 63, such as (10,53) and (53,10). The second lies beyond the tip, where only the line
            // is left to draw.
            const Rgba p = pixel(image, at.first, at.second);
            // The limits leave room for blending at the edges of the 3 pixel line, yet tell its
            // blue from the grey fill and from the empty background.
            EXPECT_TRUE(p.b > 200 && p.r < 60 && p.a > 200)
                << antiAlias << ": the line at " << at.first << "," << at.second << ": " << p;
        }
        // Pixel (32,50) lies over about (100.51,100.21), below the tip and well clear of both
        // sloping sides.
        EXPECT_EQ((Rgba{200, 200, 200, 255}), pixel(image, 32, 50))
            << antiAlias << ": inside the triangle";
        EXPECT_EQ(kClear, pixel(image, 32, 20)) << antiAlias << ": above its tip";
        EXPECT_EQ(kClear, pixel(image, 5, 5)) << antiAlias;
    }
}

TEST(MapRendererTest, StyleTagsGiveTheLayersLook) {
    TempDir dir;
    // The tags mix spellings on purpose: color beside colour, values in capitals, and joinmitter,
    // which has to be understood as JOINMITER.
    const TestMap built = buildMap(
        dir, {{"styled",
               "\tcolor:(10,20,30,0.5)\n\tfill color:(40,50,60)\n\tline style:DASH\n"
               "\tfill style:Horizontal Lines\n\tjoin style:joinmitter\n\tcap style:capround\n"
               "\tline width:2.5\n\topacity:0.75\n",
               {"POINT(1 1)"}},
              {"plain", "", {"POINT(1 1)"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    // getDispAtts returns the attributes by a more general type. The cast gives null when they are
    // not those of a vector layer, hence the check before they are used.
    const auto* styled =
        dynamic_cast<const TERVAVectorDisplayAttributes*>(built.map->getDispAtts("styled"));
    ASSERT_NE(nullptr, styled);
    unsigned char r, g, b;
    styled->getPenColour().getRGBc(r, g, b);
    EXPECT_EQ(10 + 20 + 30, r + g + b);
    // The fourth number of the colour is the alpha of the pen alone. The opacity of the layer,
    // 0.75, is kept beside it and not multiplied in.
    EXPECT_EQ(0.5, styled->getPenColour().getAlpha());
    styled->getBrushColour().getRGBc(r, g, b);
    EXPECT_EQ(40 + 50 + 60, r + g + b);
    EXPECT_EQ(TERVAPen::DASHLINE, styled->getLineStyle());
    EXPECT_EQ(TERVABrush::HORIZONTALFILL, styled->getFillStyle());
    EXPECT_EQ(TERVAPen::JOINMITER, styled->getJoinStyle());
    EXPECT_EQ(TERVAPen::CAPROUND, styled->getCapStyle());
    EXPECT_EQ(2.5, styled->getPenWidth());
    EXPECT_EQ(0.75, styled->getOpacity());

    // Without tags: the default look, and the scale limits beside it.
    const auto* plain =
        dynamic_cast<const TERVAVectorDisplayAttributes*>(built.map->getDispAtts("plain"));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(1.0, plain->getPenWidth());
    EXPECT_EQ(TERVABrush::SOLIDFILL, plain->getFillStyle());
    // Both start at -1, a value no scale limit has, so that the 0 found below must have been
    // written by the call. It succeeds even though the layer has no display scale tag.
    double min = -1, max = -1;
    EXPECT_TRUE(built.map->getDisplayScales("plain", min, max));
    EXPECT_EQ(0.0, min);
}

TEST(MapRendererTest, HatchingsAndPointSymbols) {
    TempDir dir;
    // The field ends at y = 52, which is row 47, so the 24 rows read below lie inside it and the
    // point at row 70 stands on empty background.
    const TestMap built = buildMap(dir, {{"field",
                                          "\tfill colour:(0,0,255)\n\tfill style:horizontal lines\n"
                                          "\tline style:none\n",
                                          {"POLYGON((" + square(0, 52, 100, 100) + "))"}},
                                         {"wells", "\tcolour:(255,0,0)\n", {"POINT(50.5 29.5)"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(request(0, 0, 100, 100, 100, 100), image));
    // One line in every eight rows, on rows 4, 12, 20 ... of the picture.
    std::string column;
    // The hatch lines run across the picture, so one column shows the pattern. Blue at full
    // strength means that a line fills its row and does not blur over two.
    for (unsigned int y = 0; y < 24; ++y) column += pixel(image, 30, y) == kBlue ? '#' : '.';
    EXPECT_EQ("....#.......#.......#...", column);
    // A disc of five pixels in the pen's colour around the point.
    EXPECT_EQ(kRed, pixel(image, 50, 70));
    EXPECT_EQ(kRed, pixel(image, 51, 70));
    EXPECT_EQ(kRed, pixel(image, 50, 71));
    EXPECT_EQ(kClear, pixel(image, 54, 70));
    EXPECT_EQ(kClear, pixel(image, 50, 74));
}

TEST(MapRendererTest, ImageLayersTakeTheirOpacityAndNeedTheirFiles) {
    TempDir dir;
    // Four by four cells of 10 m, drawn below at 10 m a pixel, so each pixel shows one cell and
    // nothing is resampled between different colours.
    writeRgbRaster(dir.file("photo.tif"), 4, 4, 0, 40, 10, [](int, int) { return 0x808080; });
    const TestMap built =
        buildMap(dir, {}, imageRecord(dir, "photo", "photo.tif", "\topacity:0.5\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderedImage image;
    ASSERT_EQ(0, renderer.render(request(0, 0, 40, 40, 4, 4), image));
    const Rgba half = pixel(image, 1, 1);
    // The grey 0x80 is 128 and stays so, as the opacity goes into the alpha only. Both values
    // being about 128 is a coincidence of the numbers chosen.
    EXPECT_EQ(128, half.r);
    EXPECT_NEAR(128, half.a, 1);

    // The map is built and has been drawn once when the file goes. The next drawing must notice
    // it, so the pixels may not come from an earlier reading.
    ASSERT_EQ(0, std::remove(dir.file("photo.tif").c_str()));
    EXPECT_EQ(TERVAMapRenderer::IMAGE_UNREADABLE,
              renderer.render(request(0, 0, 40, 40, 4, 4), image));
    // The image held the first picture until now. A drawing that fails must leave it empty, not
    // with the old content.
    EXPECT_TRUE(image.isEmpty());
    // Outside the picture an image is not read at all.
    EXPECT_EQ(0, renderer.render(request(100, 100, 140, 140, 4, 4), image));
}

TEST(MapRendererTest, OneMapDrawsFromSeveralThreadsAtOnce) {
    TempDir dir;
    writeRgbRaster(dir.file("photo.tif"), 8, 8, 0, 100, 12.5,
                   [](int column, int row) { return (column + row) % 2 ? 0x204060 : 0x000000; });
    // The layers bring together hatching, a hole, dotted lines, opacity and an image with a
    // transparent colour, so that the threads pass through many parts of the renderer at the same
    // time.
    const TestMap built =
        buildMap(dir,
                 {{"parcels",
                   "\tfill colour:(200,40,40)\n\tfill style:diagonal crossed pattern\n",
                   {"POLYGON((" + square(10, 10, 60, 60) + "),(" + square(20, 20, 30, 30) + "))",
                    "POLYGON((" + square(50, 50, 90, 90) + "))"}},
                  {"paths",
                   "\tline style:dot\n\topacity:0.6\n",
                   {"LINESTRING(0 0,100 100)", "LINESTRING(0 100,100 0)"}}},
                 imageRecord(dir, "photo", "photo.tif", "\ttransparent colour:(0,0,0)\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    const TERVARenderRequest r = request(0, 0, 100, 100, 128, 128);
    TERVARenderedImage alone;
    ASSERT_EQ(0, renderer.render(r, alone));
    // The length is given because the pixels contain zero bytes, at which a plain C string would
    // end. The comparison takes in whole rows of getStride() bytes.
    const std::string expected(reinterpret_cast<const char*>(alone.getData()),
                               alone.getStride() * alone.getHeight());

    std::vector<std::thread> threads;
    // Each thread adds to its own element only, so no lock is needed, and the counts are read
    // after the threads are joined.
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                TERVARenderedImage image;
                // A thread that fails stops early and leaves its count below 20, which the
                // comparison after the loop reports.
                if (renderer.render(r, image) != 0) return;
                same[t] += std::string(reinterpret_cast<const char*>(image.getData()),
                                       image.getStride() * image.getHeight()) == expected;
            }
        });
    // Joining makes the counts visible here, and it must happen before the vector goes, since
    // destroying a thread that is still joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(4, 20), same) << "every picture as the one drawn alone";
}

TEST(MapRendererTest, RefusesRequestsItCannotDraw) {
    TempDir dir;
    const TestMap built = buildMap(dir, {{"a", "", {"POLYGON((" + square(0, 0, 10, 10) + "))"}}});
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Apart from the default request, each case spoils one thing and leaves the rest valid, so the
    // status can only come from the bound or size named. 4294967295 is the largest 32-bit unsigned
    // number, which would turn into -1 or wrap to 0 in careless arithmetic.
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
        // The string starts filled to show that a refused request clears it. The same request must
        // give the same status whether it is drawn into an image or written as PDF.
        std::string bytes = "old";
        EXPECT_EQ(c.status, renderer.render(c.request, TERVAMapRenderer::PDF, bytes)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    TERVARenderRequest unknown = request(0, 0, 10, 10, 10, 10);
    // The map has layer a but not b. One unknown name refuses the whole request; the known layer
    // is not drawn by itself.
    unknown.layers = {"a", "b"};
    TERVARenderedImage image;
    EXPECT_EQ(TERVAMapRenderer::UNKNOWN_LAYER, renderer.render(unknown, image));
    EXPECT_TRUE(image.isEmpty());
    std::string bytes;
    EXPECT_EQ(TERVAMapRenderer::UNKNOWN_FORMAT,
              renderer.render(request(0, 0, 10, 10, 10, 10),
                              static_cast<TERVAMapRenderer::Format>(3), bytes));
    // An image that was never drawn into has no picture to encode.
    EXPECT_EQ(TERVAMapRenderer::CAIRO_FAILURE, TERVARenderedImage().encodePng(bytes));

    // Every code has a sentence of its own; other values have none.
    for (long code = TERVAMapRenderer::EMPTY_COVER; code <= TERVAMapRenderer::IMAGE_UNREADABLE;
         ++code)
        EXPECT_NE(nullptr, TERVAMapRenderer::statusText(code)) << code;
    // Zero means success and has no sentence. The loop above needs the codes to follow one another
    // without gaps from EMPTY_COVER to IMAGE_UNREADABLE.
    EXPECT_EQ(nullptr, TERVAMapRenderer::statusText(0));
    // A new code with a sentence placed after IMAGE_UNREADABLE makes this line fail; the end of
    // the loop and this check then have to move to the new last code.
    EXPECT_EQ(nullptr, TERVAMapRenderer::statusText(TERVAMapRenderer::IMAGE_UNREADABLE + 1));
}

}  // namespace
