/*
 * Checks a bounding-box search tree against a plain scan of the same entries, and then the manager
 * that stores such extents under a name and number. Searches go through one helper that takes
 * ownership of the answer, checks its status and returns sorted ids, so the tests do not depend on
 * the order in which a tree reports them. The manager tests pass in real trees and a stub that can
 * be made to fail, and look at what the manager hands back. Copying is the thread through both
 * halves: an extent and its copy must not share entries, and the manager stores copies.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAExtentManager.h"
#include "TERVAHostStatus.h"
#include "TERVAMemRTreeExtent.h"

using namespace TERVAPP_3_12_0;

namespace {

// A null collection reads as an empty list, and duplicates are kept, so an id stored twice shows
// up twice.
std::vector<unsigned long long> sorted(const TERVAOIdCol* ids) {
    std::vector<unsigned long long> values;
    if (ids != nullptr)
        for (const TERVAObjectId& id : *ids) values.push_back(id.getValue());
    std::sort(values.begin(), values.end());
    return values;
}

// The caller owns the collection that a query returns, hence the unique_ptr. Null and empty both
// end up as an empty vector here, so the count check inside is the only place that tells them
// apart. The status starts at -1 so that a query which forgets to set it fails.
std::vector<unsigned long long> query(const TERVASpatialExtent& extent, const TERVACover& cover) {
    long status = -1;
    std::unique_ptr<TERVAOIdCol> ids(extent.query(cover, status));
    EXPECT_EQ(0, status);
    if (ids) {
        EXPECT_GT(ids->getCount(), 0u) << "an empty answer is null, not an empty collection";
    }
    return sorted(ids.get());
}

// An extent that fails every search, for the manager's refusals.
class FailingExtent : public TERVASpatialExtent {
public:
    // The two knobs give the manager two different grounds for refusal: a non-zero status of the
    // extent's own, or a status of 0 with a copy that fails.
    FailingExtent(const char* name, unsigned int number, long status, bool copyable = true)
        : TERVASpatialExtent("test", name, number), copyable_(copyable) {
        setStatus(status);
    }
    TERVAOIdCol* query(const TERVACover&, long& status) const override {
        // Null with a non-zero status is a failed search; null with status 0 would mean that
        // nothing was found.
        status = 5;
        return nullptr;
    }
    // A copy starts with status 0, whatever the original had, and can itself be copied. Null
    // stands for a copy that could not be made.
    TERVASpatialExtent* copy() const override {
        return copyable_ ? new FailingExtent(getName(), getNumber(), 0) : nullptr;
    }
    unsigned long getEntryCount() const override { return 0; }

private:
    bool copyable_;
};

}  // namespace

TEST(TERVAMemRTreeExtentTest, AgreesWithABruteForceScan) {
    // The fixed seed makes a failure repeatable. The standard leaves the distributions' algorithm
    // to the library, so another standard library may draw other covers; the checks must not count
    // on particular coordinates.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> position(-1000.0, 1000.0);
    std::uniform_real_distribution<double> size(0.0, 40.0);
    // Sides are drawn from 0 to 40 and scaled by maxSize / 40: a maxSize of 400 gives sides up to
    // 400, and 0 gives a single point.
    auto randomCover = [&](double maxSize) {
        const double x = position(random), y = position(random);
        return TERVACover(x, y, x + size(random) * maxSize / 40.0,
                          y + size(random) * maxSize / 40.0);
    };

    TERVAMemRTreeExtent extent("TERVAImage", "roads", 2);
    ASSERT_EQ(0, extent.getStatus());
    std::vector<std::pair<unsigned long long, TERVACover>> entries;
    for (unsigned long long id = 1; id <= 4000; ++id) {
        // Some degenerate entries (points and segments) too.
        TERVACover cover = id % 50 == 0 ? randomCover(0.0) : randomCover(40.0);
        // The list and the tree get the same cover. Ids go in ascending order, so the scan's
        // matches come out sorted already and can be compared with the helper's sorted answer as
        // they are.
        entries.emplace_back(id, cover);
        ASSERT_EQ(0, extent.insert(TERVAObjectId(id), cover));
    }
    EXPECT_EQ(4000u, extent.getEntryCount());

    std::vector<TERVACover> queries;
    // Every third query is a large one, 100 of the 300. These fill indices 0 to 299; the three
    // added next land at 300, 301 and 302, which the last checks use by number, so new queries
    // belong after them.
    for (int i = 0; i < 300; ++i) queries.push_back(randomCover(i % 3 == 0 ? 400.0 : 40.0));
    queries.push_back(TERVACover(-2000, -2000, 2000, 2000));  // everything
    queries.push_back(TERVACover(5000, 5000, 6000, 6000));    // nothing
    // Exactly touching an entry's corner counts.
    const TERVACover& first = entries.front().second;
    // This box shares just the point (maxX, maxY) with the first entry, so finding anything at
    // index 302 depends on borders being inclusive if no other entry lies there.
    queries.push_back(
        TERVACover(first.getMaxX(), first.getMaxY(), first.getMaxX() + 1, first.getMaxY() + 1));

    size_t nonEmpty = 0;
    for (const TERVACover& q : queries) {
        std::vector<unsigned long long> expected;
        for (const auto& entry : entries)
            if (entry.second.intersects(q)) expected.push_back(entry.first);
        const std::vector<unsigned long long> found = query(extent, q);
        ASSERT_EQ(expected, found) << "query (" << q.getMinX() << ',' << q.getMinY() << ")-("
                                   << q.getMaxX() << ',' << q.getMaxY() << ')';
        if (!found.empty()) ++nonEmpty;
    }
    // With 303 queries the integer half is 151, so at least 152 must find something.
    EXPECT_GT(nonEmpty, queries.size() / 2) << "the test must exercise non-empty answers";
    // Entries start between -1000 and 1000 and extend by at most 40, so they all lie inside query
    // 300 and far from query 301.
    EXPECT_EQ(4000u, query(extent, queries[300]).size());
    EXPECT_TRUE(query(extent, queries[301]).empty());
    EXPECT_FALSE(query(extent, queries[302]).empty());
}

TEST(TERVAMemRTreeExtentTest, EmptyAnswerNullCoverAndRefusedEntries) {
    TERVAMemRTreeExtent extent("kind", "name", 0);
    long status = -1;
    EXPECT_EQ(nullptr, extent.query(TERVACover(0, 0, 1, 1), status)) << "empty tree";
    EXPECT_EQ(0, status);

    const double inf = std::numeric_limits<double>::infinity();
    // A stored entry needs a cover that is not null and has finite bounds. Queries are freer:
    // further down an infinite box is used to fetch everything.
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, extent.insert(TERVAObjectId(1), TERVACover()));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              extent.insert(TERVAObjectId(1), TERVACover(0, 0, inf, 1)));
    EXPECT_EQ(0u, extent.getEntryCount());

    ASSERT_EQ(0, extent.insert(TERVAObjectId(1), TERVACover(0, 0, 1, 1)));
    ASSERT_EQ(0, extent.insert(TERVAObjectId(1), TERVACover(5, 5, 6, 6)));
    status = -1;
    // The tree holds two entries by now, so the null answer comes from the cover and not from an
    // empty tree.
    EXPECT_EQ(nullptr, extent.query(TERVACover(), status)) << "a null cover meets nothing";
    EXPECT_EQ(0, status);
    EXPECT_EQ((std::vector<unsigned long long>{1, 1}),
              query(extent, TERVACover(-inf, -inf, inf, inf)))
        << "an id inserted twice is reported for each entry";

    // Removal needs the exact cover the entry was stored with. The box (0,0,2,2) contains the
    // entry (0,0,1,1) but does not equal it, so nothing is removed.
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, extent.remove(TERVAObjectId(1), TERVACover(0, 0, 2, 2)));
    EXPECT_EQ(0, extent.remove(TERVAObjectId(1), TERVACover(0, 0, 1, 1)));
    // The box reaches both places where id 1 was stored; a single 1 means only the entry at
    // (5,5,6,6) is left.
    EXPECT_EQ((std::vector<unsigned long long>{1}), query(extent, TERVACover(0, 0, 10, 10)));
}

TEST(TERVAMemRTreeExtentTest, NamesAndDeepCopy) {
    TERVAMemRTreeExtent extent("TERVAImage", "roads", 7);
    EXPECT_STREQ("TERVAImage", extent.getKind());
    EXPECT_STREQ("roads", extent.getName());
    EXPECT_EQ(7u, extent.getNumber());
    ASSERT_EQ(0, extent.insert(TERVAObjectId(1), TERVACover(0, 0, 1, 1)));

    std::unique_ptr<TERVASpatialExtent> copy(extent.copy());
    ASSERT_TRUE(copy);
    // The copy is made through the base pointer and must still be a tree, not a lesser type.
    ASSERT_NE(nullptr, dynamic_cast<TERVAMemRTreeExtent*>(copy.get()));
    EXPECT_STREQ("roads", copy->getName());
    EXPECT_EQ(7u, copy->getNumber());
    ASSERT_EQ(0, extent.insert(TERVAObjectId(2), TERVACover(0, 0, 1, 1)));
    EXPECT_EQ((std::vector<unsigned long long>{1}), query(*copy, TERVACover(0, 0, 1, 1)))
        << "the copy has a tree of its own";
    EXPECT_EQ((std::vector<unsigned long long>{1, 2}), query(extent, TERVACover(0, 0, 1, 1)));

    // A constructor cannot return an error, so a missing name is reported through the status. The
    // name then reads as an empty string, not as null.
    TERVAMemRTreeExtent unnamed("kind", nullptr, 0);
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, unnamed.getStatus());
    EXPECT_STREQ("", unnamed.getName());
    TERVAMemRTreeExtent empty("kind", "", 0);
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, empty.getStatus());
}

TEST(TERVAExtentManagerTest, AddExtentKeepsACopyNeverThePointer) {
    TERVAExtentManager manager;
    {
        auto extent = std::make_unique<TERVAMemRTreeExtent>("TERVAImage", "roads", 0);
        ASSERT_EQ(0, extent->insert(TERVAObjectId(1), TERVACover(0, 0, 1, 1)));
        ASSERT_EQ(0, manager.addExtent(*extent));
        EXPECT_NE(extent.get(), manager.getExtent(0, "roads", 0));
        // Id 2 goes in after the manager made its copy, so it must not turn up in the kept extent.
        ASSERT_EQ(0, extent->insert(TERVAObjectId(2), TERVACover(0, 0, 1, 1)));
    }  // the caller's extent is gone
    TERVASpatialExtent* kept = manager.getExtent(0, "roads", 0);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ((std::vector<unsigned long long>{1}), query(*kept, TERVACover(0, 0, 1, 1)));

    // Filling the manager's own extent afterwards.
    auto* tree = dynamic_cast<TERVAMemRTreeExtent*>(kept);
    // getExtent hands out the manager's own object: id 3, inserted through this pointer, is seen
    // by the next lookup.
    ASSERT_NE(nullptr, tree);
    ASSERT_EQ(0, tree->insert(TERVAObjectId(3), TERVACover(0, 0, 1, 1)));
    EXPECT_EQ((std::vector<unsigned long long>{1, 3}),
              query(*manager.getExtent(0, "roads", 0), TERVACover(0, 0, 1, 1)));
}

// Name and number together form the key, and the kind only shows which extent was found. Names
// match whole and by case, so "Roads" and "road" find nothing, and neither does a null name.
TEST(TERVAExtentManagerTest, FindsByNameAndNumber) {
    TERVAExtentManager manager;
    ASSERT_EQ(0, manager.addExtent(TERVAMemRTreeExtent("a", "roads", 0)));
    ASSERT_EQ(0, manager.addExtent(TERVAMemRTreeExtent("b", "roads", 1)));
    ASSERT_EQ(0, manager.addExtent(TERVAMemRTreeExtent("c", "rivers", 0)));
    struct Case {
        const char* name;
        unsigned int number;
        const char* kind;  // null: none
    } cases[] = {
        {"roads", 0, "a"},     {"roads", 1, "b"},    {"rivers", 0, "c"},    {"roads", 2, nullptr},
        {"Roads", 0, nullptr}, {"road", 0, nullptr}, {nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        for (int reserved : {0, 1, -5}) {  // the first argument is ignored
            TERVASpatialExtent* extent = manager.getExtent(reserved, c.name, c.number);
            if (c.kind == nullptr) {
                EXPECT_EQ(nullptr, extent) << (c.name ? c.name : "(null)") << '#' << c.number;
            } else {
                ASSERT_NE(nullptr, extent) << c.name << '#' << c.number;
                EXPECT_STREQ(c.kind, extent->getKind());
            }
        }
    }
}

TEST(TERVAExtentManagerTest, RefusalsReplaceRemoveAndInfo) {
    TERVAExtentManager manager;
    ASSERT_EQ(0, manager.addExtent(TERVAMemRTreeExtent("first", "roads", 0)));
    // The kind is not part of the key: "second" clashes with "first" on roads and 0, and the one
    // already there stays.
    EXPECT_EQ(TERVAHostStatus::DUPLICATE,
              manager.addExtent(TERVAMemRTreeExtent("second", "roads", 0)));
    EXPECT_STREQ("first", manager.getExtent(0, "roads", 0)->getKind());
    EXPECT_EQ(77, manager.addExtent(FailingExtent("bad", 0, 77))) << "the extent's own status";
    EXPECT_EQ(TERVAHostStatus::COPY_FAILED,
              manager.addExtent(FailingExtent("uncopyable", 0, 0, false)));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              manager.addExtent(TERVAMemRTreeExtent("kind", nullptr, 0)));
    // Four refused additions must leave no trace, so only the first extent counts.
    EXPECT_EQ(1u, manager.getExtentCount());

    TERVAMemRTreeExtent filled("tree", "rivers", 3);
    ASSERT_EQ(0, filled.insert(TERVAObjectId(9), TERVACover(0, 0, 1, 1)));
    ASSERT_EQ(0, manager.addExtent(filled));
    ASSERT_EQ(0, manager.addExtent(TERVAMemRTreeExtent("tree", "lakes", 0)));
    // Replacing keeps the extent's place: roads is still listed first below, ahead of rivers and
    // lakes, which were added before the replacement.
    ASSERT_EQ(0, manager.replaceExtent(TERVAMemRTreeExtent("replaced", "roads", 0)));
    EXPECT_STREQ("replaced", manager.getExtent(0, "roads", 0)->getKind());

    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    names.resize(10);  // resized to the count
    // The four arrays run in parallel: index i describes the same extent in each.
    ASSERT_EQ(0, manager.getAllExtentInfo(names, numbers, kinds, states));
    ASSERT_EQ(3u, names.getCount());
    ASSERT_EQ(3u, numbers.getCount());
    ASSERT_EQ(3u, kinds.getCount());
    ASSERT_EQ(3u, states.getCount());
    const char* expectedNames[] = {"roads", "rivers", "lakes"};
    const unsigned int expectedNumbers[] = {0, 3, 0};
    const char* expectedKinds[] = {"replaced", "tree", "tree"};
    // The state tells whether the extent has entries; only rivers was given one, id 9.
    const TERVAExtentManager::EXTENTSTATE expectedStates[] = {TERVAExtentManager::EXTENT_EMPTY,
                                                              TERVAExtentManager::EXTENT_FILLED,
                                                              TERVAExtentManager::EXTENT_EMPTY};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_STREQ(expectedNames[i], names[i]);
        EXPECT_EQ(expectedNumbers[i], numbers[i]);
        EXPECT_STREQ(expectedKinds[i], kinds[i]);
        EXPECT_EQ(expectedStates[i], states[i]);
    }

    EXPECT_EQ(0, manager.removeExtent("rivers", 3));
    // The second removal shows that the first took the entry out.
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, manager.removeExtent("rivers", 3));
    EXPECT_EQ(nullptr, manager.getExtent(0, "rivers", 3));
    EXPECT_EQ(2u, manager.getExtentCount());
}
