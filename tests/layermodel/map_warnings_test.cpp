// The map's warning list: order, copies, sums per layer and kind, and adds
// from several threads at once.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LayerModelFixtures.h"
#include "TERVAMapWarnings.h"

using namespace TERVAPP_3_12_0;

namespace {

using W = TERVAMapWarnings;

TEST(MapWarningsTest, KeepsWarningsInOrderWithTheirFields) {
    W warnings;
    warnings.add("roads", W::INVALID_GEOMETRY, 109016, "3 geometries are not valid", 3);
    // Null name and text must be stored as empty strings, and leaving out the count must record 1.
    warnings.add(nullptr, W::OTHER, 0, nullptr);
    // The overload taking a whole Warning appends to the same list, so this entry comes third.
    warnings.add(W::Warning{"rivers", W::NO_COORD_SYSTEM, 5, "no CRS", 1});

    // Fatal on a mismatch, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(warnings.getCount(), 3u);
    const std::vector<W::Warning> all = warnings.getAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].layerName, "roads");
    EXPECT_EQ(all[0].kind, W::INVALID_GEOMETRY);
    EXPECT_EQ(all[0].code, 109016);
    EXPECT_EQ(all[0].text, "3 geometries are not valid");
    EXPECT_EQ(all[0].count, 3u);
    EXPECT_EQ(all[1].layerName, "");
    EXPECT_EQ(all[1].text, "");
    EXPECT_EQ(all[1].count, 1u);
    EXPECT_EQ(warnings.get(2).layerName, "rivers");
    EXPECT_EQ(warnings.get(2).kind, W::NO_COORD_SYSTEM);

    // Out of range: a default warning, nothing read past the end.
    EXPECT_EQ(warnings.get(3).layerName, "");
    EXPECT_EQ(warnings.get(3).kind, W::OTHER);

    // Clearing has to empty both views of the list, the count and the copied vector.
    warnings.clear();
    EXPECT_EQ(warnings.getCount(), 0u);
    EXPECT_TRUE(warnings.getAll().empty());
}

// The counts are chosen so that wrong grouping changes the sum. Layer "a" has 2 + 5 = 7 invalid
// geometries; ignoring the kind would give 14, and ignoring the case of the name would give 18.
TEST(MapWarningsTest, CountOfSumsOneKindOfOneLayer) {
    W warnings;
    warnings.add("a", W::INVALID_GEOMETRY, 0, "", 2);
    warnings.add("a", W::INVALID_GEOMETRY, 0, "", 5);
    warnings.add("a", W::LAYER_LEFT_OUT, 0, "", 7);
    warnings.add("A", W::INVALID_GEOMETRY, 0, "", 11);
    warnings.add("", W::INVALID_GEOMETRY, 0, "", 13);

    EXPECT_EQ(warnings.countOf("a", W::INVALID_GEOMETRY), 7u);
    EXPECT_EQ(warnings.countOf("a", W::LAYER_LEFT_OUT), 7u);
    EXPECT_EQ(warnings.countOf("A", W::INVALID_GEOMETRY), 11u);
    // A null name asks for the warnings stored under the empty layer name, hence 13.
    EXPECT_EQ(warnings.countOf(nullptr, W::INVALID_GEOMETRY), 13u);
    EXPECT_EQ(warnings.countOf("b", W::INVALID_GEOMETRY), 0u);
}

TEST(MapWarningsTest, KindsOutsideTheListBecomeOtherAndEveryKindHasAName) {
    W warnings;
    // Values above and below the enumerators are both tried, since a check of the upper bound
    // alone would let -1 through.
    warnings.add("x", static_cast<W::KIND>(42), 0, "");
    warnings.add("x", static_cast<W::KIND>(-1), 0, "");
    EXPECT_EQ(warnings.get(0).kind, W::OTHER);
    EXPECT_EQ(warnings.get(1).kind, W::OTHER);

    const struct {
        W::KIND kind;
        const char* name;
    } names[] = {{W::INVALID_GEOMETRY, "invalid geometry"},
                 {W::NO_COORD_SYSTEM, "no coordinate system"},
                 {W::LAYER_LEFT_OUT, "layer left out"},
                 {W::OTHER, "warning"},
                 {static_cast<W::KIND>(99), "warning"}};
    // The last row passes 99 straight to kindName, which must cope with unknown kinds itself,
    // without add having replaced them first.
    for (const auto& row : names) EXPECT_STREQ(W::kindName(row.kind), row.name) << row.kind;
}

TEST(MapWarningsTest, AddsFromSeveralThreadsAreAllKept) {
    W warnings;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&warnings, t] {
            // The thread number is captured by value because the loop variable moves on while the
            // thread runs. Each thread writes under its own layer name, so losses can be traced to
            // one of them.
            const std::string layer = "layer" + std::to_string(t);
            for (int i = 0; i < kEach; ++i) {
                // Reading the count between adds mixes readers with writers on the one shared
                // list.
                warnings.add(layer.c_str(), W::INVALID_GEOMETRY, 0, "x");
                (void)warnings.getCount();
            }
        });
    // Joining comes first so that the totals are final: 4 threads of 500 adds make 2000, with 500
    // under each layer name.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(warnings.getCount(), static_cast<std::size_t>(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(warnings.countOf(("layer" + std::to_string(t)).c_str(), W::INVALID_GEOMETRY),
                  static_cast<unsigned long>(kEach));
}

TEST(MapWarningsTest, ALayerMapStartsWithoutWarningsAndKeepsWhatIsAdded) {
    TERVASpoTType<terva_test::TestLayerMap> map(new terva_test::TestLayerMap);
    EXPECT_EQ(map->getWarnings().getCount(), 0u);
    map->getWarnings().add("roads", W::LAYER_LEFT_OUT, 109001, "cannot be opened");
    // Reading through a const reference checks that the const accessor reaches the same list the
    // warning was added to.
    const TERVALayerMap& constMap = *map;
    ASSERT_EQ(constMap.getWarnings().getCount(), 1u);
    EXPECT_EQ(constMap.getWarnings().get(0).text, "cannot be opened");
}

}  // namespace
