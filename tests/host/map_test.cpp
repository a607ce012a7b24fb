/*
 * Checks the map layer from the caller's side: display attributes, scales and annotators stored by
 * name, extents and point queries, spatial query predicates, query results and the small value
 * types beside them. Two helpers carry the checks: attributes that count their live instances show
 * who owns a copy, and a query subclass turns the protected predicate list into strings. A map
 * query needs objects in the map's dictionary and their ids and covers in a named extent. Outputs
 * are often preset to odd values, so that an untouched one shows.
 */
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostFixtures.h"
#include "TERVAAnnotator.h"
#include "TERVADataItem.h"
#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVASpatialQuery.h"
#include "TERVASpatialQueryResult.h"
#include "TERVATextualAttributes.h"

using namespace TERVAPP_3_12_0;
using terva_test::CountedObject;
using terva_test::newMap;
using terva_test::TestMap;

namespace {

// Display attributes that count their instances and can fail their copy.
class CountedAttributes : public TERVADisplayAttributes {
public:
    // Shared by the whole test program, so a test that reads it sets it to 0 first.
    static int alive;
    explicit CountedAttributes(int tag, bool copyable = true) : tag_(tag), copyable_(copyable) {
        ++alive;
    }
    // The copy constructor has to count as well, because copy() goes through it; without this the
    // destructor would drive the count below zero.
    CountedAttributes(const CountedAttributes& other)
        : TERVADisplayAttributes(other), tag_(other.tag_), copyable_(other.copyable_) {
        ++alive;
    }
    ~CountedAttributes() override { --alive; }
    // Returns null for a non-copyable instance, which is how the tests provoke COPY_FAILED.
    // Otherwise the caller owns the new object.
    TERVADisplayAttributes* copy() const override {
        return copyable_ ? new CountedAttributes(*this) : nullptr;
    }
    // Gives the object an error status from outside, so that a test can hand over attributes that
    // are already in a failed state.
    void fail(long status) { setStatus(status); }
    int tag() const { return tag_; }

private:
    int tag_;
    bool copyable_;
};
int CountedAttributes::alive = 0;

// Gives -1 both for null and for attributes of another type, since dynamic_cast yields null in
// either case. A comparison with a real tag therefore also proves that the concrete type survived
// the copy.
int tagOf(const TERVADisplayAttributes* attributes) {
    auto* counted = dynamic_cast<const CountedAttributes*>(attributes);
    return counted != nullptr ? counted->tag() : -1;
}

// A spatial query that only exposes its protected parts.
class ListQuery : public TERVASpatialQuery {
public:
    using TERVASpatialQuery::getNumPredicates;
    using TERVASpatialQuery::getPredicateInfo;
    using TERVASpatialQuery::TERVASpatialQuery;

    // Copies as ListQuery, which is what lets a test cast the returned base pointer back and call
    // list() on it.
    TERVAQuery* newCopy() const override { return new ListQuery(*this); }
    // Both execute overloads just report UNSUPPORTED with an empty result, as these tests look at
    // the predicate list and run no query.
    TERVAType<TERVAQueryResult> execute(long& status, TERVAType<TERVAGeometry>&,
                                        TERVA::GEOM_OPERATOR, unsigned long) const override {
        status = TERVAHostStatus::UNSUPPORTED;
        return TERVAType<TERVAQueryResult>();
    }
    TERVAType<TERVAQueryResult> execute(long& status, bool, QUERYTYPE,
                                        const TERVACover*) const override {
        status = TERVAHostStatus::UNSUPPORTED;
        return TERVAType<TERVAQueryResult>();
    }

    // "name#number" for every predicate, front first.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        for (unsigned int i = 0; i < getNumPredicates(); ++i) {
            TERVAUString name;
            // One call delivers both parts: the number is the return value and the name comes back
            // through the reference.
            const unsigned int number = getPredicateInfo(i, name);
            out.push_back(std::string(name.c_str()) + "#" + std::to_string(number));
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

// -- Display-attribute look-up table -----------------------------------------

TEST(TERVADispAttLookUpTableTest, AddKeepsACopyWithItsScales) {
    // Other tests share the counter, so the exact counts below need a fresh start.
    CountedAttributes::alive = 0;
    TERVADispAttLookUpTable table;
    {
        CountedAttributes mine(1);
        ASSERT_EQ(0, table.add("roads", mine, 1000, 50000));
        EXPECT_NE(&mine, table.getDispAtts("roads"));
        // Two live instances are the caller's object and the table's copy. A third would mean that
        // a temporary copy had been leaked.
        EXPECT_EQ(2, CountedAttributes::alive);
    }
    EXPECT_EQ(1, CountedAttributes::alive) << "the table's copy outlives the caller's object";
    EXPECT_EQ(1, tagOf(table.getDispAtts("roads")));
    // The 7s differ from the stored scales, so the checks prove that getScales wrote both values.
    unsigned int min = 7, max = 7;
    ASSERT_TRUE(table.getScales("roads", min, max));
    EXPECT_EQ(1000u, min);
    EXPECT_EQ(50000u, max);

    // Adding again replaces attributes and scales.
    ASSERT_EQ(0, table.add("roads", CountedAttributes(2), 0, 4294967295u));
    EXPECT_EQ(2, tagOf(table.getDispAtts("roads")));
    ASSERT_TRUE(table.getScales("roads", min, max));
    EXPECT_EQ(0u, min);
    EXPECT_EQ(4294967295u, max);
    // The temporary passed to add is gone by now and the replaced copy with tag 1 must be too,
    // which leaves the copy with tag 2.
    EXPECT_EQ(1, CountedAttributes::alive);

    // Unknown names and case.
    min = max = 7;
    // Names are compared with case, so "Roads" misses the "roads" entry, and a miss leaves the
    // output scales at 7.
    EXPECT_FALSE(table.getScales("Roads", min, max));
    EXPECT_EQ(7u, min);
    EXPECT_EQ(nullptr, table.getDispAtts("rivers"));
    EXPECT_EQ(nullptr, table.getDispAtts(nullptr));
    // Neither the second add nor the failed look-ups created an entry.
    EXPECT_EQ(1u, table.getCount());
}

TEST(TERVADispAttLookUpTableTest, AddRefusals) {
    CountedAttributes::alive = 0;
    TERVADispAttLookUpTable table;
    CountedAttributes failed(1);
    // Attributes that carry an error are refused with their own status, so the 31 set here must
    // come back unchanged from the table.
    failed.fail(31);
    struct Case {
        const char* name;
        // A reference member may hold the temporaries of the table below because brace
        // initialization of an aggregate extends their lifetime to that of the array. Giving Case
        // a constructor would end that and leave the references dangling.
        const TERVADisplayAttributes& attributes;
        long status;
    } cases[] = {
        {nullptr, CountedAttributes(1), TERVAHostStatus::INVALID_ARGUMENT},
        {"", CountedAttributes(1), TERVAHostStatus::INVALID_ARGUMENT},
        {"roads", failed, 31},
        {"roads", CountedAttributes(1, false), TERVAHostStatus::COPY_FAILED},
    };
    // add and setDispAtts must refuse the same input with the same status, so one table of cases
    // serves both.
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, table.add(c.name, c.attributes, 0, 1));
        EXPECT_EQ(c.status, table.setDispAtts(c.name, c.attributes));
    }
    // The COPY_FAILED case uses a valid name, so an empty table also proves that a failed copy
    // leaves no half-made entry behind.
    EXPECT_EQ(0u, table.getCount());
    EXPECT_FALSE(table.hasEntry("roads"));
}

TEST(TERVADispAttLookUpTableTest, AnnotatorsAreTakenOverAndRemoved) {
    TERVADispAttLookUpTable table;
    ASSERT_EQ(0, table.add("roads", TERVAImageDisplayAttributes(), 10, 20));

    TERVAType<TERVAAnnotator> annotator(new TERVAAnnotator("NAME"));
    // The raw pointer is noted before the hand-over, because the holder is empty afterwards. It
    // serves for identity checks and is not to be deleted here.
    TERVAAnnotator* given = annotator.ptr();
    ASSERT_EQ(0, table.setAnnotator(annotator, "roads"));
    EXPECT_TRUE(annotator == nullptr) << "the table takes the annotator out of the holder";
    EXPECT_EQ(given, table.getAnnotator("roads"));
    EXPECT_NE(nullptr, table.getDispAtts("roads")) << "the entry's other parts stay";

    // A name without an entry gets one.
    annotator.reset(new TERVAAnnotator("LABEL"));
    ASSERT_EQ(0, table.setAnnotator(annotator, "rivers"));
    // The entry made by setAnnotator has no display attributes but does have the widest scale
    // range, from 0 to NO_MAX_SCALE.
    ASSERT_NE(nullptr, table.getAnnotator("rivers"));
    EXPECT_STREQ("LABEL", table.getAnnotator("rivers")->getAttributeName());
    EXPECT_EQ(nullptr, table.getDispAtts("rivers"));
    unsigned int min = 1, max = 1;
    ASSERT_TRUE(table.getScales("rivers", min, max));
    EXPECT_EQ(0u, min);
    EXPECT_EQ(TERVADispAttLookUpTable::NO_MAX_SCALE, max);

    // Refusals leave the holder as it was.
    annotator.reset(new TERVAAnnotator);
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, table.setAnnotator(annotator, nullptr));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, table.setAnnotator(annotator, ""));
    EXPECT_TRUE(annotator != nullptr);
    // An empty holder is refused rather than taken as a request to remove: the annotator that
    // "roads" already had is still there afterwards.
    TERVAType<TERVAAnnotator> empty;
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, table.setAnnotator(empty, "roads"));
    EXPECT_EQ(given, table.getAnnotator("roads"));

    EXPECT_EQ(0, table.removeAnnotator("roads"));
    EXPECT_EQ(nullptr, table.getAnnotator("roads"));
    EXPECT_NE(nullptr, table.getDispAtts("roads"));
    // Removing an annotator can be repeated, and an unknown name is no error. Only a null name is
    // refused here, unlike remove(), which reports NOT_FOUND for an entry that is already gone.
    EXPECT_EQ(0, table.removeAnnotator("roads")) << "nothing left to remove";
    EXPECT_EQ(0, table.removeAnnotator("unknown"));
    EXPECT_FALSE(table.hasEntry("unknown")) << "removal creates no entry";
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, table.removeAnnotator(nullptr));

    EXPECT_EQ(0, table.remove("rivers"));
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, table.remove("rivers"));
}

TEST(TERVAAnnotatorTest, CopyKeepsTheConcreteType) {
    // The override returns its own type, so calling copy() through a base reference shows whether
    // the virtual call is dispatched. A copy made by the base class would fail the cast below.
    class Styled : public TERVAAnnotator {
    public:
        Styled() : TERVAAnnotator("NAME") {}
        TERVAAnnotator* copy() const override { return new Styled(*this); }
    };
    Styled styled;
    std::unique_ptr<TERVAAnnotator> copy(static_cast<const TERVAAnnotator&>(styled).copy());
    EXPECT_NE(nullptr, dynamic_cast<Styled*>(copy.get()));
    EXPECT_STREQ("NAME", copy->getAttributeName());
    // A default annotator has an empty attribute name, not a null one, so the result can be
    // compared as a string.
    EXPECT_STREQ("", TERVAAnnotator().getAttributeName());
}

TEST(TERVAImageDisplayAttributesTest, OpacityAndCopy) {
    TERVAImageDisplayAttributes attributes;
    EXPECT_EQ(0, attributes.getStatus());
    EXPECT_EQ(1.0, attributes.getOpacity());
    attributes.setOpacity(0.25);
    // The caller owns what copy() returns, hence the unique_ptr.
    std::unique_ptr<TERVADisplayAttributes> copy(attributes.copy());
    auto* image = dynamic_cast<TERVAImageDisplayAttributes*>(copy.get());
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0.25, image->getOpacity());
    // Values outside the range from 0 to 1 are not refused: 7 becomes 1.0, while a NaN becomes
    // 0.0.
    attributes.setOpacity(7);
    EXPECT_EQ(1.0, attributes.getOpacity());
    attributes.setOpacity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0.0, attributes.getOpacity());
}

// -- The map's own operations ------------------------------------------------

TEST(TERVAMapTest, DisplayAttributesAndScalesGoThroughTheTable) {
    TERVASpoTType<TestMap> map = newMap();
    TERVAImageDisplayAttributes attributes;
    attributes.setOpacity(0.5);
    // Starting from -1 shows that success writes 0 and does not merely leave the variable alone.
    long status = -1;
    EXPECT_TRUE(map->setDisplayAtts("roads", attributes, status));
    EXPECT_EQ(0, status);
    auto* kept = dynamic_cast<const TERVAImageDisplayAttributes*>(map->getDispAtts("roads"));
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(&attributes, kept);
    EXPECT_EQ(0.5, kept->getOpacity());
    // The same address through both routes means that the map keeps no second copy beside its
    // table.
    EXPECT_EQ(kept, map->getDispAttLookUpTable().getDispAtts("roads"));

    double min = -1, max = -1;
    ASSERT_TRUE(map->getDisplayScales("roads", min, max));
    // Setting attributes alone gives the entry the full range, from 0 to the largest 32-bit
    // unsigned value.
    EXPECT_EQ(0.0, min);
    EXPECT_EQ(4294967295.0, max);
    EXPECT_FALSE(map->getDisplayScales("rivers", min, max));
    EXPECT_EQ(0.0, min) << "untouched";

    // The map takes scales as doubles while its table stores unsigned integers. Fractions are cut
    // off, so 1000.7 is stored as 1000, and a maximum beyond the integer range is capped, so 1e12
    // becomes 4294967295. A negative scale or a NaN is refused.
    struct Case {
        double min, max;
        bool ok;
        unsigned int storedMin, storedMax;
    } cases[] = {
        {1000.0, 50000.0, true, 1000, 50000},
        {1000.7, 1e12, true, 1000, 4294967295u},
        {0.0, 4294967295.0, true, 0, 4294967295u},
        {-1.0, 10.0, false, 0, 0},
        {0.0, std::numeric_limits<double>::quiet_NaN(), false, 0, 0},
    };
    for (const Case& c : cases) {
        status = -1;
        EXPECT_EQ(c.ok, map->setDisplayScales("rivers", c.min, c.max, status)) << c.min;
        if (!c.ok) {
            EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
            // A refused case has no stored scales to compare, so its last two columns are
            // placeholders.
            continue;
        }
        EXPECT_EQ(0, status);
        unsigned int low = 0, high = 0;
        ASSERT_TRUE(map->getDispAttLookUpTable().getScales("rivers", low, high));
        EXPECT_EQ(c.storedMin, low);
        EXPECT_EQ(c.storedMax, high);
    }
    EXPECT_FALSE(map->setDisplayScales(nullptr, 0, 1, status));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
    EXPECT_FALSE(map->setDisplayAtts("", attributes, status));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
}

TEST(TERVAMapTest, ExtentInfoComesFromTheManager) {
    TERVASpoTType<TestMap> map = newMap();
    auto extent = std::make_unique<TERVAMemRTreeExtent>("TERVAImage", "ortho", 4);
    // With false the caller goes on owning the extent and has to destroy it, as the next line
    // does. The names and kinds read afterwards must therefore come from what the map itself
    // holds.
    ASSERT_EQ(0, map->addExtent(extent.get(), false));
    extent.reset();
    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    ASSERT_EQ(0, map->getAllExtentInfo(names, numbers, kinds, states));
    // The four arrays run in parallel: index 0 in each of them describes the same extent.
    ASSERT_EQ(1u, names.getCount());
    EXPECT_STREQ("ortho", names[0]);
    EXPECT_EQ(4u, numbers[0]);
    EXPECT_STREQ("TERVAImage", kinds[0]);
    // Nothing was inserted into the extent, hence the empty state.
    EXPECT_EQ(TERVAExtentManager::EXTENT_EMPTY, states[0]);
}

TEST(TERVAMapTest, QuerySelectsObjectsOfTheNamedExtents) {
    TERVASpoTType<TestMap> map = newMap();
    // Two objects in "a", one in "b#2"; object 3 has a cover but lies far away.
    TERVAMemRTreeExtent a("test", "a", 0), b("test", "b", 2);
    const TERVACover covers[] = {TERVACover(0, 0, 2, 2), TERVACover(1, 1, 3, 3),
                                 TERVACover(50, 50, 60, 60), TERVACover(0, 0, 10, 10)};
    // Ids 1 to 3 go into "a" and id 4 into "b", each with the cover its object has. The dictionary
    // takes a reference to the new object, so no handle is needed here.
    for (unsigned long long id = 1; id <= 4; ++id) {
        ASSERT_EQ(0, map->addToDictionary(*new CountedObject(map.ptr(), id, covers[id - 1])));
        ASSERT_EQ(0, (id == 4 ? b : a).insert(TERVAObjectId(id), covers[id - 1]));
    }
    ASSERT_EQ(0, map->addExtent(&a, false));
    ASSERT_EQ(0, map->addExtent(&b, false));

    // The point (1.5, 1.5) lies in the covers of objects 1, 2 and 4 and far from object 3, whose
    // cover starts at 50.
    TERVAPointGeometry where(1.5, 1.5);
    TERVADList<TERVAUString> names;
    names.add("a", TERVA::TAIL);
    names.add("b#2", TERVA::TAIL);
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    ASSERT_EQ(0, map->query(where, names, selection, &distances));
    std::vector<unsigned long long> ids;
    for (const TERVASelectionInfo& entry : selection) ids.push_back(entry.getId().getValue());
    // The size must be asserted before the sort, which would otherwise run past the end of a
    // shorter list.
    ASSERT_EQ(3u, ids.size()) << "object 3 lies away from the point";
    std::sort(ids.begin(), ids.begin() + 2);  // the order within one extent is the tree's
    EXPECT_EQ((std::vector<unsigned long long>{1, 2, 4}), ids) << "extents in list order";
    // Every selected object adds one distance, so both lists have the same length.
    EXPECT_EQ(3u, distances.getCount());
    EXPECT_EQ(10.0, selection.back().getMaxX()) << "the entry carries the object's cover";

    // Names are resolved before anything is added.
    TERVADList<TERVAUString> bad;
    bad.add("a", TERVA::TAIL);
    bad.add("b", TERVA::TAIL);  // "b" is b#0, which the map lacks
    // The earlier hits must go first, so that the count of 0 below shows that "a" added nothing
    // before "b" failed.
    selection.clear();
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, map->query(where, bad, selection, nullptr));
    EXPECT_EQ(0u, selection.getCount());
    TERVADList<TERVAUString> malformed;
    // A name that cannot be parsed gives INVALID_ARGUMENT, whereas a well-formed name of an absent
    // extent gives NOT_FOUND.
    malformed.add("a#x", TERVA::TAIL);
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, map->query(where, malformed, selection, nullptr));

    // An id that names no object of the map.
    auto* tree = dynamic_cast<TERVAMemRTreeExtent*>(map->getExtentManager().getExtent(0, "a", 0));
    ASSERT_NE(nullptr, tree);
    // The id goes into the tree that the map itself searches, but not into the dictionary. Its
    // cover contains the point, so the query hits 77, cannot find the object and reports
    // NOT_FOUND.
    ASSERT_EQ(0, tree->insert(TERVAObjectId(77), TERVACover(0, 0, 5, 5)));
    TERVADList<TERVAUString> onlyA;
    onlyA.add("a", TERVA::TAIL);
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, map->query(where, onlyA, selection, nullptr));
}

TEST(TERVAMapTest, DefaultAddSelInfoTestsTheObjectsGeometry) {
    TERVASpoTType<TestMap> map = newMap();
    // This cover overlaps the selector in the square from 3 to 4, so the object is a hit. The one
    // from 10 to 14 is not.
    TERVASpoType inside(new CountedObject(map.ptr(), 1, TERVACover(0, 0, 4, 4)));
    TERVASpoType outside(new CountedObject(map.ptr(), 2, TERVACover(10, 10, 14, 14)));
    TERVASpoType coverless(new CountedObject(map.ptr(), 3));
    TERVARectangleGeometry selector(TERVACover(3, 3, 5, 5));

    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    EXPECT_EQ(0, map->addSelInfo(inside, selector, selection, &distances));
    EXPECT_EQ(0, map->addSelInfo(outside, selector, selection, &distances));
    // An object without a cover is simply not selected, and the call still returns 0.
    EXPECT_EQ(0, map->addSelInfo(coverless, selector, selection, &distances));
    EXPECT_EQ(0, map->addSelInfo(inside, selector, selection, nullptr));
    // Two hits come from passing "inside" twice. The second time there is no distance list, so
    // just one distance is recorded.
    ASSERT_EQ(2u, selection.getCount());
    EXPECT_EQ(1u, distances.getCount()) << "no distance without a distance list";
    // The shapes overlap, so their distance is 0.
    EXPECT_EQ(0.0, distances.front());
    const TERVASelectionInfo& entry = selection.front();
    EXPECT_EQ(1u, entry.getId().getValue());
    EXPECT_EQ(0.0, entry.getMinX());
    EXPECT_EQ(0.0, entry.getMinY());
    EXPECT_EQ(4.0, entry.getMaxX());
    EXPECT_EQ(4.0, entry.getMaxY());
    // An empty handle is an error of the caller, unlike an object that merely misses the selector.
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              map->addSelInfo(TERVASpoType(), selector, selection, nullptr));
}

// -- Spatial query and its result --------------------------------------------

TEST(TERVASpatialQueryTest, PredicateNumbersAndList) {
    TERVASpoTType<TestMap> map = newMap();
    ListQuery query(*map);
    EXPECT_EQ(map.ptr(), &query.getMap());
    // Without predicates there is no extent to search, so the query prefers the sequential way.
    // Once predicates are listed it prefers the indexed one.
    EXPECT_EQ(TERVAQuery::SEQUENTIAL, query.getOptimalQueryType());

    // The number after the last "#" is optional and defaults to 0, but a "#" with nothing valid
    // behind it is refused. 4294967295 is the largest number accepted. 4294967296 and -1 must fail
    // instead of wrapping round to another extent's number.
    struct Case {
        const char* text;
        long status;
        const char* name;
        unsigned int number;
    } cases[] = {
        {"roads", 0, "roads", 0},
        {"roads#3", 0, "roads", 3},
        {"roads#0", 0, "roads", 0},
        {"roads#4294967295", 0, "roads", 4294967295u},
        {"a#b#12", 0, "a#b", 12},  // the last "#" counts
        {"Straße#1", 0, "Straße", 1},
        {"roads#", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"#3", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"roads#x", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"roads#-1", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"roads#4294967296", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"roads#99999999999999999999999", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {"", TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
        {nullptr, TERVAHostStatus::INVALID_ARGUMENT, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The presets show that a refused text changes neither output.
        TERVAUString name("unchanged");
        unsigned int number = 99;
        EXPECT_EQ(c.status, TERVASpatialQuery::parsePredicate(c.text, name, number))
            << (c.text ? c.text : "(null)");
        if (c.status == 0) {
            EXPECT_STREQ(c.name, name.c_str());
            EXPECT_EQ(c.number, number);
        } else {
            EXPECT_STREQ("unchanged", name.c_str());
            EXPECT_EQ(99u, number);
            // appendPredicate must refuse the same texts with the same status as the parser.
            EXPECT_EQ(c.status, query.appendPredicate(c.text));
        }
    }
    EXPECT_EQ(0u, query.getNumPredicates()) << "refused predicates are not listed";

    ASSERT_EQ(0, query.appendPredicate("roads"));
    ASSERT_EQ(0, query.appendPredicate("rivers#2"));
    // insertPredicate puts its entry at the front and appendPredicate at the back, so "lakes#1"
    // comes first although it was added third.
    ASSERT_EQ(0, query.insertPredicate("lakes#1"));
    ASSERT_EQ(0, query.appendPredicate("roads#0"));  // the same predicate again
    EXPECT_EQ((Strings{"lakes#1", "roads#0", "rivers#2", "roads#0"}), query.list());
    EXPECT_EQ(TERVAQuery::INDEXED, query.getOptimalQueryType());

    TERVAUString name("x");
    // Index 4 is one past the last of the four entries. The number is then 0 and the name is
    // emptied, not left as it was.
    EXPECT_EQ(0u, query.getPredicateInfo(4, name));
    EXPECT_TRUE(name.isEmpty());

    // The copy is taken before the removals so that it can prove its independence below.
    std::unique_ptr<TERVAQuery> copy(query.newCopy());
    // "roads" means "roads#0", so this call matches both the first and the last entry added.
    EXPECT_EQ(0, query.removePredicate("roads"));
    EXPECT_EQ((Strings{"lakes#1", "rivers#2"}), query.list()) << "every equal predicate goes";
    // The number belongs to a predicate's identity, so "rivers#3" does not match the listed
    // "rivers#2".
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, query.removePredicate("rivers#3"));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, query.removePredicate("rivers#"));
    EXPECT_EQ((Strings{"lakes#1", "roads#0", "rivers#2", "roads#0"}),
              static_cast<ListQuery&>(*copy).list())
        << "a copy has a list of its own";
    // The list is separate, but both queries still refer to the same map.
    EXPECT_EQ(&static_cast<ListQuery&>(*copy).getMap(), map.ptr());
    EXPECT_EQ(0, query.clear());
    EXPECT_EQ(0u, query.getNumPredicates());
}

TEST(TERVASpatialQueryResultTest, AppendNoCopyTakesTheIdsOver) {
    TERVASpoTType<TestMap> map = newMap();
    // The same ids go through both modes, so the two results differ only by the handling of
    // duplicates.
    for (bool unique : {false, true}) {
        TERVASpatialQueryResult result(*map, unique, TERVACover(0, 0, 1, 1));
        EXPECT_EQ(0, result.getStatus());
        EXPECT_EQ(map.ptr(), &result.getDataSet());
        EXPECT_EQ(TERVACover(0, 0, 1, 1), result.getCover());
        EXPECT_EQ(unique, result.isUnique());

        TERVAOIdCol ids;
        for (unsigned long long v : {3, 1, 3}) ids.add(TERVAObjectId(v), TERVA::TAIL);
        ASSERT_EQ(0, result.append_noCopy(ids));
        EXPECT_EQ(0u, ids.getCount()) << "the argument is left empty";
        // The emptied collection can be filled again. Id 1 repeats one from the first batch, so a
        // unique result has to compare with what it already holds and not just within a batch.
        for (unsigned long long v : {1, 2}) ids.add(TERVAObjectId(v), TERVA::TAIL);
        ASSERT_EQ(0, result.append_noCopy(ids));
        EXPECT_EQ(0u, ids.getCount());

        std::vector<unsigned long long> held;
        for (const TERVAObjectId& id : result.getIds()) held.push_back(id.getValue());
        // Without uniqueness the batches are joined as they came. With it the first occurrence
        // keeps its place, so 3, 1, 3 followed by 1, 2 gives 3, 1, 2.
        if (unique)
            EXPECT_EQ((std::vector<unsigned long long>{3, 1, 2}), held);
        else
            EXPECT_EQ((std::vector<unsigned long long>{3, 1, 3, 1, 2}), held);
    }
}

// -- Attributes --------------------------------------------------------------

TEST(TERVATextualAttributesTest, CopiesTextsAndSharesDatabaseAttributes) {
    char name[] = "roads";
    TERVATextualAttributes attributes(name, nullptr, "main roads", 4);
    name[0] = 'X';  // the caller's buffer is not kept
    EXPECT_STREQ("roads", attributes.getName());
    // A text given as null stays null and does not turn into an empty string.
    EXPECT_EQ(nullptr, attributes.getLabel());
    EXPECT_STREQ("main roads", attributes.getDescription());
    EXPECT_EQ(4u, attributes.getNumber());
    EXPECT_EQ(nullptr, attributes.getDBAttributes());

    // The raw pointer serves for identity checks; ownership passes to the handle given to
    // setDBAttributes below.
    auto* fixed = new TERVAFixedDBAttributes;
    fixed->add(TERVAMetaAttribute("NAME", "varchar", 40));
    fixed->add(TERVAMetaAttribute("LANES", "integer", 0));
    attributes.setDBAttributes(TERVAType<TERVADBAttributes>(fixed));
    EXPECT_EQ(fixed, attributes.getDBAttributes());

    TERVATextualAttributes copy(attributes);
    EXPECT_STREQ("roads", copy.getName());
    // Different addresses show that the texts are duplicated, while the database attributes below
    // are the same object.
    EXPECT_NE(attributes.getName(), copy.getName());
    EXPECT_EQ(fixed, copy.getDBAttributes()) << "copies share the database attributes";

    TERVATextualAttributes assigned(nullptr, nullptr, nullptr, 0);
    // Three objects now share the attributes. The next two lines drop two of those references, one
    // by setting an empty handle and one by assignment, which leaves "assigned" as the last
    // holder.
    assigned = copy;
    attributes.setDBAttributes(TERVAType<TERVADBAttributes>());  // only this one drops them
    copy = TERVATextualAttributes("other", nullptr, nullptr, 1);
    EXPECT_EQ(nullptr, attributes.getDBAttributes());
    EXPECT_EQ(nullptr, copy.getDBAttributes());
    ASSERT_EQ(fixed, assigned.getDBAttributes()) << "the last holder keeps them alive";

    long status = -1;
    // Reading through the last holder would fail if one of the drops above had released the object
    // too early. The attributes come back in the order they were added.
    TERVAArray<TERVAMetaAttribute> info = assigned.getDBAttributes()->getAttribInfo(status);
    EXPECT_EQ(0, status);
    ASSERT_EQ(2u, info.getCount());
    EXPECT_TRUE(info[0] == TERVAMetaAttribute("NAME", "varchar", 40));
    // This one differs from the stored attribute in its size alone, 1 against 0.
    EXPECT_TRUE(info[1] != TERVAMetaAttribute("LANES", "integer", 1));
    EXPECT_STREQ("LANES", info[1].getName().c_str());
    EXPECT_STREQ("integer", info[1].getTypeName().c_str());
}

TEST(TERVAMetaAttributeTest, EqualityCoversEveryField) {
    // The comparisons below change one field at a time, so an equality test that skipped a field
    // would fail on exactly one line. Names are compared with case.
    const TERVAMetaAttribute base("NAME", "varchar", 40);
    EXPECT_TRUE(base == TERVAMetaAttribute("NAME", "varchar", 40));
    EXPECT_FALSE(base == TERVAMetaAttribute("Name", "varchar", 40));
    EXPECT_FALSE(base == TERVAMetaAttribute("NAME", "char", 40));
    EXPECT_FALSE(base == TERVAMetaAttribute("NAME", "varchar", 41));
    TERVAMetaAttribute assigned;
    // A default attribute has an empty name and size 0, which assignment then replaces completely.
    EXPECT_TRUE(assigned.getName().isEmpty());
    EXPECT_EQ(0u, assigned.getSize());
    assigned = base;
    EXPECT_TRUE(assigned == base);
}

TEST(TERVADataItemTest, VirtualCopyKeepsTypeAndValue) {
    const TERVATextItem text("Hauptstraße");
    const TERVANumberItem number(42.5);
    // Copying through a base reference must still give the derived type, or the casts below would
    // return null.
    TERVAType<TERVADataItem> textCopy = static_cast<const TERVADataItem&>(text).copy();
    TERVAType<TERVADataItem> numberCopy = static_cast<const TERVADataItem&>(number).copy();
    auto* t = dynamic_cast<TERVATextItem*>(textCopy.ptr());
    auto* n = dynamic_cast<TERVANumberItem*>(numberCopy.ptr());
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, n);
    EXPECT_NE(&text, t);
    EXPECT_TRUE(t->getText() == TERVAUString("Hauptstraße"));
    EXPECT_EQ(42.5, n->getValue());
}

TEST(TERVAHostStatusTest, EveryCodeHasATextOutsideTheLibrarysRange) {
    // The list is kept by hand, so a new status code has to be added here to be checked.
    const long codes[] = {TERVAHostStatus::INVALID_ARGUMENT, TERVAHostStatus::NO_COVER,
                          TERVAHostStatus::INVALID_GEOMETRY, TERVAHostStatus::GEOMETRY_FAILURE,
                          TERVAHostStatus::UNSUPPORTED,      TERVAHostStatus::NOT_FOUND,
                          TERVAHostStatus::DUPLICATE,        TERVAHostStatus::WRONG_DATA_SET,
                          TERVAHostStatus::COPY_FAILED,      TERVAHostStatus::OUT_OF_MEMORY};
    for (long code : codes) {
        EXPECT_NE(nullptr, TERVAHostStatus::text(code)) << code;
        EXPECT_TRUE(code > 200000 && code < 300000) << code;
    }
    EXPECT_STREQ("success", TERVAHostStatus::text(0));
    // A code that is not one of the host's own gets null, not a general text, so callers have to
    // expect null.
    EXPECT_EQ(nullptr, TERVAHostStatus::text(108852));
}
