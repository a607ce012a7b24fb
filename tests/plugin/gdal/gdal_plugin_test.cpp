// The GDAL plug-in end to end: data made with GDAL's and SQLite's own APIs
// in a temporary directory, an agent file naming it, the plug-in loaded
// through TERVAPlugInLoader, the map built through
// TERVASpatialAgent::createMap, and what the map answers.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GdalMapBuild.h"
#include "GdalTestData.h"
#include "TERVADataItem.h"
#include "TERVAImage.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerMap.h"
#include "TERVALayerQuery.h"
#include "TERVAMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASeeThroughMask.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "TestSupport.h"
#include "plugins/gdal/TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// Loads the plug-in once per test program, as an application would.
class PlugInEnvironment : public ::testing::Environment {
public:
    // Runs before the first test. GDAL's drivers are registered here for the helpers that write
    // test data, and a failed load is fatal, so no test runs without the plug-in. The loader is a
    // local, and the tests count on the plug-in staying loaded after it is gone.
    void SetUp() override {
        GDALAllRegister();
        TERVAPlugInLoader loader;
        ASSERT_EQ(0, loader.load(TERVA_GDAL_PLUGIN)) << loader.getError();
    }
};
// The initialiser registers the environment before main starts. GoogleTest owns the object from
// then on and deletes it, so nothing here may do so.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

// The order matters: the values of each feature are given in this order, and the attribute
// descriptions are expected in it too.
const std::vector<TestField> kFields = {
    {"name", OFTString}, {"rank", OFTInteger}, {"weight", OFTReal}};

// A deterministic mixture of points, line strings and polygons (some with a
// hole) over 0..1000 x 0..1000, on a grid of 1/1000, plus shapes made to
// meet a query window's cover but not the window.
struct Scene {
    // The same geometry twice: as shapes for the test's own intersection check, and as WKT for the
    // data file. The two must agree, or the expected answer is about other data than the map's.
    struct Item {
        std::vector<Shape> parts;  // several for a multi-geometry
        std::string wkt;
    };
    // An item's index is written as its "rank", which is how a member found by the map is traced
    // back to its shape.
    std::vector<Item> items;

    // The scene must be the same each time it is made, hence the fixed seed. The last three items
    // are looked up by their distance from the end, so new items have to be added before them.
    Scene() {
        std::mt19937 random(20240611u);
        // Whole thousandths are drawn and divided by 1000, so 123456 becomes 123.456. Query
        // windows can then put their edges between two grid values, where no drawn point can lie.
        std::uniform_int_distribution<int> coordinate(0, 1000000);
        std::uniform_int_distribution<int> size(2000, 60000);
        const auto at = [&] { return coordinate(random) / 1000.0; };
        for (int i = 0; i < 240; ++i) {
            const double x = at(), y = at();
            // Sides are 2 to 60 units long, small against the scene's 1000, so that windows
            // separate the shapes. Both are drawn even for kinds that do not use them, which keeps
            // the random sequence in step.
            const double w = size(random) / 1000.0, h = size(random) / 1000.0;
            Shape shape;
            // The four kinds take turns, which gives 60 of each in 240 items. Coordinates are
            // listed flat as x, y pairs.
            switch (i % 4) {
                case 0:
                    shape = {Shape::POINT, {{x, y}}};
                    break;
                case 1:
                    shape = {Shape::LINE, {{x, y, x + w, y + h / 3, x + w / 2, y + h}}};
                    break;
                case 2:
                    shape = {Shape::POLYGON, {{x, y, x + w, y, x + w, y + h, x, y + h}}};
                    break;
                case 3:  // a square with a square hole
                    // The first list is the outer ring and the second the hole, from a quarter to
                    // three quarters of the side. With x=100, y=200, w=40 the square covers
                    // 100..140 by 200..240 and the hole 110..130 by 210..230.
                    shape = {Shape::POLYGON,
                             {{x, y, x + w, y, x + w, y + w, x, y + w},
                              {x + w / 4, y + w / 4, x + w * 3 / 4, y + w / 4, x + w * 3 / 4,
                               y + w * 3 / 4, x + w / 4, y + w * 3 / 4}}};
                    break;
            }
            add({shape});
        }
        // Covers that meet the window (500,500)-(520,520) while the shapes
        // do not: a diagonal line passing by, and a ring around it.
        add({{Shape::LINE, {{400.0, 560.0, 560.0, 400.0}}}});
        // The hole, 490..530 in both directions, encloses the window, so the ring's area never
        // touches it although its cover contains it.
        add({{Shape::POLYGON,
              {{450.0, 450.0, 570.0, 450.0, 570.0, 570.0, 450.0, 570.0},
               {490.0, 490.0, 530.0, 490.0, 530.0, 530.0, 490.0, 530.0}}}});
        // A multi-point: one member per part.
        Item multi;
        // The WKT is written by hand because add() derives it from the first part alone. One part
        // lies in the window (500,500)-(520,520) and the other far away, so the two must be told
        // apart although they share one feature.
        multi.parts = {{Shape::POINT, {{505.0, 505.0}}}, {Shape::POINT, {{900.0, 900.0}}}};
        multi.wkt = "MULTIPOINT ((505 505),(900 900))";
        items.push_back(multi);
    }

    // Only for items of a single part: the WKT is made from parts[0], and further parts would be
    // missing from the data file.
    void add(const std::vector<Shape>& parts) { items.push_back({parts, wktOf(parts[0])}); }

    // Turns the items into features with name, rank and weight, where the rank is the item's index
    // and item 8 weighs 2.0. One more feature without a geometry is added at the end.
    std::vector<TestFeature> features() const {
        std::vector<TestFeature> out;
        for (std::size_t i = 0; i < items.size(); ++i)
            out.push_back({items[i].wkt,
                           {TestValue::of(("item " + std::to_string(i)).c_str()),
                            TestValue::of(static_cast<int>(i)), TestValue::of(i / 4.0)}});
        // A feature without a geometry has no place on the map.
        out.push_back({"", {TestValue::of("nowhere"), TestValue::of(-1), TestValue::none()}});
        // The extra feature's rank of -1 belongs to no item, so expected() cannot contain it. Were
        // it to become a member, it would show up as a surplus in the comparison.
        return out;
    }

    // The "rank" of every part that meets `box`, one entry per part.
    std::multiset<int> expected(const Box& box) const {
        // A multiset, because both parts of the multi-point carry the same rank: a window over the
        // whole scene must give that rank twice.
        std::multiset<int> ranks;
        for (std::size_t i = 0; i < items.size(); ++i)
            for (const Shape& part : items[i].parts)
                if (meets(part, box)) ranks.insert(static_cast<int>(i));
        return ranks;
    }
};

}  // namespace

// Compares the map's answers with a plain walk over all shapes by meets(), which uses neither the
// plug-in nor the map. Agreement in both directions means that nothing is missed and nothing is
// found by its cover alone.
TEST(GdalPlugInTest, QueryByCoverFindsExactlyTheGeometriesThatMeetTheWindow) {
    TempDir dir;
    const Scene scene;
    // The record names "data" relative to the agent file's place, so this also exercises the
    // resolving of a relative directory.
    ASSERT_EQ(0, mkdir(dir.file("data").c_str(), 0755));
    writeVector(dir.file("data/scene.geojson"), "GeoJSON", "scene", kFields, scene.features());

    const Built built = build(dir, record("scene", "data", {"scene.geojson"}));
    ASSERT_EQ(0, built.agentStatus);
    ASSERT_EQ(0, built.status) << built.detail;
    ASSERT_TRUE(built.map != nullptr);

    // Edges ending in 5 ten-thousandths fall between the scene's grid of thousandths, so no drawn
    // point sits on them and rounding cannot decide the result. The thin strip is 0.0002 wide and
    // still has to find the shapes that cross it.
    const Box windows[] = {
        {500.0, 500.0, 520.0, 520.0},  // in the hole, beside the diagonal
        {100.0005, 100.0005, 300.0005, 250.0005},
        {0.0, 0.0, 1000.0, 1000.0},         // everything
        {-50.0, -50.0, 30.0005, 1200.0},    // beyond the map's cover
        {700.1234, 10.5, 700.1236, 990.5},  // a thin strip
        {2000.0, 2000.0, 3000.0, 3000.0},   // outside the map
    };
    for (const Box& box : windows) {
        long status = -1;
        const std::vector<TERVAObjectId> ids = query(
            *built.map, {"scene"}, TERVACover(box.minX, box.minY, box.maxX, box.maxY), status);
        ASSERT_EQ(0, status);
        std::multiset<int> found;
        for (const TERVAObjectId& id : ids) {
            long fetched = 0;
            const TERVASpoType object = built.map->getObject(id, fetched);
            ASSERT_TRUE(object != nullptr);
            // The query result could also hold objects of other kinds; the cast proves that each
            // one is a member of a layer.
            const auto* feature = dynamic_cast<const TERVALayerFeature*>(object.ptr());
            ASSERT_NE(nullptr, feature) << "only members enter the result";
            EXPECT_STREQ("scene", feature->getLayerName().c_str());
            found.insert(static_cast<int>(numberOf(*object, "rank")));
        }
        // Guards against a comparison of two nearly empty sets. It applies to the second and third
        // windows, 200 and 1000 units wide; the last one is just as wide but starts at 2000,
        // outside the scene.
        if (box.maxX - box.minX > 100 && box.minX < 1000) {
            EXPECT_LT(10u, found.size()) << "a window that finds little";
        }
        // Comparing multisets ignores the order in which the map returns members but still counts
        // duplicates.
        EXPECT_EQ(scene.expected(box), found)
            << "window " << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY;
    }

    // The window in the hole: the ring's and the diagonal's covers meet it,
    // their geometries do not; the multi-point's first part does.
    long status = 0;
    const std::vector<TERVAObjectId> hole =
        query(*built.map, {"scene"}, TERVACover(500, 500, 520, 520), status);
    std::multiset<int> ranks;
    for (const TERVAObjectId& id : hole)
        ranks.insert(static_cast<int>(numberOf(*built.map->getObject(id, status), "rank")));
    // There are 240 drawn items and three special ones, 243 in all, so the diagonal has index 240,
    // the ring 241 and the multi-point 242.
    const int diagonal = static_cast<int>(scene.items.size()) - 3;
    const Box window = {500, 500, 520, 520};
    for (int item : {diagonal, diagonal + 1}) {
        // Their covers do meet the window ...
        const std::vector<double>& outer = scene.items[item].parts[0].parts[0];
        // The cover starts at the first point and grows over the flat list of x, y pairs, which
        // needs no artificial start value.
        Box cover = {outer[0], outer[1], outer[0], outer[1]};
        for (std::size_t i = 0; i < outer.size(); i += 2) {
            cover = {std::min(cover.minX, outer[i]), std::min(cover.minY, outer[i + 1]),
                     std::max(cover.maxX, outer[i]), std::max(cover.maxY, outer[i + 1])};
        }
        // Asks for more than a meeting of covers: the window lies wholly inside, as for the
        // diagonal with 400..560 in both directions. A search by covers alone would therefore have
        // to return both shapes.
        EXPECT_TRUE(cover.minX <= window.minX && window.maxX <= cover.maxX &&
                    cover.minY <= window.minY && window.maxY <= cover.maxY);
        // ... their geometries do not.
        EXPECT_FALSE(meets(scene.items[item].parts[0], window));
    }
    EXPECT_EQ(0u, ranks.count(diagonal));
    EXPECT_EQ(0u, ranks.count(diagonal + 1));
    // Exactly one: the part at (505,505) is in the window and the part at (900,900) is not. A
    // count of 2 would mean that parts are found through their whole feature.
    EXPECT_EQ(1u, ranks.count(diagonal + 2));
}

TEST(GdalPlugInTest, LayerFeaturesAndMapHoldWhatTheDataFileSays) {
    TempDir dir;
    // Three features that give four members, each with a different gap: "Ring" has a null rank,
    // "Square" a null weight, and "Main" has every value. The expectations below are read off
    // these lines.
    writeVector(dir.file("roads.geojson"), "GeoJSON", "roads", kFields,
                {{"LINESTRING (0 0,10 0,10 5)",
                  {TestValue::of("Main"), TestValue::of(3), TestValue::of(2.5)}},
                 {"MULTILINESTRING ((20 20,30 30),(40 40,45 50))",
                  {TestValue::of("Ring"), TestValue::none(), TestValue::of(0.5)}},
                 {"POLYGON ((0 20,5 20,5 25,0 25,0 20))",
                  {TestValue::of("Square"), TestValue::of(1), TestValue::none()}}});

    // ROOTDIR stands for the agent file's own directory here, as the layer's file name below
    // confirms. The display scale tag has to reach the layer, its members and the map's look-up by
    // name.
    const Built built =
        build(dir, record("roads", "ROOTDIR", {"roads.geojson"}, "\tdisplay scale:(100,25000)\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVALayerMap& map = built.layerMap();

    // The caller's collection holds the layer; the dictionary its members.
    ASSERT_EQ(1u, built.objects.getCount());
    const TERVALayer* layer = layerNamed(built.objects, "roads");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(dir.file("roads.geojson"), layer->getFileName());
    ASSERT_NE(nullptr, layer->getCover());
    EXPECT_EQ(TERVACover(0, 0, 45, 50), *layer->getCover());
    EXPECT_EQ(TERVACover(0, 0, 45, 50), *map.getCover());
    EXPECT_STREQ("EPSG:3857", map.getCoordSystem().getName());
    EXPECT_STREQ("test map", map.getName());
    EXPECT_EQ(100.0, layer->getMinDataScale());
    EXPECT_EQ(25000.0, layer->getMaxDataScale());
    double minScale = 0, maxScale = 0;
    EXPECT_TRUE(map.getDisplayScales("roads", minScale, maxScale));
    EXPECT_EQ(100.0, minScale);
    EXPECT_EQ(25000.0, maxScale);

    // The layer's own extent, found by name.
    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    // The four arrays are filled side by side: index 0 of each describes the same extent.
    ASSERT_EQ(0, map.getAllExtentInfo(names, numbers, kinds, states));
    ASSERT_EQ(1u, names.getCount());
    EXPECT_STREQ("roads", names[0]);
    EXPECT_STREQ("TERVALayer", kinds[0]);
    EXPECT_EQ(0u, numbers[0]);

    // Attribute descriptions: the OGR fields.
    TERVAArray<TERVAMetaAttribute> described;
    ASSERT_EQ(0, map.getAttribInfo(TERVAUString("roads"), described));
    ASSERT_EQ(3u, described.getCount());
    // Type names as OGR gives them, in the order of kFields.
    const char* expectedTypes[] = {"String", "Integer", "Real"};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(kFields[i].name, described[i].getName().c_str());
        EXPECT_STREQ(expectedTypes[i], described[i].getTypeName().c_str());
    }

    // The multi line string gives two members: four in all.
    long status = 0;
    const std::vector<TERVAObjectId> all =
        query(map, {"roads"}, TERVACover(-1, -1, 99, 99), status);
    ASSERT_EQ(0, status);
    // Asserted before the loop, so that a wrong number of members is reported as such and not as a
    // puzzle of missing names.
    ASSERT_EQ(4u, all.size());
    std::map<std::string, int> partsByName;
    for (const TERVAObjectId& id : all) {
        const TERVASpoType object = map.getObject(id, status);
        const auto& feature = dynamic_cast<const TERVALayerFeature&>(*object);
        // Compares addresses, not text: a member refers to its layer's one name string instead of
        // holding a copy, so the layer has to outlive the members' use of it.
        EXPECT_EQ(&layer->getLayerName(), &feature.getLayerName());
        // The scale limit comes from the record through the layer; the data file says nothing
        // about it.
        EXPECT_EQ(100.0, feature.getMinDataScale());
        // Counts members by feature name, which shows that both parts of "Ring" carry the
        // attributes of their common feature.
        ++partsByName[textOf(feature, "name")];
        const TERVAType<TERVAGeometry> geometry = feature.getGeometry(status);
        ASSERT_TRUE(geometry != nullptr);
        if (textOf(feature, "name") == "Main") {
            EXPECT_EQ(TERVAGeometry::LINESTRING, geometry->getType());
            EXPECT_EQ(3.0, numberOf(feature, "rank"));
            EXPECT_EQ(2.5, numberOf(feature, "weight"));
            EXPECT_EQ(0.0, numberOf(feature, "FID"));
        }
        if (textOf(feature, "name") == "Ring") {
            // A field that exists but is null must read as "no value", unlike a name the layer
            // does not have, which reads as "not found" below.
            EXPECT_EQ("(no value)", textOf(feature, "rank"));  // a null field
            EXPECT_EQ(1.0, numberOf(feature, "FID"));
        }
        if (textOf(feature, "name") == "Square") {
            EXPECT_EQ(TERVAGeometry::POLYGON, geometry->getType());
            EXPECT_EQ("(no value)", textOf(feature, "weight"));
        }
        EXPECT_EQ("(not found)", textOf(feature, "Name"));  // names are case-sensitive
    }
    const std::map<std::string, int> expectedParts = {{"Main", 1}, {"Ring", 2}, {"Square", 1}};
    EXPECT_EQ(expectedParts, partsByName);

    // Selection by geometry goes through the layer, geometry against
    // geometry: the point (7,3) lies in the line's cover, not on it.
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    TERVADList<TERVAUString> predicates;
    // The list names the layers to search.
    predicates.add(TERVAUString("roads"), TERVA::TAIL);
    // The line runs along y=0 to x=10 and then up to y=5. The point (7,3) is 3 units from either
    // piece, while (10,3) lies on the upright one.
    EXPECT_EQ(0, map.query(TERVAPointGeometry(7, 3), predicates, selection, &distances));
    EXPECT_EQ(0u, selection.getCount());
    EXPECT_EQ(0, map.query(TERVAPointGeometry(10, 3), predicates, selection, &distances));
    ASSERT_EQ(1u, selection.getCount());
    // One distance is handed back per selected object, so the two lists stay in step.
    EXPECT_EQ(1u, distances.getCount());
}

// Two files of different formats and with different fields become one layer. Attributes that only
// one file has must still be described, and must read as empty for members of the other.
TEST(GdalPlugInTest, FilesOfOneRecordFormOneLayerWithTheUnionOfTheirFields) {
    TempDir dir;
    // The points of the two files are kept apart, at (1,1) against (5,5) and (6,6), so that a
    // window can pick the members of the second file alone.
    writeVector(dir.file("a.gpkg"), "GPKG", "shops", {{"name", OFTString}, {"rank", OFTInteger}},
                {{"POINT (1 1)", {TestValue::of("Baker"), TestValue::of(1)}}});
    writeVector(dir.file("b.geojson"), "GeoJSON", "shops",
                {{"name", OFTString}, {"kind", OFTString}},
                {{"POINT (5 5)", {TestValue::of("Smith"), TestValue::of("forge")}},
                 {"POINT (6 6)", {TestValue::of("Cooper"), TestValue::of("barrels")}}});

    const Built built = build(dir, record("shops", "ROOTDIR", {"a.gpkg", "b.geojson"}));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVAArray<TERVAMetaAttribute> described;
    ASSERT_EQ(0, built.layerMap().getAttribInfo(TERVAUString("shops"), described));
    std::vector<std::string> names;
    for (const TERVAMetaAttribute& attribute : described)
        names.push_back(attribute.getName().c_str());
    // The first file's fields come first in their own order, then those the second file adds.
    // "name" occurs in both and is listed once.
    EXPECT_EQ((std::vector<std::string>{"name", "rank", "kind"}), names);

    long status = 0;
    const std::vector<TERVAObjectId> ids =
        query(*built.map, {"shops"}, TERVACover(4, 4, 7, 7), status);
    // Must hold before ids[0] is read. Either of the two members serves for the checks below,
    // since neither has a rank and both have a kind.
    ASSERT_EQ(2u, ids.size());
    const TERVASpoType smith = built.map->getObject(ids[0], status);
    // The layer describes "rank", so the answer is an empty value and not an unknown name.
    EXPECT_EQ("(no value)", textOf(*smith, "rank"));  // not a field of its file
    EXPECT_NE("(not found)", textOf(*smith, "kind"));
}

// One agent text with a vector record and a raster record of two files. The rasters become images
// beside the layer, each taking the record's name, scale limits and transparent colour.
TEST(GdalPlugInTest, RasterRecordsBecomeImagesWithTheRecordsScaleLimitsAndColour) {
    TempDir dir;
    // Two rasters side by side: 20 pixels of 2 units span x 100..140 for the first and 140..180
    // for the second, and 10 rows of -2 units run from y 50 down to 30.
    const double northUp[6] = {100.0, 2.0, 0.0, 50.0, 0.0, -2.0};
    const double shifted[6] = {140.0, 2.0, 0.0, 50.0, 0.0, -2.0};
    ASSERT_EQ(0, mkdir(dir.file("img").c_str(), 0755));
    writeRaster(dir.file("img/west.tif"), 20, 10, 3, northUp);
    writeRaster(dir.file("img/east.tif"), 20, 10, 1, shifted);
    writeVector(dir.file("roads.geojson"), "GeoJSON", "roads", kFields,
                {{"LINESTRING (100 30,180 40)", {}}});

    const Built built =
        build(dir, record("roads", "ROOTDIR", {"roads.geojson"}) +
                       record("aerial", "img", {"west.tif", "east.tif"},
                              "\tdisplay scale:(1000,-1)\n\ttransparent colour:(255,255,255)\n"));
    ASSERT_EQ(0, built.status) << built.detail;

    // The layer, then one image per file, in record order.
    ASSERT_EQ(3u, built.objects.getCount());
    EXPECT_NE(nullptr, dynamic_cast<const TERVALayer*>(built.objects[0].ptr()));
    // Index 1 is the western file with three bands and index 2 the eastern one with a single band,
    // which is what the conditional expectations below rely on.
    for (unsigned int i = 1; i < 3; ++i) {
        const auto* image = dynamic_cast<const TERVAImage*>(built.objects[i].ptr());
        ASSERT_NE(nullptr, image);
        EXPECT_STREQ("aerial", image->getTextualAttributes().getName());
        EXPECT_EQ(1000.0, image->getMinDataScale());
        // The tag's maximum of -1 stands for no upper limit and appears as the largest 32-bit
        // unsigned number, 2^32 - 1.
        EXPECT_EQ(4294967295.0, image->getMaxDataScale());
        const TERVAImageGeoHeader& header = image->getGeoHeader();
        EXPECT_EQ(20u, header.getWidth());
        EXPECT_EQ(10u, header.getHeight());
        EXPECT_EQ(i == 1 ? 100.0 : 140.0, header.getOriginX());
        EXPECT_EQ(50.0, header.getOriginY());
        EXPECT_EQ(2.0, header.getPixelSizeX());
        EXPECT_EQ(-2.0, header.getPixelSizeY());
        // Here the bytes per pixel equal the number of bands in each file, 3 and 1.
        EXPECT_EQ(i == 1 ? 3u : 1u, image->getFileImage().getBytesPerPixel());
        EXPECT_EQ(dir.file(i == 1 ? "img/west.tif" : "img/east.tif"),
                  image->getFileImage().getPath());
        const auto* mask = dynamic_cast<const TERVAPixelValueSTM*>(image->getStm());
        ASSERT_NE(nullptr, mask);
        ASSERT_EQ(1u, mask->getPixels().getCount());
        // The colour (255,255,255) packed into one number with a byte per component: 255 * 65536 +
        // 255 * 256 + 255. With all components equal, this does not show their order.
        EXPECT_EQ(0xFFFFFF, mask->getPixels()[0]);
    }
    // The map's cover takes in the images: x 100..180, y 30..50.
    EXPECT_EQ(TERVACover(100, 30, 180, 50), *built.map->getCover());
    double minScale = 0, maxScale = 0;
    EXPECT_TRUE(built.map->getDisplayScales("aerial", minScale, maxScale));
    EXPECT_EQ(1000.0, minScale);

    // A query over every extent finds the road and no image.
    long status = 0;
    const std::vector<TERVAObjectId> ids =
        query(*built.map, {"roads", "aerial"}, TERVACover(0, 0, 500, 500), status);
    EXPECT_EQ(0, status);
    // Naming the raster record in the query is no error; it simply adds nothing to the result.
    EXPECT_EQ(1u, ids.size());
}

// With both tags given, the layer's attribute descriptions come from the database table and not
// from the fields of the data file. The later cases check that a table name is treated as a name
// and not as a piece of SQL.
TEST(GdalPlugInTest, DatabaseAndTableTagsDescribeTheLayerFromSqlite) {
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("data").c_str(), 0755));
    writeVector(dir.file("data/houses.geojson"), "GeoJSON", "houses", kFields,
                {{"POINT (1 2)", {TestValue::of("Mill"), TestValue::of(1), TestValue::of(1.0)}}});
    // Inside quoted SQL names a double quote is written twice, so the table is called house"s and
    // one column odd "col". The last column has no type at all, which SQLite allows.
    runSql(dir.file("data/attributes.sqlite"),
           "CREATE TABLE \"house\"\"s\" (id INTEGER PRIMARY KEY, name VARCHAR(40), "
           "height NUMERIC(10, 2), \"odd \"\"col\"\"\" TEXT, plain);"
           "CREATE TABLE keep (x);");

    // The table name holds a double quote; the database lies in the layer's
    // directory.
    const Built built = build(dir, record("houses", "data", {"houses.geojson"},
                                          "\tdatabase:attributes.sqlite\n\ttable:house\"s\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVAArray<TERVAMetaAttribute> described;
    ASSERT_EQ(0, built.layerMap().getAttribInfo(TERVAUString("houses"), described));
    // In the table's column order. The length is the first number in the type's brackets: 40 for
    // VARCHAR(40), 10 for NUMERIC(10, 2), and 0 where there are no brackets.
    const TERVAMetaAttribute expected[] = {
        {TERVAUString("id"), TERVAUString("INTEGER"), 0},
        {TERVAUString("name"), TERVAUString("VARCHAR"), 40},
        {TERVAUString("height"), TERVAUString("NUMERIC"), 10},
        {TERVAUString("odd \"col\""), TERVAUString("TEXT"), 0},
        {TERVAUString("plain"), TERVAUString(""), 0},
    };
    // Five and not three: the data file's own fields do not appear among the descriptions. The
    // exact count also keeps the indexing below within bounds.
    ASSERT_EQ(5u, described.getCount());
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], described[i]) << i << ": " << described[i].getName().c_str();

    // Table names that would be SQL if spliced in are names of no table.
    struct Case {
        std::string table;
        long status;
    };
    // The first name would close the statement and drop a table if it were pasted into SQL. The
    // second includes the quotes as part of the name, so it does not match the existing table
    // keep.
    const Case cases[] = {
        {"keep); DROP TABLE keep; --", terva_gdal::Status::NO_SUCH_TABLE},
        {"\"keep\"", terva_gdal::Status::NO_SUCH_TABLE},
        {"missing", terva_gdal::Status::NO_SUCH_TABLE},
    };
    for (const Case& c : cases) {
        const Built failed =
            build(dir, record("houses", "data", {"houses.geojson"},
                              "\tdatabase:attributes.sqlite\n\ttable:" + c.table + "\n"));
        // The loop expects the whole map to fail, with no objects handed over, and the detail to
        // repeat the table name exactly as the tag gave it.
        EXPECT_EQ(c.status, failed.status) << c.table;
        EXPECT_TRUE(failed.map == nullptr);
        EXPECT_EQ(0u, failed.objects.getCount());
        EXPECT_NE(std::string::npos, failed.detail.find(c.table)) << failed.detail;
    }
    // Runs after the failed cases on purpose: the table keep can be found only if the DROP TABLE
    // text above was never executed.
    const Built kept = build(dir, record("houses", "data", {"houses.geojson"},
                                         "\tdatabase:attributes.sqlite\n\ttable:keep\n"));
    EXPECT_EQ(0, kept.status) << kept.detail;
}

// The record keeps a wildcard's matches cut before their first "." (the
// shapefiles' "r0001" ...); the plug-in opens the files on disk.
TEST(GdalPlugInTest, AWildcardOverAThousandShapefilesMapsAsOneLayer) {
    TempDir dir;
    ASSERT_TRUE(terva_test::makeDirectory(dir.file("roads")));
    // Each file holds one point at x = its number, with the same number in attribute "n", so
    // position and attribute can be checked against each other.
    constexpr int kFiles = 1000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        // Four digits with leading zeros give r0000 to r0999, which keeps the names equal in
        // length and in numeric order when sorted.
        std::snprintf(name, sizeof name, "roads/r%04d.shp", i);
        writeVector(dir.file(name), "ESRI Shapefile", "r", {{"n", OFTInteger}},
                    {{"POINT (" + std::to_string(i) + " 0)", {TestValue::of(i)}}});
    }
    // Side files of other extensions are not matched by "*.shp".
    writeFile(dir.file("roads/readme.txt"), "not data\n");

    const Built built = build(dir, record("roads", "roads", {"*.shp"}));
    ASSERT_EQ(0, built.agentStatus);
    ASSERT_EQ(0, built.status) << built.detail;
    long status = 0;
    const std::vector<TERVAObjectId> all =
        query(*built.map, {"roads"}, TERVACover(-1, -1, kFiles, 1), status);
    ASSERT_EQ(0, status);
    // One member per file: the window runs from x -1 to 1000 and takes in the points 0 to 999.
    // Side files that the shapefile driver writes next to each .shp must not add to the count.
    EXPECT_EQ(static_cast<std::size_t>(kFiles), all.size());
    // From 9.5 to 12.5 only the points 10, 11 and 12 fit, which come from three different files.
    const std::vector<TERVAObjectId> some =
        query(*built.map, {"roads"}, TERVACover(9.5, -1, 12.5, 1), status);
    ASSERT_EQ(3u, some.size());
    std::vector<double> numbers;
    for (const TERVAObjectId& id : some)
        numbers.push_back(numberOf(*built.map->getObject(id, status), "n"));
    // Sorted first because the order of a query's result is not what is being tested.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<double>{10, 11, 12}), numbers);
}

// A table of agent records that must each fail in one particular way. A failure is expected as a
// status code, a null map, an empty collection and a detail that names the cause.
TEST(GdalPlugInTest, FailuresComeBackAsStatusCodesWithTextAndDetail) {
    TempDir dir;
    writeFile(dir.file("broken.geojson"), "{ \"type\": \"FeatureCollection\", \"features\": [ {");
    writeFile(dir.file("notes.txt"), "plain words, no data\n");
    writeFile(dir.file("junk.sqlite"), "this is not a database, it only has the name of one\n");
    // Two different ways of having nothing to show: a valid file with no features at all, and one
    // whose only feature has no geometry. Both are expected to end in the same code.
    writeVector(dir.file("empty.geojson"), "GeoJSON", "empty", kFields, {});
    writeVector(dir.file("nowhere.geojson"), "GeoJSON", "nowhere", kFields, {{"", {}}});
    writeVector(dir.file("ok.geojson"), "GeoJSON", "ok", kFields, {{"POINT (1 1)", {}}});
    writeRaster(dir.file("plain.tif"), 4, 4, 1, nullptr);
    // The third and fifth numbers are GDAL's rotation terms. Being non-zero, they tilt the grid
    // against the axes, unlike in the north-up rasters used elsewhere.
    const double rotated[6] = {0.0, 1.0, 0.5, 0.0, 0.2, -1.0};
    writeRaster(dir.file("rotated.tif"), 4, 4, 1, rotated);

    struct Case {
        const char* what;
        std::string records;
        long status;
        std::string detail;  // a part of the detail
    };
    // Apart from the fault under test, the records use files that work, mostly ok.geojson. The
    // image opacity case is different: plain.tif by itself fails for want of a geotransform, so
    // the expected code also fixes that the opacity tag is checked before that.
    const Case cases[] = {
        {"broken data file", record("a", "ROOTDIR", {"broken.geojson"}),
         terva_gdal::Status::CANNOT_OPEN, "broken.geojson"},
        {"no data at all", record("a", "ROOTDIR", {"notes.txt"}), terva_gdal::Status::CANNOT_OPEN,
         "notes.txt"},
        {"missing file", record("a", "ROOTDIR", {"gone.geojson"}), terva_gdal::Status::CANNOT_OPEN,
         "gone.geojson"},
        {"second file not vector", record("a", "ROOTDIR", {"ok.geojson", "plain.tif"}),
         terva_gdal::Status::CANNOT_OPEN, "plain.tif"},
        {"layer without features", record("a", "ROOTDIR", {"empty.geojson"}),
         terva_gdal::Status::NO_FEATURES, "\"a\""},
        {"features without geometry", record("a", "ROOTDIR", {"nowhere.geojson"}),
         terva_gdal::Status::NO_FEATURES, "\"a\""},
        {"missing OGR layer", record("a", "ROOTDIR", {"ok.geojson"}, "\togr layer:other\n"),
         terva_gdal::Status::NO_SUCH_OGR_LAYER, "other"},
        {"raster without geotransform", record("a", "ROOTDIR", {"plain.tif"}),
         terva_gdal::Status::NO_GEOTRANSFORM, "plain.tif"},
        {"rotated raster", record("a", "ROOTDIR", {"rotated.tif"}),
         terva_gdal::Status::ROTATED_RASTER, "rotated.tif"},
        {"missing database",
         record("a", "ROOTDIR", {"ok.geojson"}, "\tdatabase:gone.sqlite\n\ttable:t\n"),
         terva_gdal::Status::CANNOT_OPEN_DATABASE, "gone.sqlite"},
        {"file that is no database",
         record("a", "ROOTDIR", {"ok.geojson"}, "\tdatabase:junk.sqlite\n\ttable:t\n"),
         terva_gdal::Status::CANNOT_OPEN_DATABASE, "junk.sqlite"},
        {"table without database", record("a", "ROOTDIR", {"ok.geojson"}, "\ttable:t\n"),
         terva_gdal::Status::INCOMPLETE_DATABASE_TAGS, "no database"},
        {"two layers of one name",
         record("a", "ROOTDIR", {"ok.geojson"}) + record("a", "ROOTDIR", {"ok.geojson"}),
         terva_gdal::Status::DUPLICATE_LAYER, "\"a\""},
        {"display scale without maximum",
         record("a", "ROOTDIR", {"ok.geojson"}, "\tdisplay scale:(5)\n"), 108877, "(5)"},
        // Style tags: the detail names the layer, the tag and its value.
        {"pen colour", record("a", "ROOTDIR", {"ok.geojson"}, "\tcolor:(256,0,0)\n"),
         terva_gdal::Status::BAD_PEN_COLOUR, "layer \"a\": tag \"color\" = \"(256,0,0)\": 108929"},
        {"fill colour", record("a", "ROOTDIR", {"ok.geojson"}, "\tfill colour:red\n"),
         terva_gdal::Status::BAD_FILL_COLOUR, "\"fill colour\" = \"red\""},
        {"line style", record("a", "ROOTDIR", {"ok.geojson"}, "\tline style:dashed\n"),
         terva_gdal::Status::BAD_LINE_STYLE, "\"line style\" = \"dashed\""},
        {"fill style", record("a", "ROOTDIR", {"ok.geojson"}, "\tfill style:stripes\n"),
         terva_gdal::Status::BAD_FILL_STYLE, "\"fill style\" = \"stripes\""},
        {"join style", record("a", "ROOTDIR", {"ok.geojson"}, "\tjoin style:joinmiter\n"),
         terva_gdal::Status::BAD_JOIN_STYLE, "\"join style\" = \"joinmiter\""},
        {"cap style", record("a", "ROOTDIR", {"ok.geojson"}, "\tcap style:round\n"),
         terva_gdal::Status::BAD_CAP_STYLE, "\"cap style\" = \"round\""},
        {"line width not a number", record("a", "ROOTDIR", {"ok.geojson"}, "\tline width:2px\n"),
         terva_gdal::Status::BAD_LINE_WIDTH, "\"line width\" = \"2px\""},
        {"line width negative", record("a", "ROOTDIR", {"ok.geojson"}, "\tline width:-1\n"),
         terva_gdal::Status::BAD_LINE_WIDTH, "\"-1\""},
        {"opacity above 1", record("a", "ROOTDIR", {"ok.geojson"}, "\topacity:1.5\n"),
         terva_gdal::Status::BAD_OPACITY, "\"opacity\" = \"1.5\""},
        {"opacity not finite", record("a", "ROOTDIR", {"ok.geojson"}, "\topacity:nan\n"),
         terva_gdal::Status::BAD_OPACITY, "\"nan\""},
        {"image opacity", record("a", "ROOTDIR", {"plain.tif"}, "\topacity:half\n"),
         terva_gdal::Status::BAD_OPACITY, "layer \"a\": tag \"opacity\" = \"half\""},
        // Network resources are never opened, whatever form names them.
        {"a URL as it stands", record("a", "N/A", {"https://127.0.0.1:9/a/{z}/{x}/{y}.png"}),
         terva_gdal::Status::NETWORK_PATH, "https://127.0.0.1:9/a/"},
        {"a URL after a local file",
         record("a", "ROOTDIR", {"ok.geojson", "ftp://127.0.0.1/b.shp"}),
         terva_gdal::Status::NETWORK_PATH, "ftp://127.0.0.1/b.shp"},
        {"GDAL's network file system", record("a", "N/A", {"/VSICURL/127.0.0.1/c.tif"}),
         terva_gdal::Status::NETWORK_PATH, "/VSICURL/127.0.0.1/c.tif"},
        {"a network file system inside an archive",
         record("a", "N/A", {"/vsizip//vsis3/bucket/d.zip/d.shp"}),
         terva_gdal::Status::NETWORK_PATH, "/vsis3/bucket"},
        {"a web service driver", record("a", "N/A", {"WMS:127.0.0.1/wms"}),
         terva_gdal::Status::NETWORK_PATH, "WMS:"},
        {"a database server", record("a", "N/A", {"PG:host=127.0.0.1 dbname=gis"}),
         terva_gdal::Status::NETWORK_PATH, "PG:host"},
    };
    for (const Case& c : cases) {
        // The cases share one directory and its data files, and each one is built anew from its
        // own records.
        const Built built = build(dir, c.records);
        ASSERT_EQ(0, built.agentStatus) << c.what;
        EXPECT_EQ(c.status, built.status) << c.what;
        EXPECT_TRUE(built.map == nullptr) << c.what;
        // Nothing of a half-built map may reach the caller, not even layers that were read before
        // the failure, as with the first of two layers of one name.
        EXPECT_EQ(0u, built.objects.getCount()) << c.what;
        EXPECT_NE(std::string::npos, built.detail.find(c.detail)) << c.what << ": " << built.detail;
        // Every plug-in code has a sentence of its own.
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(c.status).find("unknown"))
            << c.what;
    }
}

// Data that cannot be opened leaves its layer out of a map that has other
// layers; the map's warnings say which and why. A map with nothing left
// fails with the first layer's code (the table above).
TEST(GdalPlugInTest, LayersWhoseDataCannotBeOpenedAreLeftOutWithAWarning) {
    TempDir dir;
    writeVector(dir.file("ok.geojson"), "GeoJSON", "ok", kFields, {{"POINT (1 1)", {}}});
    writeFile(dir.file("notes.txt"), "plain words, no data\n");
    // Four records, of which only the second can be used. Having broken ones before and after it
    // shows that the build goes on past a failure.
    const Built built = build(dir, record("gone", "ROOTDIR", {"gone.geojson"}) +
                                       record("kept", "ROOTDIR", {"ok.geojson"}) +
                                       record("words", "ROOTDIR", {"notes.txt"}) +
                                       record("tiles", "N/A", {"http://127.0.0.1:9/t.png"}));
    ASSERT_EQ(0, built.status) << built.detail;
    EXPECT_NE(nullptr, layerNamed(built.objects, "kept"));
    // Only the usable layer is handed to the caller; the others leave no empty layer behind.
    EXPECT_EQ(1u, built.objects.getCount());
    // In the order of the records, with the good one skipped, since the warnings are compared by
    // position.
    const struct {
        const char* layer;
        long code;
        const char* inText;
    } expected[] = {
        {"gone", terva_gdal::Status::CANNOT_OPEN, "gone.geojson"},
        {"words", terva_gdal::Status::CANNOT_OPEN, "notes.txt"},
        {"tiles", terva_gdal::Status::NETWORK_PATH, "http://127.0.0.1:9/t.png"},
    };
    const std::vector<TERVAMapWarnings::Warning> warnings = built.layerMap().getWarnings().getAll();
    // Keeps the loop within the expected table, which has three rows.
    ASSERT_EQ(3u, warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(expected[i].layer, warnings[i].layerName);
        EXPECT_EQ(TERVAMapWarnings::LAYER_LEFT_OUT, warnings[i].kind) << expected[i].layer;
        EXPECT_EQ(expected[i].code, warnings[i].code) << expected[i].layer;
        EXPECT_NE(std::string::npos, warnings[i].text.find(expected[i].inText)) << warnings[i].text;
        EXPECT_EQ(std::string::npos, warnings[i].text.find("layer \""))
            << "the warning names its layer itself: " << warnings[i].text;
    }
    long status = 0;
    // The remaining layer is not merely listed but can be queried as usual.
    EXPECT_EQ(1u, query(*built.map, {"kept"}, TERVACover(0, 0, 2, 2), status).size());
}

namespace {

// A netCDF file of `variables` grids (Band1, Band2 ...), made from a GeoTIFF
// of as many bands; false when GDAL has no netCDF driver.
bool writeNetCdf(const TempDir& dir, const std::string& name, int variables) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    // A missing driver is a normal answer that the test turns into a skip, while a failed write
    // further down throws and so fails the test.
    if (driver == nullptr) return false;
    const double transform[6] = {0.0, 1.0, 0.0, 3.0, 0.0, -1.0};
    writeRaster(dir.file(name + ".tif"), 4, 3, variables, transform);
    const GDALDatasetUniquePtr source(
        GDALDataset::Open(dir.file(name + ".tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    // Each band of the source becomes a variable of its own. FALSE lets the driver approximate
    // what the format cannot hold exactly. The file is complete once the returned dataset is
    // closed, which happens when this function returns.
    const GDALDatasetUniquePtr copy(driver->CreateCopy(dir.file(name + ".nc").c_str(), source.get(),
                                                       FALSE, nullptr, nullptr, nullptr));
    if (!copy) throw std::runtime_error("cannot write " + name + ".nc");
    return true;
}

}  // namespace

// Formats GDAL reads but a record cannot use as they are: the detail names
// what is not supported and what to name instead.
TEST(GdalPlugInTest, SubdatasetsAndOpenStreetMapDataNameWhatToDo) {
    TempDir dir;
    // A small but well-formed extract with a tagged node and a tagged way, so the refusal is about
    // the format and not about a broken file.
    writeFile(
        dir.file("town.osm"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
        "<node id=\"1\" lat=\"50.0\" lon=\"6.0\"><tag k=\"amenity\" v=\"cafe\"/></node>\n"
        "<node id=\"2\" lat=\"50.1\" lon=\"6.1\"/><node id=\"3\" lat=\"50.2\" lon=\"6.0\"/>\n"
        "<way id=\"10\"><nd ref=\"2\"/><nd ref=\"3\"/><tag k=\"highway\" v=\"service\"/></way>\n"
        "</osm>\n");
    writeVector(dir.file("ok.geojson"), "GeoJSON", "ok", kFields, {{"POINT (1 1)", {}}});
    struct Case {
        const char* what;
        std::string records;
        long status;
        std::vector<std::string> details;  // parts of the detail
    };
    // A vector and not an array, because the netCDF cases are added only where GDAL can write such
    // files.
    std::vector<Case> cases = {
        {"OpenStreetMap file",
         record("a", "ROOTDIR", {"town.osm"}),
         terva_gdal::Status::OPENSTREETMAP_DATA,
         {"town.osm: OpenStreetMap data", "ogr2ogr -f GPKG data.gpkg " + dir.file("town.osm"),
          "one of: points, lines, multilinestrings, multipolygons, other_relations"}},
        {"OpenStreetMap second file",
         record("a", "ROOTDIR", {"ok.geojson", "town.osm"}),
         terva_gdal::Status::OPENSTREETMAP_DATA,
         {"town.osm: OpenStreetMap data"}},
    };
    // If the driver is missing, the first call returns false and the second is not tried.
    const bool netCdf = writeNetCdf(dir, "two", 2) && writeNetCdf(dir, "many", 12);
    if (netCdf) {
        // The form in which GDAL names a variable inside a netCDF file: a prefix, the quoted path
        // and the variable. The detail is expected to use it, so that it can be copied into a
        // command or a record.
        const std::string two = "NETCDF:\"" + dir.file("two.nc") + "\":";
        const std::string many = "NETCDF:\"" + dir.file("many.nc") + "\":";
        cases.push_back({"netCDF of two variables",
                         record("a", "ROOTDIR", {"two.nc"}),
                         terva_gdal::Status::ONLY_SUBDATASETS,
                         {"layer \"a\": " + dir.file("two.nc") +
                              ": no layer or band of its own but 2 subdatasets: " + two +
                              "Band1, " + two + "Band2; ",
                          "(gdal_translate " + two + "Band1 layer.tif)"}});
        // The list in the message stops after ten names: of twelve variables, Band10 is the last
        // one shown and "2 more" covers Band11 and Band12.
        cases.push_back(
            {"netCDF of twelve variables",
             record("a", "ROOTDIR", {"many.nc"}),
             terva_gdal::Status::ONLY_SUBDATASETS,
             {"but 12 subdatasets: " + many + "Band1, ", many + "Band10 and 2 more; "}});
    }
    for (const Case& c : cases) {
        const Built built = build(dir, c.records);
        ASSERT_EQ(0, built.agentStatus) << c.what;
        EXPECT_EQ(c.status, built.status) << c.what << ": " << built.detail;
        EXPECT_TRUE(built.map == nullptr) << c.what;
        // Several pieces are looked for separately, so the wording between them may change without
        // breaking the test.
        for (const std::string& part : c.details)
            EXPECT_NE(std::string::npos, built.detail.find(part)) << c.what << ": " << built.detail;
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(c.status).find("unknown"))
            << c.what;
    }
    // Placed at the end so that the OpenStreetMap cases are checked even without the driver; the
    // skip only records that the rest did not run.
    if (!netCdf) GTEST_SKIP() << "GDAL has no netCDF driver: the subdataset cases did not run";
}

// Geometries that GEOS does not call valid never fail the map: the
// features keep GEOS's repair (a bow tie becomes its two triangles, a line
// of zero length its point), one that cannot be repaired is left out, and
// the map's warnings count both for the layer.
TEST(GdalPlugInTest, InvalidGeometriesAreKeptAsGeosRepairsThemAndCounted) {
    TempDir dir;
    // The features are written as JSON text by hand, which puts the invalid coordinates into the
    // file exactly as given, including a number too large for a double.
    const auto feature = [](const char* name, const char* geometry) {
        return std::string("{\"type\":\"Feature\",\"properties\":{\"name\":\"") + name +
               "\"},\"geometry\":" + geometry + "}";
    };
    // 1e999 reads as an infinite coordinate.
    writeFile(
        dir.file("shapes.geojson"),
        "{\"type\":\"FeatureCollection\",\"features\":[" +
            feature("fine", "{\"type\":\"Point\",\"coordinates\":[50,50]}") + "," +
            feature("bow tie",
                    "{\"type\":\"Polygon\",\"coordinates\":"
                    "[[[0,0],[10,10],[10,0],[0,10],[0,0]]]}") +
            "," + feature("dot", "{\"type\":\"LineString\",\"coordinates\":[[20,20],[20,20]]}") +
            "," +
            feature("nowhere", "{\"type\":\"LineString\",\"coordinates\":[[0,0],[1e999,1]]}") +
            "]}");
    const Built built = build(dir, record("shapes", "ROOTDIR", {"shapes.geojson"}));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVALayerMap& map = built.layerMap();

    // Collects the names of the members in a cover, one entry per member, so a feature repaired
    // into two pieces appears twice.
    const auto names = [&](const TERVACover& cover) {
        long status = -1;
        std::multiset<std::string> found;
        for (const TERVAObjectId& id : query(map, {"shapes"}, cover, status)) {
            const TERVASpoType member = map.getObject(id, status);
            if (member != nullptr) found.insert(textOf(*member, "name"));
        }
        EXPECT_EQ(0, status);
        return found;
    };
    // The bow tie counts twice for its two triangles, and "nowhere" is missing because its
    // infinite coordinate cannot be repaired.
    EXPECT_EQ(names(TERVACover(-100, -100, 100, 100)),
              (std::multiset<std::string>{"fine", "bow tie", "bow tie", "dot"}));
    // The outline crosses itself at (5,5). This window lies in the left triangle, with corners
    // (0,0), (5,5) and (0,10), and misses the right one, hence a single entry.
    EXPECT_EQ(names(TERVACover(1, 4, 2, 6)), std::multiset<std::string>{"bow tie"});
    // Inside the bow tie's cover, in the notch between its triangles.
    EXPECT_TRUE(names(TERVACover(4, 0, 6, 2)).empty());
    EXPECT_EQ(names(TERVACover(19, 19, 21, 21)), std::multiset<std::string>{"dot"});

    const std::vector<TERVAMapWarnings::Warning> warnings = map.getWarnings().getAll();
    ASSERT_EQ(2u, warnings.size());
    const struct {
        long code;
        // Counts features and not members: the bow tie and the dot make 2, although the bow tie
        // gives two members.
        unsigned long count;
    } expected[] = {{terva_gdal::Status::INVALID_GEOMETRIES_REPAIRED, 2},
                    {terva_gdal::Status::INVALID_GEOMETRIES_LEFT_OUT, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ("shapes", warnings[i].layerName);
        EXPECT_EQ(TERVAMapWarnings::INVALID_GEOMETRY, warnings[i].kind);
        EXPECT_EQ(expected[i].code, warnings[i].code);
        EXPECT_EQ(expected[i].count, warnings[i].count);
        // Each warning also points to a feature in the file, so that the user can find an example
        // of what was changed or dropped.
        EXPECT_NE(std::string::npos, warnings[i].text.find("shapes.geojson: feature "))
            << warnings[i].text;
        EXPECT_EQ(std::string::npos,
                  TERVAPlugInLoader::statusText(warnings[i].code).find("unknown"));
    }
    // Adds up the counts of both warnings of this kind, 2 repaired and 1 left out; it does not
    // count the warnings themselves.
    EXPECT_EQ(3u, map.getWarnings().countOf("shapes", TERVAMapWarnings::INVALID_GEOMETRY));

    // A map of valid data has no warnings.
    writeVector(dir.file("ok.geojson"), "GeoJSON", "ok", kFields, {{"POINT (1 1)", {}}});
    const Built clean = build(dir, record("ok", "ROOTDIR", {"ok.geojson"}));
    ASSERT_EQ(0, clean.status) << clean.detail;
    EXPECT_EQ(0u, clean.layerMap().getWarnings().getCount());
}

TEST(GdalPlugInTest, MissingPlugInOrUnknownFormatIsReported) {
    TERVAPlugInLoader loader;
    // A path that does not exist must come back as a code from load() and not as an exception,
    // with the system's own reason kept in the loader's error text.
    EXPECT_EQ(TERVAPlugInLoader::CANNOT_LOAD, loader.load("/nonexistent/terva-gdal.so"));
    EXPECT_NE(std::string::npos, std::string(loader.getError()).find("No such file"))
        << loader.getError();

    TempDir dir;
    // The header is well formed but names a format that nothing loaded in this program provides.
    writeFile(dir.file("other.agent"), "Version:1.0\nformat:shapes\n");
    TERVASpatialAgent agent(dir.file("other.agent").c_str());
    TERVASpOCol objects;
    long status = 0;
    // Here createMap itself reports the failure, through a null map and the status argument; the
    // plug-in loaded for the other tests must not claim the file.
    EXPECT_TRUE(agent.createMap(TERVASession(), objects, status) == nullptr);
    EXPECT_EQ(108852, status);
}
