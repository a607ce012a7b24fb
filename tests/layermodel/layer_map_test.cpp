/*
 * Checks a layer map's look-ups by name, its annotator switching and annotator table, its
 * selection hook and its shared symbolizer. The layers are test doubles that count calls and
 * return planted statuses, so a test arranges them, calls the map, then reads both the returned
 * status and the counters. Each layer's attribute list carries a one-word tag, which tells two
 * layers of the same name apart. The order in which layers enter the dictionary decides which one
 * a name finds, so the tests that remove and add layers depend on their sequence of calls.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayerModelFixtures.h"
#include "TERVAHostStatus.h"
#include "TERVALayerMap.h"

using namespace TERVAPP_3_12_0;
using terva_test::CountedAnnotator;
using terva_test::ListExtent;
using terva_test::metaAttributes;
using terva_test::namesOf;
using terva_test::newLayerMap;
using terva_test::PlainObject;
using terva_test::pointAt;
using terva_test::polygonOf;
using terva_test::TestLayer;
using terva_test::TestLayerMap;
using terva_test::textualAttributes;

namespace {

// A map of layers with plain objects between them:
//   plain 1, "roads" (first), plain 2, "Roads", "roads" (second),
//   "Straße", "failing" (its database attributes fail).
// A further layer "rivers" belongs to the map but not to its dictionary.
class LayerMapTest : public ::testing::Test {
protected:
    // The order of adoption matters: "first" enters ahead of "second", and that alone decides
    // which "roads" a look-up finds.
    LayerMapTest() : map_(newLayerMap()) {
        TestLayerMap& m = *map_;
        m.adopt(new PlainObject(m, 1, TERVACover(0, 0, 1, 1)));
        firstRoads_ = &addLayer("roads", 10, {"first"});
        m.adopt(new PlainObject(m, 2));
        capitalRoads_ = &addLayer("Roads", 11, {"capital"});
        secondRoads_ = &addLayer("roads", 12, {"second"});
        strasse_ = &addLayer("Stra\u00dfe", 13, {"unicode"});
        // The failing layer has both a list and a non-zero status, so a test can see that the map
        // delivers the list along with the failure. The same list with status 0 goes to "rivers",
        // which is why "partial" is also that layer's tag.
        const auto failing = metaAttributes({"partial"});
        failing_ = &m.adopt(
            new TestLayer(m, "failing", 14, textualAttributes("failing", &failing, 108878)));
        // This layer is not adopted, so the fixture's own handle is what keeps it alive. That also
        // lets it survive a cleared dictionary.
        outside_ = TERVASpoTType<TestLayer>(
            new TestLayer(m, "rivers", 15, textualAttributes("rivers", &failing, 0)));
    }

    // Adopts the new layer at once, so its place in the dictionary follows the order of the calls.
    // The returned reference is borrowed from the map.
    TestLayer& addLayer(const char* name, unsigned long long id,
                        std::initializer_list<const char*> attributes) {
        const auto described = metaAttributes(attributes);
        return map_->adopt(new TestLayer(*map_, name, id, textualAttributes(name, &described)));
    }

    // The order here gives the columns of the shows and hides vectors in AnnotatorCase. A pointer
    // that a test has set to null must not reach a loop over this list.
    std::vector<TestLayer*> all() const {
        return {firstRoads_, capitalRoads_, secondRoads_, strasse_, failing_, outside_.ptr()};
    }

    TERVASpoTType<TestLayerMap> map_;
    // These pointers are borrowed: the dictionary holds the layers. A test that removes a layer
    // must either hold a handle to it first or stop using the pointer.
    TestLayer* firstRoads_;
    TestLayer* capitalRoads_;
    TestLayer* secondRoads_;
    TestLayer* strasse_;
    TestLayer* failing_;
    TERVASpoTType<TestLayer> outside_;
};

struct AttribInfoCase {
    const char* name;
    long status;
    std::vector<std::string> expected;  // {"untouched"}: the caller's array as it was
};

}  // namespace

// A name matches only as a whole and with its case, so "road" and "roads " find nothing. A miss
// also returns 0, so it shows only in the array that was left alone.
TEST_F(LayerMapTest, GetAttribInfoFindsTheFirstLayerByNarrowName) {
    const std::vector<AttribInfoCase> cases = {
        {"roads", 0, {"first"}},          {"Roads", 0, {"capital"}},
        {"ROADS", 0, {"untouched"}},      {"road", 0, {"untouched"}},
        {"roads ", 0, {"untouched"}},     {"Stra\u00dfe", 0, {"unicode"}},
        {"failing", 108878, {"partial"}}, {"rivers", 0, {"untouched"}},  // not in the dictionary
        {"", 0, {"untouched"}},
    };
    for (const AttribInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, so that "untouched" proves a miss and cannot be mistaken for
        // a cleared array or the previous case's answer.
        TERVAArray<TERVAMetaAttribute> attributes = metaAttributes({"untouched"});
        EXPECT_EQ(c.status, map_->getAttribInfo(c.name, attributes));
        EXPECT_EQ(c.expected, namesOf(attributes));
    }
}

namespace {

struct AnnotatorCase {
    const char* label;
    const char* name;
    // True should raise the layer's show counter, false its hide counter.
    bool on;
    long expected;
    std::vector<int> shows;  // per layer of all()
    std::vector<int> hides;
};

}  // namespace

TEST_F(LayerMapTest, SetAnnotatorOnMapSwitchesTheFirstLayerOfThatName) {
    // With these values planted, switching "roads" on must return 108883, while switching it off
    // must return 0 although the layer itself answers 108884.
    firstRoads_->showStatus = 108883;
    firstRoads_->hideStatus = 108884;  // ignored by the map
    // If the map wrongly reached "rivers", the result would be 1 and not the expected 0.
    outside_->showStatus = 1;
    const std::vector<AnnotatorCase> cases = {
        {"on: the layer's status", "roads", true, 108883, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"off: 0 whatever the layer says",
         "roads",
         false,
         0,
         {0, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0}},
        {"case matters", "Roads", true, 0, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"Unicode name", "Stra\u00dfe", false, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}},
        {"no such layer", "STRASSE", true, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"not in the dictionary", "rivers", true, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const AnnotatorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The layers live through all cases, so their counters are cleared before each call;
        // otherwise the "roads" show of the first case would still be counted in the second.
        for (TestLayer* layer : all()) layer->shows = layer->hides = 0;
        EXPECT_EQ(c.expected, map_->setAnnotatorOnMap(c.name, c.on));
        std::vector<int> shows, hides;
        // Every layer is read, not just the expected one, so a call that also reached the second
        // "roads" would fail the comparison.
        for (TestLayer* layer : all()) {
            shows.push_back(layer->shows);
            hides.push_back(layer->hides);
        }
        EXPECT_EQ(c.shows, shows);
        EXPECT_EQ(c.hides, hides);
    }
}

TEST_F(LayerMapTest, LayersAddedLaterAndRemovedAreSeenAsTheDictionaryIs) {
    TERVAArray<TERVAMetaAttribute> attributes;
    map_->addToDictionary(*outside_);
    // The status is 0 because "rivers" was built with status 0, unlike "failing", which has the
    // same list.
    EXPECT_EQ(0, map_->getAttribInfo("rivers", attributes));
    EXPECT_EQ((std::vector<std::string>{"partial"}), namesOf(attributes));

    map_->removeFromDictionary(*firstRoads_);  // the dictionary held the only reference
    // Cleared because the removal ended the layer's life and the pointer would dangle.
    firstRoads_ = nullptr;
    EXPECT_EQ(0, map_->getAttribInfo("roads", attributes));
    EXPECT_EQ((std::vector<std::string>{"second"}), namesOf(attributes));
    EXPECT_EQ(0, map_->setAnnotatorOnMap("roads", true));
    EXPECT_EQ(1, secondRoads_->shows);
}

// Removing a layer and adding it again moves it to the end, even though its id 10 is lower than
// the other layer's 12. So the order is that of entry, not of ids.
TEST_F(LayerMapTest, ByNameLookUpsFollowTheDictionaryOrderThroughEveryChange) {
    TERVAArray<TERVAMetaAttribute> attributes;
    // Puts "none" in the array before each look-up, so a miss gives {"none"} and not the answer
    // left by the look-up before it.
    const auto firstOf = [&](const char* name) {
        attributes = metaAttributes({"none"});
        EXPECT_EQ(0, map_->getAttribInfo(name, attributes));
        return namesOf(attributes);
    };
    using Names = std::vector<std::string>;

    // Taken out and put back: now behind the second "roads".
    const TERVASpoTType<TestLayer> first(firstRoads_);
    EXPECT_EQ(0, map_->removeFromDictionary(*firstRoads_));
    // The handle declared above keeps the layer alive after the first removal, so it can be passed
    // again here and put back below.
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, map_->removeFromDictionary(*firstRoads_));
    EXPECT_EQ(Names{"second"}, firstOf("roads"));
    EXPECT_EQ(0, map_->addToDictionary(*firstRoads_));
    // The refused second add must not move the layer or list it twice, which the next look-up
    // confirms.
    EXPECT_EQ(TERVAHostStatus::DUPLICATE, map_->addToDictionary(*firstRoads_));
    EXPECT_EQ(Names{"second"}, firstOf("roads"));
    EXPECT_EQ(0, map_->removeFromDictionary(*secondRoads_));
    secondRoads_ = nullptr;
    EXPECT_EQ(Names{"first"}, firstOf("roads"));
    // The annotator switch must agree with the attribute look-up on which layer is now first.
    EXPECT_EQ(0, map_->setAnnotatorOnMap("roads", true));
    EXPECT_EQ(1, firstRoads_->shows);

    // Emptied behind the map's operations, then filled again.
    map_->clearDictionary();
    // The clearing does not go through the map's own add and remove, so a look-up that relied on
    // those alone to notice changes would still answer "first" here.
    EXPECT_EQ(Names{"none"}, firstOf("roads"));
    EXPECT_EQ(Names{"none"}, firstOf("Roads"));
    EXPECT_EQ(0, map_->addToDictionary(*outside_));
    addLayer("roads", 20, {"again"});
    EXPECT_EQ(Names{"partial"}, firstOf("rivers"));
    EXPECT_EQ(Names{"again"}, firstOf("roads"));
    EXPECT_EQ(Names{"none"}, firstOf("Stra\u00dfe"));
}

// The live count shows who owns what. The baseline is taken before the local annotator exists, so
// that one accounts for 1 and the table's copy for another.
TEST(LayerMapAnnotatorTableTest, RegistersACopyAndRemovesOnNull) {
    auto map = newLayerMap();
    const int baseline = CountedAnnotator::alive;
    CountedAnnotator mine("label");

    EXPECT_EQ(0, map->setAnnotatorInTable("roads", &mine));
    EXPECT_EQ(1, map->table.setCalls);
    EXPECT_EQ("roads", map->table.lastName);
    EXPECT_NE(&mine, map->table.lastHeld) << "the caller's annotator is never handed over";
    const TERVAAnnotator* kept = map->table.getAnnotator("roads");
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(&mine, kept);
    // The cast shows that the copy kept its full type and was not reduced to the base class.
    ASSERT_NE(nullptr, dynamic_cast<const CountedAnnotator*>(kept));
    EXPECT_STREQ("label", kept->getAttributeName());
    EXPECT_EQ(baseline + 2, CountedAnnotator::alive);

    // Null means removal and goes to the table's remove call. The copy dies with its entry, while
    // the caller's annotator lives on.
    EXPECT_EQ(0, map->setAnnotatorInTable("roads", nullptr));
    EXPECT_EQ(1, map->table.removeCalls);
    EXPECT_EQ(nullptr, map->table.getAnnotator("roads"));
    EXPECT_EQ(baseline + 1, CountedAnnotator::alive);
    EXPECT_STREQ("label", mine.getAttributeName());
}

// A refused registration must not leak: the count returns to baseline + 1, which is the caller's
// own annotator.
TEST(LayerMapAnnotatorTableTest, PassesTheTablesStatusOnAndDeletesWhatItLeaves) {
    auto map = newLayerMap();
    const int baseline = CountedAnnotator::alive;
    CountedAnnotator mine("label");
    map->table.refusal = 108881;

    EXPECT_EQ(108881, map->setAnnotatorInTable("roads", &mine));
    EXPECT_EQ(nullptr, map->table.getAnnotator("roads"));
    EXPECT_EQ(baseline + 1, CountedAnnotator::alive) << "the refused copy is deleted";
    // The planted refusal comes back on the removal path too.
    EXPECT_EQ(108881, map->setAnnotatorInTable("roads", nullptr));

    map->table.refusal = 0;
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, map->setAnnotatorInTable("", &mine))
        << "the host table's own refusal";
    EXPECT_EQ(baseline + 1, CountedAnnotator::alive);
}

// When copying yields nothing, the map still calls the table with the empty holder and leaves the
// verdict to it. One set call and a null held pointer prove this.
TEST(LayerMapAnnotatorTableTest, TheTableDecidesOnAnEmptyCopy) {
    auto map = newLayerMap();
    CountedAnnotator uncopyable("label", false);
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, map->setAnnotatorInTable("roads", &uncopyable))
        << "the host table's refusal of an empty holder";
    EXPECT_EQ(1, map->table.setCalls);
    EXPECT_EQ(nullptr, map->table.lastHeld);
    map->table.refusal = 108881;
    EXPECT_EQ(108881, map->setAnnotatorInTable("roads", &uncopyable)) << "its status passes on";
}

// Both lists start with an entry of their own, so the test sees that the new ones go behind it.
// The cover's four values differ, so swapped coordinates would show.
TEST_F(LayerMapTest, AddSelInfoForPlainObjectsAppendsAtTheTails) {
    TERVASpoType plain(new PlainObject(*map_, 7, TERVACover(1, 2, 3, 4)));
    auto rectangle = polygonOf({100, 100, 101, 100, 101, 101});  // not consulted
    for (const bool withDistances : {true, false}) {
        SCOPED_TRACE(withDistances ? "with distances" : "without distances");
        TERVADList<TERVASelectionInfo> selection;
        selection.add(TERVASelectionInfo(TERVAObjectId(99), 0, 0, 0, 0), TERVA::TAIL);
        TERVADList<double> distances;
        distances.add(5.0, TERVA::TAIL);

        EXPECT_EQ(0, map_->addSelInfo(plain, *rectangle, selection,
                                      withDistances ? &distances : nullptr));
        ASSERT_EQ(2u, selection.getCount());
        EXPECT_EQ(99u, selection.front().getId().getValue());
        const TERVASelectionInfo& added = selection.back();
        EXPECT_EQ(7u, added.getId().getValue());
        EXPECT_EQ(1.0, added.getMinX());
        EXPECT_EQ(2.0, added.getMinY());
        EXPECT_EQ(3.0, added.getMaxX());
        EXPECT_EQ(4.0, added.getMaxY());
        if (withDistances) {
            ASSERT_EQ(2u, distances.getCount());
            EXPECT_EQ(5.0, distances.front());
            // A plain object enters with distance 0.0, so the distances grow in step with the
            // selection. Passing null for the list is allowed and skips this.
            EXPECT_EQ(0.0, distances.back());
        } else {
            EXPECT_EQ(1u, distances.getCount());
        }
    }
}

// The planted status comes back even though the layer added entries, and those entries stay in the
// caller's lists.
TEST_F(LayerMapTest, AddSelInfoDelegatesToALayer) {
    secondRoads_->addMember(201, pointAt(1, 1));
    secondRoads_->addMember(202, pointAt(2, 2));
    secondRoads_->selectionStatus = 108887;
    const TERVASpoType layer(secondRoads_);
    auto point = pointAt(0, 0);
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;

    EXPECT_EQ(108887, map_->addSelInfo(layer, *point, selection, &distances));
    EXPECT_EQ(1, secondRoads_->selectionCalls);
    ASSERT_EQ(2u, selection.getCount());
    EXPECT_EQ(201u, selection.front().getId().getValue());
    EXPECT_EQ(202u, selection.back().getId().getValue());
    // Two members give two distances; an extra one from the map would make three.
    EXPECT_EQ(2u, distances.getCount());
    EXPECT_EQ(1.0, distances.back()) << "the layer's own distances, no 0.0 from the map";
}

// Both cases count as success with status 0, and neither list may grow, not even by a lone
// distance.
TEST_F(LayerMapTest, AddSelInfoForAnObjectWithoutCoverOrAnEmptyHandleAddsNothing) {
    TERVASpoType bare(new PlainObject(*map_, 8));
    auto point = pointAt(0, 0);
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    EXPECT_EQ(0, map_->addSelInfo(bare, *point, selection, &distances));
    EXPECT_EQ(0, map_->addSelInfo(TERVASpoType(), *point, selection, &distances));
    EXPECT_EQ(0u, selection.getCount());
    EXPECT_EQ(0u, distances.getCount());
}

// The framework's selection query reaches the layer map's hook: plain
// objects enter with their covers, layers with their own entries.
TEST_F(LayerMapTest, MapSelectionQueryGoesThroughAddSelInfo) {
    TestLayerMap& m = *map_;
    // The member comes first because the extent entry below is made from the layer's cover.
    firstRoads_->addMember(301, pointAt(5, 5));
    m.adopt(new PlainObject(m, 3, TERVACover(2, 2, 3, 3)));
    ListExtent extent("everything");
    extent.insert(3, TERVACover(2, 2, 3, 3));
    extent.insert(10, *firstRoads_->getCover());
    ASSERT_EQ(0, m.addExtent(&extent, false));

    TERVADList<TERVAUString> names;
    names.add("everything", TERVA::TAIL);
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    // A line passing between the two: the plain object is still selected by
    // its extent entry, since the hook does not consult the geometry.
    auto line = terva_test::lineThrough({0, 10, 10, 0});
    // The line satisfies x + y = 10, so it runs through the member at (5,5), while the square
    // (2,2)-(3,3) reaches only 6.
    EXPECT_EQ(0, m.query(*line, names, selection, &distances));
    std::vector<unsigned long long> ids;
    for (const TERVASelectionInfo& entry : selection) ids.push_back(entry.getId().getValue());
    // The layer's own id 10 is absent; its member 301 stands in its place, in the order of the
    // extent's entries.
    EXPECT_EQ((std::vector<unsigned long long>{3, 301}), ids);
    EXPECT_EQ(2u, distances.getCount());
}

// Comparing addresses proves that one object is shared across names and maps, so a change to it
// would show everywhere.
TEST(LayerMapSymbolizerTest, OneSharedDefaultForEveryNameAndMap) {
    auto first = newLayerMap("first");
    auto second = newLayerMap("second");
    const TERVAPolygonSymbolizer& a = first->getPolySymbolizer("roads");
    EXPECT_EQ(&a, &first->getPolySymbolizer("rivers"));
    EXPECT_EQ(&a, &first->getPolySymbolizer(""));
    EXPECT_EQ(&a, &second->getPolySymbolizer("roads"));
    EXPECT_EQ(TERVAPen::SOLIDLINE, a.getLineStyle());
    EXPECT_EQ(TERVABrush::SOLIDFILL, a.getFillStyle());
}

TEST(LayerMapConstructionTest, ArgumentsGoToTheMap) {
    TERVASpoTType<TestLayerMap> map(new TestLayerMap("city", 25000.0, TERVA::READ_WRITE));
    EXPECT_STREQ("city", map->getName());
    EXPECT_EQ(TERVA::READ_WRITE, map->getOpenMode());
    EXPECT_EQ(25000.0, map->getReferenceScale());
    EXPECT_EQ(0, map->getStatus());
    // The qualified call bypasses virtual dispatch, so it tests the layer map's own answer even if
    // the test subclass overrides it.
    EXPECT_STREQ("TERVALayerMap", map->TERVALayerMap::getClassName());

    // A constructor returns no status, so the rejected scale of -1.0 is reported by the object,
    // which still exists and can be asked.
    TERVASpoTType<TestLayerMap> refused(new TestLayerMap("bad", -1.0));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, refused->getStatus()) << "the base's status";
}
