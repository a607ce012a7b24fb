// TERVAMemoryMap::build, the factory contract of every plug-in: records
// read in order, top-level objects handed over on success only; and one
// coordinate system per map.
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVAMapProgress.h"
#include "TERVAMemoryFeature.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASession.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;

namespace {

// Three records "a", "b" and "c", each read into a layer with one point,
// until the record named in `failAt` fails with 4711 (or throws
// std::bad_alloc when `throwAt` names it).
struct Reader {
    std::string failAt, throwAt;
    // One entry per call, as name#index, in the order of the calls.
    std::vector<std::string> read;

    long operator()(TERVAMemoryMap& map, const TERVASpatialAgentFileRecord& record,
                    unsigned int index) {
        const std::string name = record.getTag("layername");
        // The call is noted before either failure is triggered, so the record that fails appears
        // in the list too.
        read.push_back(name + "#" + std::to_string(index));
        // Both failures come before a layer is made, so the failing record adds nothing to the
        // map; what earlier records added is already there.
        if (name == throwAt) throw std::bad_alloc();
        if (name == failAt) return 4711;
        TERVASpoTType<TERVAMemoryLayer> layer(
            new TERVAMemoryLayer(map, TERVATextualAttributes(name.c_str(), nullptr, nullptr, index),
                                 map.nextId(), nullptr, name.c_str()));
        // The point lies at (index, 0), which gives the three layers different places: x is 0, 1
        // and 2 for "a", "b" and "c".
        TERVASpoTType<TERVAMemoryFeature> point(new TERVAMemoryFeature(
            map, map.nextId(), layer, TERVAType<TERVAGeometry>(new TERVAPointGeometry(index, 0))));
        // The order matters: a layer is published after it has a member, because publishLayer
        // refuses an empty one with EMPTY_LAYER. Each step runs only if the one before returned 0,
        // and the first other status goes back to build.
        long status = map.add(*layer);
        if (status == 0) status = map.addMember(*layer, *point);
        return status == 0 ? map.publishLayer(*layer) : status;
    }
};

// The listener is a plain function, so its state travels as a void pointer. The cast is unchecked:
// whoever registers it must pass a std::vector<std::string>*.
void noteProgress(void* reports, unsigned long done, unsigned long total) {
    static_cast<std::vector<std::string>*>(reports)->push_back(std::to_string(done) + "/" +
                                                               std::to_string(total));
}

class MemoryMapBuildTest : public ::testing::Test {
protected:
    // The members dir_ and title_ are initialised before this body runs, so the agent file can be
    // put together here from both. It holds a header with the title and then three records.
    MemoryMapBuildTest() {
        std::string text = "Version:1.0\nformat:kit\n" + title_ + "\n";
        for (const char* name : {"a", "b", "c"})
            text += std::string("LayerName:") + name + "\n\tdirectory:N/A\n\t\tFile:x\n\n";
        terva_test::writeFile(dir_.file("m.agent"), text);
    }

    TERVASpoTType<TERVAMap> build(Reader& reader, TERVASpOCol& objects, long& status) {
        const TERVASpatialAgentFileInterface file(dir_.file("m.agent").c_str());
        EXPECT_EQ(0, file.getStatus());
        // The status starts at -1, so a 0 seen by a test must have been set by build.
        status = -1;
        return TERVAMemoryMap::build(
            TERVASession(), objects, file,
            [&reader](TERVAMemoryMap& map, const TERVASpatialAgentFileRecord& record,
                      unsigned int index) { return reader(map, record, index); },
            status);
    }

    terva_test::TempDir dir_;
    std::string title_ = "title:Kit map";
};

TEST_F(MemoryMapBuildTest, RecordsAreReadInOrderAndTheLayersHandedOver) {
    Reader reader;
    TERVASpOCol objects;
    std::vector<std::string> reports;
    TERVASpoTType<TERVAMap> map;
    {
        // The inner block ends the listening once the build is done. The vector is declared
        // outside because it is read afterwards and must outlive the registration.
        const TERVAMapProgress::Scope listening(&noteProgress, &reports);
        long status = -1;
        map = build(reader, objects, status);
        EXPECT_EQ(0, status);
    }
    ASSERT_NE(nullptr, map.ptr());
    EXPECT_STREQ("Kit map", map->getName());
    EXPECT_EQ((std::vector<std::string>{"a#0", "b#1", "c#2"}), reader.read);
    // Progress counts records finished, from 1 up to the total, so the last report is 3/3.
    EXPECT_EQ((std::vector<std::string>{"1/3", "2/3", "3/3"}), reports);
    ASSERT_EQ(3u, objects.getCount());
    EXPECT_STREQ("c", dynamic_cast<const TERVALayer&>(*objects[2].ptr()).getLayerName().c_str());
    // The cover joins the points (0,0), (1,0) and (2,0), so it is two wide and has no height. The
    // reader never asks for it; build has to see to it.
    EXPECT_EQ(TERVACover(0, 0, 2, 0), *map->getCover());
}

TEST_F(MemoryMapBuildTest, AFailureLeavesTheCollectionAsItWas) {
    const struct {
        const char* failAt;
        const char* throwAt;
        long status;
    } cases[] = {
        {"b", "", 4711},
        {"", "c", TERVAHostStatus::OUT_OF_MEMORY},
    };
    // In the first case "a" is already published when "b" fails, in the second "a" and "b" when
    // "c" throws, and still no layer may reach the collection. The exception must not leave build
    // either: it comes back as a status.
    for (const auto& c : cases) {
        Reader reader{c.failAt, c.throwAt, {}};
        TERVASpOCol objects;
        long status = -1;
        EXPECT_EQ(nullptr, build(reader, objects, status).ptr());
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(0u, objects.getCount()) << "nothing handed over";
    }
    // A record after the failing one is not read.
    Reader reader{"a", "", {}};
    TERVASpOCol objects;
    long status = -1;
    build(reader, objects, status);
    EXPECT_EQ((std::vector<std::string>{"a#0"}), reader.read);
}

TEST(MemoryMapCoordSystemTest, TheFirstNamedSystemIsTheMapsAndOthersAreWarnedAbout) {
    const TERVASpoTType<TERVAMemoryMap> map(new TERVAMemoryMap(TERVASession(), "m"));
    // The order of these calls is the test. A missing name is warned about and leaves the place
    // free, so "first" sets the system; the same name again is silent; a different one is warned
    // about and changes nothing.
    map->adoptCoordSystem("none", nullptr);
    map->adoptCoordSystem("first", "EPSG:4326");
    map->adoptCoordSystem("same", "EPSG:4326");
    map->adoptCoordSystem("other", "EPSG:3857");
    map->adoptCoordSystem("empty", "");
    EXPECT_STREQ("EPSG:4326", map->getCoordSystem().getName());
    const TERVAMapWarnings& warnings = map->getWarnings();
    // Five calls give three warnings: "first" and "same" add none.
    ASSERT_EQ(3u, warnings.getCount());
    EXPECT_EQ(1ul, warnings.countOf("none", TERVAMapWarnings::NO_COORD_SYSTEM));
    EXPECT_EQ(1ul, warnings.countOf("other", TERVAMapWarnings::OTHER));
    // Warnings count from 0 in order of arrival, so number 1 belongs to "other". Its text must
    // name the system that was turned down.
    EXPECT_NE(std::string::npos, warnings.get(1).text.find("EPSG:3857"));
    // A missing name is warned about even when the map already has its system.
    EXPECT_EQ(1ul, warnings.countOf("empty", TERVAMapWarnings::NO_COORD_SYSTEM));
}

}  // namespace
