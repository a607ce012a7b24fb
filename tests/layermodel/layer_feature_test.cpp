/*
 * Checks a layer feature's attribute lookup, window intersection, refusals, names and coordinate
 * system, and the order of its virtual functions. Most tests take a feature from a fixture that
 * owns one map and one layer, then call the feature and compare its result, its status and the
 * call counters kept by the test doubles. The two larger tests run tables of cases, with a new
 * feature for each case so that counters start at zero. The lifetime test builds its own map
 * because it has to release it while the feature lives on, and the layout test needs no objects at
 * all.
 */
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayerModelFixtures.h"
#include "TERVAHostStatus.h"
#include "TERVALayerFeature.h"

using namespace TERVAPP_3_12_0;
using terva_test::CountedItem;
using terva_test::lineThrough;
using terva_test::newLayerMap;
using terva_test::pointAt;
using terva_test::polygonOf;
using terva_test::TestFeature;
using terva_test::TestLayer;
using terva_test::TestLayerMap;
using terva_test::TestSource;
using terva_test::textOf;

namespace {

class LayerFeatureTest : public ::testing::Test {
protected:
    // The layer is handed to the map's dictionary, which keeps it alive; layer_ is therefore a
    // plain pointer that is valid as long as map_ is.
    LayerFeatureTest()
        : map_(newLayerMap()), layer_(&map_->adopt(new TestLayer(*map_, "roads", 1))) {}

    // Ids start at 101, clear of the layer's own id 1. The layer keeps a handle to the new
    // feature, so the returned reference stays valid after this call.
    TestFeature& feature(TERVAType<TERVAGeometry> geometry) {
        return layer_->addMember(++lastId_, std::move(geometry));
    }

    // Must stay declared before layer_: members are initialised in declaration order, and building
    // the layer uses the map.
    TERVASpoTType<TestLayerMap> map_;
    TestLayer* layer_;
    unsigned long long lastId_ = 100;
};

// One attribute question: which sources the feature hands out, what comes
// back, and which sources were asked for a value.
struct AttributeCase {
    const char* label;
    std::function<void(std::vector<TestSource>&)> setUp;  // fills three sources
    std::vector<int> handedOut;  // indexes into the sources; -1 hands out null
    std::string expected;
    // True as soon as a source claims the name, even if its value is empty, fails or cannot be
    // copied.
    bool found;
    long status;
    std::vector<int> valueCalls;  // getAttribute calls per source
};

}  // namespace

// The first source that has the name decides the outcome, good or bad; later holders are not asked
// for a value. The per-source call counts prove this, since the returned text alone could not show
// an extra call.
TEST_F(LayerFeatureTest, GetAttributeAsksOnlyTheFirstHolder) {
    const std::vector<AttributeCase> cases = {
        {"no sources", [](std::vector<TestSource>&) {}, {}, "(empty)", false, 0, {0, 0, 0}},
        {"no source holds the name",
         [](std::vector<TestSource>& s) { s[0].hold("other", "x"); },
         {0, 1},
         "(empty)",
         false,
         0,
         {0, 0, 0}},
        {"first of two holders answers",
         [](std::vector<TestSource>& s) {
             s[0].hold("name", "first");
             s[1].hold("name", "second");
         },
         {0, 1},
         "first",
         true,
         0,
         {1, 0, 0}},
        {"a later source when earlier ones lack the name",
         [](std::vector<TestSource>& s) {
             s[0].hold("other", "x");
             s[2].hold("name", "third");
         },
         {0, 1, 2},
         "third",
         true,
         0,
         {0, 0, 1}},
        {"first holder's empty value ends the search",
         [](std::vector<TestSource>& s) {
             s[0].hold("name", nullptr);
             s[1].hold("name", "second");
         },
         {0, 1},
         "(empty)",
         true,
         0,
         {1, 0, 0}},
        {"first holder's failure ends the search",
         [](std::vector<TestSource>& s) {
             // This source reports the status and still hands back "discarded", so the feature has
             // to drop that value and return an empty holder.
             s[0].hold("name", "discarded").failWith(108880);
             s[1].hold("name", "second");
         },
         {0, 1},
         "(empty)",
         true,
         108880,
         {1, 0, 0}},
        {"null entries are skipped",
         [](std::vector<TestSource>& s) { s[1].hold("name", "second"); },
         {-1, 1},
         "second",
         true,
         0,
         {0, 1, 0}},
        {"a value that cannot be copied",
         [](std::vector<TestSource>& s) { s[0].hold("name", "uncopyable", false); },
         {0},
         "(empty)",
         true,
         TERVAHostStatus::COPY_FAILED,
         {1, 0, 0}},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The feature stores raw pointers into this vector, so it gets its full size up front and
        // must not grow once they are handed out.
        std::vector<TestSource> sources(3);
        c.setUp(sources);
        TestFeature& f = feature(pointAt(1, 1));
        for (int index : c.handedOut)
            f.sources.push_back(index < 0 ? nullptr : &sources[static_cast<size_t>(index)]);

        const int aliveBefore = CountedItem::alive;
        // Starts as the opposite of the expected answer, and status as -1, so a call that forgets
        // to write either one fails the case.
        bool found = !c.found;
        long status = -1;
        {
            // The inner scope ends the caller's copy before the next case takes its own count of
            // live items.
            TERVAType<TERVADataItem> value = f.getAttribute("name", found, status);
            EXPECT_EQ(c.expected, textOf(value));
            EXPECT_EQ(c.found, found);
            EXPECT_EQ(c.status, status);
            // Only the caller's copy is alive: the source's value is gone.
            EXPECT_EQ(aliveBefore + (value != nullptr ? 1 : 0), CountedItem::alive);
        }
        for (size_t i = 0; i < sources.size(); ++i)
            EXPECT_EQ(c.valueCalls[i], sources[i].getCalls) << "source " << i;
    }
}

// Two calls must give two distinct objects, each still a CountedItem, so a caller can own its
// value without affecting the source or another caller.
TEST_F(LayerFeatureTest, GetAttributeHandsOutACopyOfTheSameType) {
    TestSource source;
    source.hold("name", "main street");
    TestFeature& f = feature(pointAt(1, 1));
    f.sources = {&source};
    bool found = false;
    long status = -1;
    TERVAType<TERVADataItem> first = f.getAttribute("name", found, status);
    TERVAType<TERVADataItem> second = f.getAttribute("name", found, status);
    ASSERT_NE(nullptr, dynamic_cast<CountedItem*>(first.ptr()));
    EXPECT_NE(first.ptr(), second.ptr());
    EXPECT_EQ("main street", textOf(second));
    EXPECT_EQ(2, source.hasCalls) << "asked once per call";
}

namespace {

struct IntersectCase {
    const char* label;
    std::function<TERVAType<TERVAGeometry>()> geometry;
    std::function<void(TestFeature&)> adjust;  // cover or failure changes
    TERVACover window;
    bool expected;
    long status;
    // Shows whether the cheap cover test settled the answer (0) or the geometry had to be fetched
    // (1).
    int geometryCalls;
};

}  // namespace

// The cover is compared first and the geometry only when the covers meet. For the diagonal, the
// window (8,0)-(10,2) lies within the cover, but at x = 8 the line is already at y = 8, so the
// geometry is fetched once and the answer is false.
TEST_F(LayerFeatureTest, IntersectXYComparesTheRealGeometry) {
    // A diagonal line from (0,0) to (10,10): its cover is the whole square.
    auto diagonal = [] { return lineThrough({0, 0, 10, 10}); };
    // A triangle in the lower right half of the square (0,0)-(10,10).
    auto triangle = [] { return polygonOf({0, 0, 10, 0, 10, 10}); };
    auto keep = [](TestFeature&) {};
    const std::vector<IntersectCase> cases = {
        {"geometry meets the window", diagonal, keep, TERVACover(4, 4, 6, 6), true, 0, 1},
        {"cover meets, geometry does not", diagonal, keep, TERVACover(8, 0, 10, 2), false, 0, 1},
        {"window touching the line's end", diagonal, keep, TERVACover(10, 10, 12, 12), true, 0, 1},
        {"window inside the polygon", triangle, keep, TERVACover(7, 1, 8, 2), true, 0, 1},
        {"window in the cover, outside the polygon", triangle, keep, TERVACover(0, 8, 2, 10), false,
         0, 1},
        {"window larger than the feature", triangle, keep, TERVACover(-50, -50, 50, 50), true, 0,
         1},
        {"window misses the cover: no geometry fetched", triangle, keep, TERVACover(20, 20, 30, 30),
         false, 0, 0},
        {"null window: no geometry fetched", triangle, keep, TERVACover(), false, 0, 0},
        {"feature without cover", triangle, [](TestFeature& f) { f.dropCover(); },
         TERVACover(0, 0, 10, 10), false, 0, 0},
        {"getGeometry fails", triangle, [](TestFeature& f) { f.geometryFailure = 108899; },
         TERVACover(4, 4, 6, 6), false, 108899, 1},
        {"no geometry with status 0 meets nothing", [] { return TERVAType<TERVAGeometry>(); },
         [](TestFeature& f) { f.coverWith(TERVACover(0, 0, 10, 10)); }, TERVACover(4, 4, 6, 6),
         false, 0, 1},
        {"relation test fails on a broken geometry",
         // A bow tie: its ring crosses itself, so the geometry is not valid.
         [] {
             // The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5), inside the window, so the
             // cover test passes and the failure comes from the relation test.
             return polygonOf({0, 0, 10, 10, 10, 0, 0, 10});
         },
         [](TestFeature& f) { f.coverWith(TERVACover(0, 0, 10, 10)); }, TERVACover(4, 4, 6, 6),
         false, TERVAHostStatus::INVALID_GEOMETRY, 1},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestFeature& f = feature(c.geometry());
        // Runs after the feature is built, since a null geometry leaves it without a cover; the
        // cover set here lets that case get past the cover test.
        c.adjust(f);
        long status = -1;
        EXPECT_EQ(c.expected, f.intersectXY(c.window, status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.geometryCalls, f.geometryCalls);
    }
}

TEST_F(LayerFeatureTest, RefusesDisplayAttributesAndCoverUpdates) {
    TestFeature& f = feature(polygonOf({0, 0, 4, 0, 4, 3}));
    // A copy, not a reference: comparing the feature's cover with itself later would hide a
    // change.
    const TERVACover before = *f.getCover();
    EXPECT_EQ(700028, f.setDisplayAttributes(nullptr));
    EXPECT_EQ(700028, f.updateCover());
    ASSERT_NE(nullptr, f.getCover());
    EXPECT_EQ(before, *f.getCover());
    EXPECT_STREQ("TERVALayerFeature", f.getClassName());
}

// Addresses are compared, not just text, so a feature that kept its own copy of the name would
// fail.
TEST_F(LayerFeatureTest, LayerNameIsTheLayersOwnString) {
    TestFeature& a = feature(pointAt(1, 1));
    TestFeature& b = feature(pointAt(2, 2));
    EXPECT_EQ(&layer_->getLayerName(), &a.getLayerName());
    EXPECT_EQ(&a.getLayerName(), &b.getLayerName());
    EXPECT_STREQ("roads", a.getLayerName().c_str());
}

TEST_F(LayerFeatureTest, CoordinateSystemIsTheDataSets) {
    map_->setCoordSystem(TERVACoordSystem("EPSG:25832"));
    TestFeature& f = feature(pointAt(1, 1));
    EXPECT_EQ(&map_->getCoordSystem(), &f.getCoSys());
    EXPECT_STREQ("EPSG:25832", f.getCoSys().getName());
}

// A feature can outlive its map when someone else holds a handle. It must then report no data set
// and fall back to an unknown coordinate system instead of reaching into the destroyed map.
TEST(LayerFeatureLifetimeTest, CoordinateSystemOfAFeatureWhoseDataSetIsGone) {
    auto map = newLayerMap();
    TestLayer& layer = map->adopt(new TestLayer(*map, "roads", 1));
    // This handle is taken before the map adopts the feature, so the feature survives when the
    // dictionary releases its share.
    TERVASpoTType<TestFeature> kept(new TestFeature(*map, layer, 5, pointAt(1, 1)));
    map->adopt(kept.ptr());
    map.reset();  // the dictionary lets go; our handle keeps the feature
    ASSERT_EQ(nullptr, kept->getDataSet());
    EXPECT_TRUE(kept->getCoSys().isUnknown());
}

namespace {

// Under the Itanium C++ ABI (GCC and Clang, on Linux and MinGW alike) a
// pointer to a virtual member function holds 1 + the byte offset of its slot
// in the virtual table.
template <typename MemberFunction>
std::ptrdiff_t slotOf(MemberFunction function) {
    // Mirrors the two words of a member pointer. The bytes are copied because the language offers
    // no cast from a member pointer to an integer.
    struct {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof function == sizeof representation, "not an Itanium member pointer");
    std::memcpy(&representation, &function, sizeof representation);
    // A virtual function gives an odd value, one more than a multiple of the pointer size; a plain
    // function's address would normally fail this check.
    EXPECT_EQ(1, representation.pointer % static_cast<std::ptrdiff_t>(sizeof(void*)))
        << "not a virtual function";
    // Integer division drops the extra 1: with 8-byte pointers, slot 3 is stored as 25, and 25 / 8
    // gives 3.
    return representation.pointer / static_cast<std::ptrdiff_t>(sizeof(void*));
}

}  // namespace

// Plug-ins built against the documented layout call through these slots.
TEST(LayerFeatureLayout, VirtualSlotsFollowTheDocumentedOrder) {
    // Listed in the documented order; the checks below depend on the position of each entry.
    const std::vector<std::ptrdiff_t> slots = {
        slotOf(&TERVALayerFeature::print),
        slotOf(&TERVALayerFeature::getAttribute),
        slotOf(&TERVALayerFeature::getGeometry),
        slotOf(&TERVALayerFeature::setDisplayAttributes),
        slotOf(&TERVALayerFeature::intersectXY),
        slotOf(&TERVALayerFeature::getClassName),
        slotOf(&TERVALayerFeature::getAttributeSources),
        slotOf(&TERVALayerFeature::getCoSys),
        slotOf(&TERVALayerFeature::getLayer),
    };
    // Strictly rising, but gaps are allowed, because other virtual functions may sit between these
    // entries.
    for (size_t i = 1; i < slots.size(); ++i) EXPECT_LT(slots[i - 1], slots[i]) << "entry " << i;
    // The three operations the feature adds follow each other directly.
    EXPECT_EQ(slots[6] + 1, slots[7]);
    EXPECT_EQ(slots[7] + 1, slots[8]);
}
