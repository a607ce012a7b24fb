/*
 * Checks a query that takes extent names as predicates and an optional rectangle, and returns
 * object ids with each layer replaced by its matching members. The first fixture uses extents with
 * a fixed reporting order to pin down sequence, duplicates, clipping and failures; the second
 * compares a larger map with an answer computed separately. The status and the returned holder
 * must be read together. An empty holder with status 0 means there was nothing to search, an empty
 * holder with another status means failure, and a result object without ids means the search ran
 * and found nothing.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayerModelFixtures.h"
#include "TERVAHostStatus.h"
#include "TERVALayerQuery.h"
#include "TERVASpatialQueryResult.h"

using namespace TERVAPP_3_12_0;
using terva_test::lineThrough;
using terva_test::ListExtent;
using terva_test::newLayerMap;
using terva_test::PlainObject;
using terva_test::pointAt;
using terva_test::polygonOf;
using terva_test::TestLayer;
using terva_test::TestLayerMap;

namespace {

using Ids = std::vector<unsigned long long>;

// The ids of a result, in its order; {} for an empty holder.
Ids idsOf(const TERVAType<TERVAQueryResult>& result) {
    Ids out;
    // An empty holder and a result without ids look the same here, so tests that care about the
    // difference also check isNull.
    if (result == nullptr) return out;
    auto* spatial = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
    // An unexpected result type gives a marker id, so the comparison fails and does not pass as an
    // empty result.
    if (spatial == nullptr) return {0xBAD};
    for (const TERVAObjectId& id : spatial->getIds()) out.push_back(id.getValue());
    return out;
}

// Takes a copy and keeps duplicates, so an id reported twice must also appear twice in the list it
// is compared with.
Ids sorted(Ids ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A map with cover (0,0)-(100,100) and, in list extents that report in
// insertion order:
//   "objects": plain 1 at (10,10)-(20,20), plain 2 at (30,30)-(40,40);
//   "layers":  layer 50 with members 501 (point 15,15) and 502 (point 60,60),
//              layer 60 with member 601 (point 35,35).
// Objects and layers are in the dictionary; plain 9 is only in "orphans",
// which also names id 999 that the map does not have.
class LayerQueryTest : public ::testing::Test {
protected:
    LayerQueryTest() : map_(newLayerMap()) {
        TestLayerMap& m = *map_;
        // The map's cover bounds every search; without it the queries would have nothing to search
        // and return an empty holder.
        m.setCover(TERVACover(0, 0, 100, 100));
        m.adopt(new PlainObject(m, 1, TERVACover(10, 10, 20, 20)));
        m.adopt(new PlainObject(m, 2, TERVACover(30, 30, 40, 40)));
        a_ = &m.adopt(new TestLayer(m, "a", 50));
        // Members are added before the covers are read for the "layers" extent below. Layer 50
        // then spans (15,15)-(60,60), so a window can meet the layer and still miss member 502.
        a_->addMember(501, pointAt(15, 15));
        a_->addMember(502, pointAt(60, 60));
        b_ = &m.adopt(new TestLayer(m, "b", 60));
        b_->addMember(601, pointAt(35, 35));

        ListExtent objects("objects");
        objects.insert(1, TERVACover(10, 10, 20, 20));
        objects.insert(2, TERVACover(30, 30, 40, 40));
        ListExtent layers("layers");
        layers.insert(50, *a_->getCover());
        layers.insert(60, *b_->getCover());
        ListExtent orphans("orphans");
        orphans.insert(999, TERVACover(0, 0, 100, 100));
        for (const ListExtent* extent : {&objects, &layers, &orphans})
            EXPECT_EQ(0, m.addExtent(extent, false));
    }

    // Builds a fresh query for each call, so predicates never carry over between runs. The flag
    // asks for a result without duplicates.
    TERVAType<TERVAQueryResult> run(const std::vector<const char*>& predicates,
                                    const TERVACover* cover, long& status, bool flag = false) {
        TERVALayerQuery query(*map_);
        for (const char* predicate : predicates) EXPECT_EQ(0, query.appendPredicate(predicate));
        // Starts at a value no test expects, so a passing check proves that execute wrote the
        // status itself.
        status = -1;
        return query.execute(status, flag, TERVAQuery::INDEXED, cover);
    }

    TERVASpoTType<TestLayerMap> map_;
    // Borrowed pointers to layers 50 and 60; the adopting map keeps the layers alive.
    TestLayer* a_;
    TestLayer* b_;
};

}  // namespace

TEST_F(LayerQueryTest, LayersAreReplacedByTheirMembers) {
    long status = -1;
    const TERVACover window(0, 0, 50, 50);
    auto result = run({"objects", "layers"}, &window, status);
    EXPECT_EQ(0, status);
    EXPECT_EQ((Ids{1, 2, 501, 601}), idsOf(result)) << "502 lies outside; no layer id enters";
    // The layer must receive the rectangle itself, since it is the layer that decides which of its
    // members match.
    EXPECT_EQ(window, a_->lastQueryCover) << "the layers search the same rectangle";
}

TEST_F(LayerQueryTest, OrderFollowsPredicatesAndExtentsWithLayersInPlace) {
    // One extent that reports plain, layer, plain, plain again.
    ListExtent mixed("mixed");
    mixed.insert(1, TERVACover(10, 10, 20, 20));
    mixed.insert(50, *a_->getCover());
    mixed.insert(2, TERVACover(30, 30, 40, 40));
    // Plain 1 is listed twice in one extent, so duplicates arise within a predicate as well as
    // between the two.
    mixed.insert(1, TERVACover(10, 10, 20, 20));
    ASSERT_EQ(0, map_->addExtent(&mixed, false));

    long status = -1;
    auto all = run({"mixed", "objects"}, nullptr, status, false);
    EXPECT_EQ(0, status);
    // "mixed" gives 1, then 501 and 502 for layer 50, then 2 and 1; "objects" adds 1 and 2. With
    // no cover given, the whole map is searched, so 502 is included.
    EXPECT_EQ((Ids{1, 501, 502, 2, 1, 1, 2}), idsOf(all)) << "a plain object each time reported";

    auto unique = run({"mixed", "objects"}, nullptr, status, true);
    EXPECT_EQ(0, status);
    // With the flag set, each id stays at its first position and later repeats are dropped.
    EXPECT_EQ((Ids{1, 501, 502, 2}), idsOf(unique)) << "the flag is the result's";
}

// Runs without predicates, so the result carries the computed rectangle and nothing from any
// extent affects it. Reaching (50,50)-(500,500), for example, is cut to (50,50)-(100,100).
TEST_F(LayerQueryTest, SearchRectangleIsTheMapsCoverCutByTheGivenCover) {
    struct Case {
        const char* label;
        bool giveCover;
        TERVACover cover;
        TERVACover rectangle;
    };
    const Case cases[] = {
        {"no cover: the whole map", false, TERVACover(), TERVACover(0, 0, 100, 100)},
        {"reaching out of the map", true, TERVACover(50, 50, 500, 500),
         TERVACover(50, 50, 100, 100)},
        {"inside the map", true, TERVACover(1, 2, 3, 4), TERVACover(1, 2, 3, 4)},
        {"touching the map's corner", true, TERVACover(100, 100, 200, 200),
         TERVACover(100, 100, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        long status = -1;
        auto result = run({}, c.giveCover ? &c.cover : nullptr, status, true);
        // The corner case shrinks to the single point (100,100). That still counts as something to
        // search, so a result object comes back and not an empty holder.
        EXPECT_EQ(0, status);
        auto* spatial = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
        ASSERT_NE(nullptr, spatial);
        EXPECT_EQ(c.rectangle, spatial->getCover());
        EXPECT_TRUE(spatial->isUnique());
        EXPECT_EQ(map_.ptr(), &spatial->getDataSet());
    }
}

TEST_F(LayerQueryTest, NoPredicatesGiveAnEmptyResultObject) {
    long status = -1;
    auto result = run({}, nullptr, status);
    EXPECT_EQ(0, status);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(Ids{}, idsOf(result));
    // With no predicate there is no id to resolve, so the map is not asked for any object.
    EXPECT_EQ(0, map_->objectFetches);
}

// Success with an empty holder, in contrast to a search that runs and matches nothing.
TEST_F(LayerQueryTest, NothingToSearchGivesAnEmptyHolder) {
    long status = -1;
    const TERVACover away(200, 200, 300, 300);
    EXPECT_TRUE(run({"objects"}, &away, status).isNull());
    EXPECT_EQ(0, status) << "a cover missing the map";

    // A null cover is not the same as a null pointer: the pointer means no restriction, while the
    // null cover restricts the search to nothing.
    const TERVACover nullCover;
    EXPECT_TRUE(run({"objects"}, &nullCover, status).isNull());
    EXPECT_EQ(0, status) << "a null cover";

    auto bare = newLayerMap("no cover");
    // The cast gives both list elements the same type, which the braced list needs. Even without a
    // restriction, a map that has no cover offers nothing to search.
    for (const TERVACover* cover : {static_cast<const TERVACover*>(nullptr), &away}) {
        TERVALayerQuery query(*bare);
        status = -1;
        EXPECT_TRUE(query.execute(status, false, TERVAQuery::INDEXED, cover).isNull());
        EXPECT_EQ(0, status) << "a map without a cover";
    }
}

// A layer that matches nothing is not an error: the query goes on with layer 60 and then the plain
// objects.
TEST_F(LayerQueryTest, ALayerAddingNothingDoesNotFail) {
    a_->addsNothing = true;
    long status = -1;
    auto result = run({"layers", "objects"}, nullptr, status);
    EXPECT_EQ(0, status);
    EXPECT_EQ((Ids{601, 1, 2}), idsOf(result));
    // Shows that layer 50 was really asked and not skipped.
    EXPECT_EQ(1, a_->queries);
}

TEST_F(LayerQueryTest, ExtentsReportingNothingAddNothing) {
    long status = -1;
    // This window lies within the map but meets no extent entry, so the search does run and
    // returns a result object.
    const TERVACover corner(90, 0, 100, 5);
    auto result = run({"objects", "layers"}, &corner, status);
    EXPECT_EQ(0, status);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(Ids{}, idsOf(result));
}

// Ids gathered before the failure must not reach the caller: the holder is empty and the status is
// that of the step that failed.
TEST_F(LayerQueryTest, EveryFailureDiscardsTheWholeResult) {
    // An extent whose search fails (it still hands a collection back).
    ListExtent broken("broken", 0, 108910);
    broken.insert(1, TERVACover(10, 10, 20, 20));
    ASSERT_EQ(0, map_->addExtent(&broken, false));

    struct Case {
        const char* label;
        std::vector<const char*> predicates;
        // Plants the failure just before the run; cases that fail by their predicates alone leave
        // it empty.
        std::function<void()> arrange;
        long status;
    };
    // In the layer case the plain objects and layer 50 succeed before layer 60 fails, so there are
    // ids to throw away. The key "objects#1" gives the same status as a missing extent, although
    // "objects" exists.
    const std::vector<Case> cases = {
        {"an extent the map lacks, after others filled the result",
         {"objects", "layers", "missing"},
         [] {},
         108904},
        {"the number is part of the extent's key", {"objects", "objects#1"}, [] {}, 108904},
        {"an id that names no object", {"objects", "orphans"}, [] {}, 108906},
        {"the extent's search fails", {"objects", "broken"}, [] {}, 108910},
        {"getObject fails", {"objects"}, [this] { map_->objectFailure = 108911; }, 108911},
        {"a layer's query fails",
         {"objects", "layers"},
         [this] { b_->queryFailure = 108912; },
         108912},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The map and layer 60 are shared by all cases, so planted failures are reset first;
        // otherwise the 108911 of one case would hide the status of the next.
        map_->objectFailure = 0;
        b_->queryFailure = 0;
        c.arrange();
        long status = -1;
        EXPECT_TRUE(run(c.predicates, nullptr, status).isNull());
        EXPECT_EQ(c.status, status);
    }
}

// Comparing the two lists unsorted shows that the order stays the same as well as the ids.
TEST_F(LayerQueryTest, QueryTypeChangesNothing) {
    TERVALayerQuery query(*map_);
    query.appendPredicate("layers");
    query.appendPredicate("objects");
    long indexedStatus = -1, sequentialStatus = -1;
    auto indexed = query.execute(indexedStatus, false, TERVAQuery::INDEXED, nullptr);
    auto sequential = query.execute(sequentialStatus, false, TERVAQuery::SEQUENTIAL, nullptr);
    EXPECT_EQ(0, indexedStatus);
    EXPECT_EQ(0, sequentialStatus);
    EXPECT_EQ((Ids{501, 502, 601, 1, 2}), idsOf(indexed));
    EXPECT_EQ(idsOf(indexed), idsOf(sequential));
}

TEST_F(LayerQueryTest, ExecuteByGeometryIsNotSupported) {
    TERVALayerQuery query(*map_);
    query.appendPredicate("objects");
    TERVAType<TERVAGeometry> geometry = polygonOf({0, 0, 50, 0, 50, 50});
    // The holder is passed as a variable that execute could empty, so the raw address is kept to
    // compare afterwards.
    const TERVAGeometry* mine = geometry.ptr();
    long status = -1;
    EXPECT_TRUE(query.execute(status, geometry, TERVA::INTERSECTS, 7).isNull());
    EXPECT_EQ(700028, status);
    EXPECT_EQ(mine, geometry.ptr()) << "the caller keeps its geometry";
    // The refusal comes before any object is fetched, although a valid predicate is set.
    EXPECT_EQ(0, map_->objectFetches);
}

TEST_F(LayerQueryTest, NewCopyIsAnIndependentLayerQuery) {
    TERVALayerQuery query(*map_);
    query.appendPredicate("objects");
    // The caller owns the returned copy, hence the unique_ptr. The cast below checks that the copy
    // is still a layer query.
    std::unique_ptr<TERVAQuery> copy(query.newCopy());
    ASSERT_NE(nullptr, dynamic_cast<TERVALayerQuery*>(copy.get()));

    long status = -1;
    EXPECT_EQ((Ids{1, 2}), idsOf(copy->execute(status, false, TERVAQuery::INDEXED, nullptr)));
    EXPECT_EQ(0, status);

    // Extending only the copy and then running both shows that they share no predicate list: the
    // original still gives 1 and 2.
    copy->appendPredicate("layers");
    EXPECT_EQ((Ids{1, 2}), idsOf(query.execute(status, false, TERVAQuery::INDEXED, nullptr)))
        << "the original keeps its own predicates";
    EXPECT_EQ((Ids{1, 2, 501, 502, 601}),
              idsOf(copy->execute(status, false, TERVAQuery::INDEXED, nullptr)));
}

// ---------------------------------------------------------------------------
// Scenario: a map of a few layers and plain objects in R-tree extents,
// queried by several windows; the ids must match a brute-force answer.

namespace {

// Keeps the test's own record of what went into the map, so the expected ids need no look-up in
// the extents under test.
struct PlainEntry {
    unsigned long long id;
    TERVACover cover;
};

class ScenarioTest : public ::testing::Test {
protected:
    ScenarioTest() : map_(newLayerMap("scenario")) {
        TestLayerMap& m = *map_;
        m.setCover(TERVACover(0, 0, 100, 100));

        // Layer "streets": diagonal and bent lines. Member 101's cover is
        // the square (0,0)-(40,40) while its geometry is the diagonal.
        TestLayer& streets = m.adopt(new TestLayer(m, "streets", 10));
        streets.addMember(101, lineThrough({0, 0, 40, 40}));
        streets.addMember(102, lineThrough({50, 10, 90, 10, 90, 50}));
        streets.addMember(103, lineThrough({60, 90, 95, 60}));
        // Layer "parcels": polygons, one a triangle that leaves half of its
        // cover empty, one with a hole (60,60)-(80,80).
        TestLayer& parcels = m.adopt(new TestLayer(m, "parcels", 20));
        parcels.addMember(201, polygonOf({10, 60, 40, 60, 10, 90}));
        {
            const double shell[] = {55, 55, 85, 55, 85, 85, 55, 85};
            const double hole[] = {60, 60, 80, 60, 80, 80, 60, 80};
            // Built through its own type because addHole is called on it. The count is in points,
            // so four points take eight numbers. Ownership then passes to the holder through
            // release.
            std::unique_ptr<TERVAPolygonGeometry> ring(new TERVAPolygonGeometry(shell, 4));
            EXPECT_EQ(0, ring->addHole(hole, 4));
            parcels.addMember(202, TERVAType<TERVAGeometry>(ring.release()));
        }
        parcels.addMember(203, polygonOf({20, 20, 30, 20, 30, 30, 20, 30}));
        // Layer "trees": points.
        TestLayer& trees = m.adopt(new TestLayer(m, "trees", 30));
        // The points run downwards from (5,95) for id 301 to (89,18) for id 308.
        for (unsigned long long i = 0; i < 8; ++i)
            trees.addMember(301 + i, pointAt(5.0 + 12.0 * i, 95.0 - 11.0 * i));
        layers_ = {&streets, &parcels, &trees};

        plains_ = {{1, TERVACover(5, 5, 8, 8)},
                   {2, TERVACover(45, 45, 55, 55)},
                   {3, TERVACover(90, 90, 99, 99)},
                   {4, TERVACover(70, 20, 72, 22)}};
        for (const PlainEntry& p : plains_) {
            const PlainObject& object = m.adopt(new PlainObject(m, p.id, p.cover));
            m.index("objects", object);
        }
        // Plain 2 is also listed in the layers' extent.
        for (TestLayer* layer : layers_) m.index("layers", *layer);
        // Plain 2 must already be in the dictionary, since the pointer found is used directly.
        // Being in both extents, it is reported twice when both predicates are given.
        m.index("layers", *m.checkDictionary(TERVAObjectId(2)));
    }

    // The ids the query must find within `window`, worked out from first
    // principles: every entry of each extent whose cover meets the search
    // rectangle, a layer replaced by its members whose geometry meets the
    // rectangle.
    Ids bruteForce(const std::vector<const char*>& predicates, const TERVACover& window) {
        long status = 0;
        const TERVACover rectangle = map_->getCover()->intersect(window, status);
        Ids out;
        // Matches idsOf, which also gives an empty list when the query had nothing to search.
        if (rectangle.isNull()) return out;
        TERVAType<TERVAGeometry> box = TERVAGeometry::create(rectangle, status);
        // Made into a string so that the comparison below looks at the text and not at addresses.
        // Any name other than "objects" is treated as "layers", so a third extent would need its
        // own branch.
        for (const std::string predicate : predicates) {
            if (predicate == "objects") {
                for (const PlainEntry& p : plains_)
                    if (p.cover.intersects(rectangle)) out.push_back(p.id);
            } else {
                for (TestLayer* layer : layers_) {
                    // A layer counts only if its cover meets the rectangle, as an extent entry
                    // would; its members are then tested by geometry, not by cover.
                    if (!layer->getCover()->intersects(rectangle)) continue;
                    for (const auto& feature : layer->members()) {
                        TERVAType<TERVAGeometry> shape = feature->getGeometry(status);
                        if (shape->relate(*box, TERVA::INTERSECTS, status))
                            out.push_back(feature->getId().getValue());
                    }
                }
                // Index 1 is plain 2, so the order of plains_ matters. It is judged by its cover
                // alone, being a plain object.
                if (plains_[1].cover.intersects(rectangle)) out.push_back(2);
            }
        }
        return sorted(out);
    }

    TERVASpoTType<TestLayerMap> map_;
    std::vector<TestLayer*> layers_;
    std::vector<PlainEntry> plains_;
};

}  // namespace

TEST_F(ScenarioTest, IdsMatchABruteForceAnswer) {
    // The triangle's long side satisfies x + y = 100. The window starting at (30,75) begins at 105
    // and misses it, while the one starting at (20,70) begins at 90 and meets it.
    const TERVACover windows[] = {
        TERVACover(0, 0, 100, 100),   TERVACover(30, 0, 40, 10),  // 101's cover, not its line
        TERVACover(-20, -20, 12, 12), TERVACover(50, 50, 60, 60),     TERVACover(88, 8, 200, 12),
        TERVACover(20, 70, 35, 88),   TERVACover(30, 75, 40, 90),  // the triangle's empty corner
        TERVACover(49, 49, 51, 51),   TERVACover(100, 100, 120, 120), TERVACover(0, 40, 100, 41),
        TERVACover(65, 65, 75, 75),  // inside 202's hole
    };
    // Each extent is tried alone and together, so a mismatch can be traced to one of them or to
    // their combination.
    const std::vector<std::vector<const char*>> predicateLists = {
        {"objects", "layers"}, {"layers"}, {"objects"}};
    for (const TERVACover& window : windows) {
        for (const auto& predicates : predicateLists) {
            SCOPED_TRACE(::testing::Message()
                         << "window (" << window.getMinX() << ',' << window.getMinY() << ")-("
                         << window.getMaxX() << ',' << window.getMaxY() << "), "
                         << predicates.size() << " predicates");
            TERVALayerQuery query(*map_);
            for (const char* predicate : predicates) ASSERT_EQ(0, query.appendPredicate(predicate));
            long status = -1;
            auto result = query.execute(status, false, TERVAQuery::INDEXED, &window);
            EXPECT_EQ(0, status);
            // Both sides are sorted because the order in which the indexed extents report is not
            // what this test checks. For (49,49)-(51,51) with both predicates, plain 2 must appear
            // twice.
            EXPECT_EQ(bruteForce(predicates, window), sorted(idsOf(result)));
        }
    }
}

// States the expected answer directly, so it would still catch an error that the brute-force
// answer happened to share.
TEST_F(ScenarioTest, AFeatureWhoseCoverMeetsTheWindowButNotItsGeometryStaysOut) {
    TERVALayerQuery query(*map_);
    query.appendPredicate("layers");
    long status = -1;
    const TERVACover offLine(30, 0, 40, 10);  // inside 101's cover, away from its diagonal
    const Ids found = idsOf(query.execute(status, false, TERVAQuery::INDEXED, &offLine));
    EXPECT_EQ(0, status);
    EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), 101u));

    // The diagonal crosses this window from (30,30) to (35,35), so the same feature must now be
    // found. Without this check, a query that always missed 101 would pass.
    const TERVACover onLine(30, 25, 40, 35);
    const Ids near = idsOf(query.execute(status, false, TERVAQuery::INDEXED, &onLine));
    EXPECT_NE(near.end(), std::find(near.begin(), near.end(), 101u));
}
