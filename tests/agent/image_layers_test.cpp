#include <climits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVAImage.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryMap.h"
#include "TERVASeeThroughMask.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "agent/TERVAImageLayers.h"

using namespace TERVAPP_3_12_0;

namespace {

// The kit's memory map, told to count and refuse the extents it is given.
class ImageMap : public TERVAMemoryMap {
public:
    ImageMap() : TERVAMemoryMap(TERVASession(), "images") {}

    long addExtent(const TERVASpatialExtent* extent, bool replace) override {
        ++extentCalls;
        lastReplace = replace;
        if (extentFailure != 0) return extentFailure;
        return TERVAMemoryMap::addExtent(extent, replace);
    }

    long extentFailure = 0;
    int extentCalls = 0;
    bool lastReplace = true;

protected:
    ~ImageMap() override = default;
};

// What the test openers saw and what they hand back, by file name.
struct OpenerScript {
    std::vector<std::string> paths;
    std::map<std::string, std::string> behaviour;  // file path -> "noheader", ...
    const TERVACoordSystem* coordSystem = nullptr;
};
OpenerScript script;

void scriptedOpener(const char* path, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
                    const TERVACoordSystem* coordSystem) {
    script.paths.push_back(path);
    script.coordSystem = coordSystem;
    const std::string how = script.behaviour.count(path) ? script.behaviour[path] : "";
    if (how != "noheader") header = new TERVAImageGeoHeader(100, 50, 0.0, 50.0, 1.0, -1.0);
    if (how == "badheader") {
        delete header;
        header = new TERVAImageGeoHeader(0, 50, 0.0, 50.0, 1.0, -1.0);  // status != 0
    }
    if (how != "noimage") image = new TERVAFileImage(path, 3);
}

int otherOpenerCalls = 0;
void otherOpener(const char*, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
                 const TERVACoordSystem*) {
    ++otherOpenerCalls;
    header = new TERVAImageGeoHeader(1, 1, 0, 1, 1, -1);
    image = new TERVAFileImage("x", 3);
}

TERVASpatialAgentFileRecord imageRecord(
    const char* layer, const char* directory, std::vector<const char*> files,
    std::vector<std::pair<const char*, const char*>> tags = {}) {
    TERVASpatialAgentFileRecord record;
    if (layer) record.appendTag("LayerName", layer);
    for (const auto& tag : tags) record.appendTag(tag.first, tag.second);
    if (directory) record.setDirAbsolute(directory);
    TERVAArray<char*> names;
    std::vector<std::string> copies(files.begin(), files.end());
    for (std::string& name : copies) names.append(&name[0]);
    record.setFileList(names);
    return record;
}

struct Fixture {
    Fixture() {
        script = OpenerScript();
        map = TERVASpoTType<ImageMap>(new ImageMap);
    }
    long create(const TERVASpatialAgentFileRecord& record, const char* format = "img-test") {
        return TERVASpatialAgentFileInterface::createImages(format, *map, record, 7, images);
    }
    const TERVAImage& image(unsigned int i) const {
        return dynamic_cast<const TERVAImage&>(*images[i].ptr());
    }
    TERVASpoTType<ImageMap> map;
    TERVASpOCol images;
};

}  // namespace

TEST(CreateImagesTest, EmptyRegistryAndUnknownFormat) {
    Fixture f;
    const auto record = imageRecord("photo", "/data/img", {"a.tif"});
    EXPECT_EQ(108880, f.create(record, "img-test-unregistered"));
    TERVASpatialAgent::registerImageCallbacks("Img-Test-Case", &otherOpener);
    EXPECT_EQ(108880, f.create(record, "img-test-case")) << "names are case-sensitive";
    EXPECT_EQ(0u, f.images.getCount());
    EXPECT_EQ(0, f.map->extentCalls) << "nothing is touched before an opener is found";
}

TEST(CreateImagesTest, OneImagePerFileWithPathsScalesAndLayerSetUp) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test", &scriptedOpener);
    Fixture f;
    const auto record =
        imageRecord("photo", "/data/img", {"a.tif", "b.tif"}, {{"display scale", "(1000,-1)"}});
    ASSERT_EQ(0, f.create(record));
    EXPECT_EQ((std::vector<std::string>{"/data/img/a.tif", "/data/img/b.tif"}), script.paths);
    EXPECT_EQ(&f.map->getCoordSystem(), script.coordSystem);
    ASSERT_EQ(2u, f.images.getCount());
    EXPECT_EQ(1000.0, f.image(0).getMinDataScale());
    EXPECT_EQ(4294967295.0, f.image(1).getMaxDataScale());
    EXPECT_STREQ("/data/img/b.tif", f.image(1).getFileImage().getPath());
    EXPECT_EQ(nullptr, f.image(0).getStm()) << "no colour tag, no mask";
    EXPECT_STREQ("photo", f.image(0).getTextualAttributes().getName());

    unsigned int min = 0, max = 0;
    ASSERT_TRUE(f.map->getDispAttLookUpTable().getScales("photo", min, max));
    EXPECT_EQ(1000u, min);
    EXPECT_EQ(UINT_MAX, max);
    const TERVASpatialExtent* extent = f.map->getExtentManager().getExtent(0, "photo", 7);
    ASSERT_NE(nullptr, extent) << "the map keeps a copy of the extent";
    EXPECT_STREQ("TERVAImage", extent->getKind());
    EXPECT_FALSE(f.map->lastReplace);
}

TEST(CreateImagesTest, DefaultScalesNoDirectoryAndEmptyFileList) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test", &scriptedOpener);
    Fixture f;
    TERVASpatialAgentFileRecord noDirectory;
    noDirectory.appendTag("LayerName", "x");
    ASSERT_EQ(0, f.create(imageRecord("na", "N/A", {"bare.tif"})));
    EXPECT_EQ((std::vector<std::string>{"bare.tif"}), script.paths);
    EXPECT_EQ(0.0, f.image(0).getMinDataScale());
    EXPECT_EQ(4294967295.0, f.image(0).getMaxDataScale());

    Fixture g;
    TERVASpatialAgentFileRecord empty;
    empty.appendTag("LayerName", "nothing");
    empty.setDirAbsolute("/d");
    EXPECT_EQ(0, g.create(empty));
    EXPECT_EQ(0u, g.images.getCount());
    EXPECT_TRUE(g.map->getDispAttLookUpTable().hasEntry("nothing")) << "entry and extent stay";
    EXPECT_NE(nullptr, g.map->getExtentManager().getExtent(0, "nothing", 7));

    Fixture h;
    EXPECT_EQ(108881, h.create(imageRecord(nullptr, "/d", {"a"})));
    EXPECT_EQ(108882, h.create(noDirectory));
}

TEST(CreateImagesTest, LastOpenerOfANameWins) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test-twice", &scriptedOpener);
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test-twice", &otherOpener);
    Fixture f;
    otherOpenerCalls = 0;
    ASSERT_EQ(0, f.create(imageRecord("p", "/d", {"a"}), "img-test-twice"));
    EXPECT_EQ(1, otherOpenerCalls);
    EXPECT_TRUE(script.paths.empty());

    // A null opener registers nothing: it neither hides the last one nor
    // makes a null name findable as "".
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test-twice", nullptr);
    TERVASpatialAgentFileInterface::registerImageCallbacks(nullptr, &scriptedOpener);
    ASSERT_EQ(0, f.create(imageRecord("q", "/d", {"a"}), "img-test-twice"));
    EXPECT_EQ(2, otherOpenerCalls);
    EXPECT_EQ(108880, f.create(imageRecord("r", "/d", {"a"}), ""));
}

TEST(CreateImagesTest, ColourChainAndMaskValues) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test", &scriptedOpener);
    const struct {
        std::vector<std::pair<const char*, const char*>> tags;
        long pixel;  // -1: no mask
    } cases[] = {
        {{{"colour", "(255,0,0)"}}, 16711680},
        {{{"colour", "(255,0,0)"}, {"transparent colour", "(0,0,255)"}}, 255},
        {{{"color", "(0,1,2)"}}, 258},
        {{{"colour", "(1,0,0)"}, {"color", "(0,0,9)"}}, 65536},
        {{}, -1},
    };
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_EQ(0, f.create(imageRecord("p", "/d", {"a", "b"}, c.tags)));
        for (unsigned int i = 0; i < 2; ++i) {
            const auto* mask = dynamic_cast<const TERVAPixelValueSTM*>(f.image(i).getStm());
            if (c.pixel < 0) {
                EXPECT_EQ(nullptr, f.image(i).getStm());
                continue;
            }
            ASSERT_NE(nullptr, mask);
            ASSERT_EQ(1u, mask->getPixels().getCount());
            EXPECT_EQ(c.pixel, mask->getPixels()[0]);
            EXPECT_NE(nullptr, dynamic_cast<const TERVAEdgePixelValueSTM*>(mask));
        }
    }
}

TEST(CreateImagesTest, RefusalsAndWhatThemapKeeps) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test", &scriptedOpener);
    {
        // A bad colour stops after the map holds entry and extent; no file is opened.
        Fixture f;
        EXPECT_EQ(108929, f.create(imageRecord("p", "/d", {"a"}, {{"colour", "(256,0,0)"}})));
        EXPECT_TRUE(script.paths.empty());
        EXPECT_TRUE(f.map->getDispAttLookUpTable().hasEntry("p"));
        EXPECT_NE(nullptr, f.map->getExtentManager().getExtent(0, "p", 7));
    }
    {
        // A display scale the parser refuses stops before the map is touched.
        Fixture f;
        EXPECT_EQ(108877, f.create(imageRecord("p", "/d", {"a"}, {{"display scale", "(7)"}})));
        EXPECT_FALSE(f.map->getDispAttLookUpTable().hasEntry("p"));
        EXPECT_EQ(0, f.map->extentCalls);
    }
    {
        Fixture f;
        f.map->extentFailure = 5;
        EXPECT_EQ(5, f.create(imageRecord("p", "/d", {"a"})));
        EXPECT_TRUE(script.paths.empty());
    }
    const struct {
        const char* how;
        long status;
    } openers[] = {{"noheader", 108883}, {"noimage", 108883}, {"badheader", 209001}};
    for (const auto& o : openers) {
        // The second of three files fails: the first image stays, nothing after it.
        Fixture f;
        script.behaviour["/d/b"] = o.how;
        const long status = f.create(imageRecord("p", "/d", {"a", "b", "c"}));
        EXPECT_EQ(o.status, status) << o.how;
        EXPECT_EQ(1u, f.images.getCount()) << o.how;
        EXPECT_EQ(2u, script.paths.size()) << o.how;
    }
}

TEST(CreateImagesTest, CollectionHoldsItsOwnReference) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("img-test", &scriptedOpener);
    TERVASpOCol images;
    {
        Fixture f;
        ASSERT_EQ(0, f.create(imageRecord("p", "/d", {"a", "b"})));
        images = f.images;
    }
    EXPECT_EQ(2u, images.getCount());
}

TEST(ParseColourTokenTest, ReadsComponentsAndAlphaOrRefusesWithTheirCode) {
    const struct {
        const char* token;
        long status;
        unsigned char r, g, b;
        double alpha;
    } cases[] = {
        {"(255,255,255)", 0, 255, 255, 255, 1.0},
        {"(10,20,30,128)", 0, 10, 20, 30, 128 * 0.00392156862745098},
        {"(10,20,30,1)", 0, 10, 20, 30, 1.0},
        {"(10,20,30,0.25)", 0, 10, 20, 30, 0.25},
        {"(10,20,30,0)", 0, 10, 20, 30, 0.0},
        {"(10,20,30)", 0, 10, 20, 30, 1.0},
        {"(10,20,30,abc)", 0, 10, 20, 30, 1.0},
        {"( 10 , 20 , 30 , 255 , 9)", 0, 10, 20, 30, 1.0},
        {"(10,20,30,300)", 108928, 0, 0, 0, 0},
        {"(10,20,30,-0.5)", 108928, 0, 0, 0, 0},
        {"(256,0,0)", 108929, 0, 0, 0, 0},
        {"(0,256,0)", 108930, 0, 0, 0, 0},
        {"(0,0,256)", 108931, 0, 0, 0, 0},
        {"(99999999999,0,0)", 108929, 0, 0, 0, 0},
        {"10,20,30", 108923, 0, 0, 0, 0},
        {"(10,20,30", 108923, 0, 0, 0, 0},
        {"10,20,30)", 108923, 0, 0, 0, 0},
        {"", 108923, 0, 0, 0, 0},
        {"()", 108925, 0, 0, 0, 0},
        {"(x,0,0)", 108925, 0, 0, 0, 0},
        {"(-1,0,0)", 108925, 0, 0, 0, 0},
        {"(1)", 108926, 0, 0, 0, 0},
        {"(1,-2,0)", 108926, 0, 0, 0, 0},
        {"(1,2)", 108927, 0, 0, 0, 0},
        {"(1,2,b)", 108927, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TERVARGBColour colour;
        colour.setRGB(1, 2, 3);
        colour.setAlpha(0.5);
        EXPECT_EQ(c.status, imagelayers::parseColourToken(TERVAUString(c.token), colour))
            << c.token;
        unsigned char r, g, b;
        colour.getRGBc(r, g, b);
        if (c.status == 0) {
            EXPECT_EQ(c.r, r) << c.token;
            EXPECT_EQ(c.g, g) << c.token;
            EXPECT_EQ(c.b, b) << c.token;
            EXPECT_DOUBLE_EQ(c.alpha, colour.getAlpha()) << c.token;
        } else {
            EXPECT_EQ(1, r) << c.token << ": the colour changes only on success";
            EXPECT_EQ(0.5, colour.getAlpha()) << c.token;
        }
    }
}
