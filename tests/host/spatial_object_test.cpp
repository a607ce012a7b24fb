/*
 * Checks how spatial objects live and die: the reference count inside the object, the handles that
 * change it, the collection and the map's dictionary that each hold references, and the features
 * built on top. Test objects add to a counter when they are destroyed, so a leak shows as a count
 * too low and a double release as one too high. Objects start unreferenced and belong to their
 * first holder, which is why many tests create one with new and do not delete it. The last part
 * compares geometries with covers.
 */
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostFixtures.h"
#include "TERVADataItem.h"
#include "TERVADisplayAttributes.h"
#include "TERVAGeographicFeature.h"
#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVASpOCol.h"

using namespace TERVAPP_3_12_0;
using terva_test::CountedObject;
using terva_test::newMap;
using terva_test::TestMap;

namespace {

// Handles are dereferenced without a check, so the list must not contain empty ones.
std::vector<unsigned long long> idsOf(const TERVASList<TERVASpoType>& objects) {
    std::vector<unsigned long long> ids;
    for (const TERVASpoType& object : objects) ids.push_back(object->getId().getValue());
    return ids;
}

// A feature whose geometry is a given line, not the rectangle of its cover.
class LineFeature : public TERVAGeographicFeature {
public:
    LineFeature(TERVASpatialDataSet& dataSet, std::vector<double> xy)
        : TERVAGeographicFeature(dataSet, TERVATextualAttributes("line", nullptr, nullptr, 7)),
          xy_(std::move(xy)) {
        // Reads xy_ and not the parameter, which has been moved from by now. Two doubles make one
        // point, so {0, 0, 10, 10} is a line of two points.
        TERVALineStringGeometry line(xy_.data(), static_cast<unsigned int>(xy_.size() / 2));
        setCover(line.getCover());
    }
    // Builds a new line on each call from the coordinates that also gave the cover, so the two
    // agree. The returned handle owns it.
    TERVAType<TERVAGeometry> getGeometry(long& status) const override {
        status = 0;
        return TERVAType<TERVAGeometry>(
            new TERVALineStringGeometry(xy_.data(), static_cast<unsigned int>(xy_.size() / 2)));
    }

private:
    std::vector<double> xy_;
};

// Makes setCover callable from a test and adds no geometry of its own, so it shows the behaviour a
// feature has by default.
class PlainFeature : public TERVAGeographicFeature {
public:
    using TERVAGeographicFeature::setCover;
    using TERVAGeographicFeature::TERVAGeographicFeature;
};

}  // namespace

// -- Reference counting and handles ------------------------------------------

TEST(TERVASpoTTypeTest, CountStartsAtZeroAndTheFirstHandleAdoptsIt) {
    int deaths = 0;
    auto* object = new CountedObject(nullptr, 1, &deaths);
    // An object counts its holders and a fresh one has none, so the first handle brings the count
    // to 1 and not to 2.
    EXPECT_EQ(0u, object->getRefCount());
    {
        TERVASpoType handle(object);
        EXPECT_EQ(1u, object->getRefCount());
        EXPECT_EQ(object, handle.ptr());
    }
    EXPECT_EQ(1, deaths) << "the last handle deletes the object";
}

TEST(TERVASpoTTypeTest, CopyAddsMoveTakesResetAndReassignRelease) {
    int deaths = 0;
    TERVASpoType a(new CountedObject(nullptr, 1, &deaths));
    // Kept to read the count while handles come and go. It is valid until the last of them lets
    // go, which is a.reset() below.
    CountedObject* raw = static_cast<CountedObject*>(a.ptr());

    TERVASpoType b(a);  // copy: two references
    EXPECT_EQ(2u, raw->getRefCount());
    TERVASpoType c(std::move(b));  // move: the reference travels
    EXPECT_TRUE(b == nullptr);
    EXPECT_EQ(2u, raw->getRefCount());

    // Both sides already hold the same object. Releasing the old reference without care could
    // delete it before the new one is taken.
    c = a;  // self-equal assignment keeps the count
    EXPECT_EQ(2u, raw->getRefCount());
    a = a;
    EXPECT_EQ(2u, raw->getRefCount());

    TERVASpoType other(new CountedObject(nullptr, 2, &deaths));
    // c gives up the first object, which leaves a as its sole holder, and adds a second reference
    // to the other one.
    c = other;  // reassignment releases the old object
    EXPECT_EQ(1u, raw->getRefCount());
    EXPECT_EQ(2u, other->getRefCount());

    a.reset();
    EXPECT_EQ(1, deaths);
    EXPECT_TRUE(a == nullptr);
    // A move takes over the reference of "other", so the count is 1 where a copy would have given
    // 2.
    c = std::move(other);
    EXPECT_EQ(1u, c->getRefCount());
    c.reset();
    EXPECT_EQ(2, deaths);
}

TEST(TERVASpoTTypeTest, DerivedHandleConvertsAndEmptyHandleIsHarmless) {
    int deaths = 0;
    TERVASpoTType<CountedObject> derived(new CountedObject(nullptr, 5, &deaths));
    TERVASpoType base = derived;
    // Converting to the base handle shares the one count kept in the object: 2 for the derived and
    // the base handle.
    EXPECT_EQ(2u, base->getRefCount());
    EXPECT_TRUE(base == derived);
    TERVASpoType moved = std::move(derived);
    EXPECT_TRUE(derived == nullptr);
    // Still 2, for "base" and "moved", as the moved-from handle gave its reference away.
    EXPECT_EQ(2u, moved->getRefCount());

    // Copying, assigning and resetting empty handles must all work without an object behind them.
    TERVASpoType empty;
    TERVASpoType emptyCopy(empty);
    empty = emptyCopy;
    empty.reset();
    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(static_cast<bool>(empty));
    base.reset();
    moved.reset();
    EXPECT_EQ(1, deaths);
}

TEST(TERVASpoTTypeTest, DetachHandsTheReferenceToTheCaller) {
    int deaths = 0;
    TERVASpoType handle(new CountedObject(nullptr, 1, &deaths));
    TERVASpatialObject* object = handle.detach();
    EXPECT_TRUE(handle == nullptr);
    // detach leaves the count at 1, so the caller now owes the release() that a handle would have
    // made. Without it the object would leak.
    EXPECT_EQ(1u, object->getRefCount());
    EXPECT_EQ(0, deaths);
    object->release();
    EXPECT_EQ(1, deaths);
}

TEST(TERVASpoTTypeTest, ReleaseOfAnUnreferencedObjectDeletesIt) {
    // With a count of 0 there is nothing to subtract. release() must delete the object at once and
    // not let the unsigned count wrap round.
    int deaths = 0;
    (new CountedObject(nullptr, 1, &deaths))->release();
    EXPECT_EQ(1, deaths);
}

TEST(TERVASpatialObjectTest, CopyIsANewObjectWithTheSameContents) {
    int deaths = 0;
    TERVASpoTType<CountedObject> original(
        new CountedObject(nullptr, 9, TERVACover(0, 0, 1, 1), &deaths));
    original->setMinDataScale(100);
    original->setMaxDataScale(5000);
    TERVASpoTType<CountedObject> copy(new CountedObject(*original));
    // The count is not part of the contents. Had it been copied, the original's 1 plus this handle
    // would give 2.
    EXPECT_EQ(1u, copy->getRefCount());
    EXPECT_EQ(9u, copy->getId().getValue());
    ASSERT_NE(nullptr, copy->getCover());
    EXPECT_EQ(TERVACover(0, 0, 1, 1), *copy->getCover());
    EXPECT_EQ(100, copy->getMinDataScale());
    EXPECT_EQ(5000, copy->getMaxDataScale());
}

TEST(TERVASpatialObjectTest, Defaults) {
    TERVASpoTType<CountedObject> bare(new CountedObject(nullptr, 1));
    EXPECT_EQ(nullptr, bare->getCover());
    EXPECT_EQ(0.0, bare->getMinDataScale());
    EXPECT_EQ(4294967295.0, bare->getMaxDataScale());
    EXPECT_STREQ("TERVASpatialObject", bare->getClassName());

    // Both outputs start with the opposite of the expected values, so the checks show that they
    // were written. A missing attribute is not an error: the status is 0 and "found" is false.
    bool found = true;
    long status = -1;
    EXPECT_TRUE(bare->getAttribute("name", found, status) == nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(0, status);

    EXPECT_TRUE(bare->getGeometry(status) == nullptr);
    // Without a cover, asking for the geometry is an error, whereas asking for an intersection
    // simply answers false with status 0, even for a very large rectangle.
    EXPECT_EQ(TERVAHostStatus::NO_COVER, status);
    EXPECT_FALSE(bare->intersectXY(TERVACover(-1e9, -1e9, 1e9, 1e9), status));
    EXPECT_EQ(0, status);

    TERVAImageDisplayAttributes attributes;
    EXPECT_EQ(TERVAHostStatus::UNSUPPORTED, bare->setDisplayAttributes(&attributes));

    bare->setCover(TERVACover(0, 0, 2, 1));
    // The default geometry is derived from the cover, so setting a cover is enough to give the
    // object a shape.
    TERVAType<TERVAGeometry> shape = bare->getGeometry(status);
    EXPECT_EQ(0, status);
    ASSERT_TRUE(shape != nullptr);
    EXPECT_EQ(TERVAGeometry::RECTANGLE, shape->getType());
    EXPECT_EQ(TERVACover(0, 0, 2, 1), shape->getCover());
    // The two rectangles share just the corner (2, 1). The next query starts at x = 2.5, beyond
    // the right edge at 2.
    EXPECT_TRUE(bare->intersectXY(TERVACover(2, 1, 3, 3), status)) << "touching counts";
    EXPECT_FALSE(bare->intersectXY(TERVACover(2.5, 0, 3, 3), status));

    bare->setCover(TERVACover());
    EXPECT_EQ(nullptr, bare->getCover()) << "a null cover removes the cover";
}

// -- The collection ----------------------------------------------------------

TEST(TERVASpOColTest, AppendKeepsItsOwnReference) {
    int deaths = 0;
    TERVASpOCol collection;
    {
        TERVASpoTType<CountedObject> handle(new CountedObject(nullptr, 1, &deaths));
        collection.append(handle);
        // One reference for the handle and one for the collection.
        EXPECT_EQ(2u, handle->getRefCount());
    }
    EXPECT_EQ(0, deaths) << "the collection's reference keeps the object alive";
    ASSERT_EQ(1u, collection.getCount());
    EXPECT_EQ(1u, collection[0]->getId().getValue());

    collection.append(TERVASpoType());
    EXPECT_EQ(1u, collection.getCount()) << "an empty handle is not appended";

    TERVASpOCol copy(collection);
    // Copying a collection shares its objects and does not clone them, so the count rises to 2 and
    // the object dies when the second collection is cleared.
    EXPECT_EQ(2u, copy[0]->getRefCount());
    collection.clear();
    EXPECT_EQ(0, deaths);
    copy.clear();
    EXPECT_EQ(1, deaths);
}

TEST(TERVASpOColTest, ManyAppendsKeepOrder) {
    TERVASpOCol collection;
    // The temporary handle is gone after each append, so the collection alone keeps these objects
    // alive.
    for (unsigned long long id = 1; id <= 1000; ++id)
        collection.append(TERVASpoType(new CountedObject(nullptr, id)));
    ASSERT_EQ(1000u, collection.getCount());
    unsigned long long expected = 1;
    for (const TERVASpoType& object : collection) EXPECT_EQ(expected++, object->getId().getValue());
}

// -- The dictionary ----------------------------------------------------------

TEST(TERVASpatialDataSetTest, DictionaryHoldsAReferenceAndFindsById) {
    int deaths = 0;
    TERVASpoTType<TestMap> map = newMap();
    // No handle is made, so the dictionary's reference is the sole one and removal deletes the
    // object.
    auto* object = new CountedObject(map.ptr(), 42, &deaths);
    ASSERT_EQ(0, map->addToDictionary(*object));
    EXPECT_EQ(1u, object->getRefCount()) << "the dictionary's own reference";
    EXPECT_FALSE(map->isDictionaryEmpty());

    TERVASpoType found = map->checkDictionary(TERVAObjectId(42));
    EXPECT_EQ(object, found.ptr());
    EXPECT_TRUE(map->checkDictionary(TERVAObjectId(43)) == nullptr);
    // A default id matches nothing.
    EXPECT_TRUE(map->checkDictionary(TERVAObjectId()) == nullptr);
    // This reference has to go first, or the removal below would not be the one that deletes the
    // object.
    found.reset();

    EXPECT_EQ(0, map->removeFromDictionary(*object));
    EXPECT_EQ(1, deaths) << "the dictionary held the last reference";
    EXPECT_TRUE(map->isDictionaryEmpty());
}

TEST(TERVASpatialDataSetTest, RefusesForeignDuplicateAndUnknownObjects) {
    TERVASpoTType<TestMap> map = newMap();
    TERVASpoTType<TestMap> other = newMap();
    // An object names its map when it is created, and a dictionary accepts just those that name
    // its own. This one names another map and the next one names none.
    TERVASpoTType<CountedObject> foreign(new CountedObject(other.ptr(), 1));
    TERVASpoTType<CountedObject> orphan(new CountedObject(nullptr, 2));
    TERVASpoTType<CountedObject> first(new CountedObject(map.ptr(), 3));
    TERVASpoTType<CountedObject> sameId(new CountedObject(map.ptr(), 3));

    EXPECT_EQ(TERVAHostStatus::WRONG_DATA_SET, map->addToDictionary(*foreign));
    EXPECT_EQ(TERVAHostStatus::WRONG_DATA_SET, map->addToDictionary(*orphan));
    EXPECT_EQ(TERVAHostStatus::WRONG_DATA_SET, map->addToDictionary(*map))
        << "a map is not its own member";
    EXPECT_EQ(0, map->addToDictionary(*first));
    EXPECT_EQ(TERVAHostStatus::DUPLICATE, map->addToDictionary(*first));
    // A different object with the id of a member is a duplicate too.
    EXPECT_EQ(TERVAHostStatus::DUPLICATE, map->addToDictionary(*sameId));
    // Removal compares the object and not just the id: id 3 is in the dictionary, but it belongs
    // to "first".
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, map->removeFromDictionary(*sameId));
    EXPECT_EQ(1u, map->getDictionaryCount());
    // The refused second attempt added nothing, so the count is still one for the handle and one
    // for the dictionary.
    EXPECT_EQ(2u, first->getRefCount());
    EXPECT_EQ(1u, sameId->getRefCount()) << "a refused object gets no reference";
}

TEST(TERVASpatialDataSetTest, ListsInInsertionOrderAcrossRemovals) {
    TERVASpoTType<TestMap> map = newMap();
    std::vector<CountedObject*> objects;
    for (unsigned long long id = 1; id <= 6; ++id) {
        objects.push_back(new CountedObject(map.ptr(), id));
        ASSERT_EQ(0, map->addToDictionary(*objects.back()));
    }
    // Objects without an id are held and listed, never found by id.
    auto* anonymous = new CountedObject(map.ptr(), 0);
    // Two objects with id 0 do not count as duplicates of each other.
    auto* anonymous2 = new CountedObject(map.ptr(), 0);
    ASSERT_EQ(0, map->addToDictionary(*anonymous));
    ASSERT_EQ(0, map->addToDictionary(*anonymous2));

    // The dictionary held the sole reference, so this pointer and the one removed next must not be
    // used again.
    ASSERT_EQ(0, map->removeFromDictionary(*objects[0]));  // the first
    ASSERT_EQ(0, map->removeFromDictionary(*objects[3]));  // a middle one
    ASSERT_EQ(0, map->removeFromDictionary(*anonymous));
    auto* seven = new CountedObject(map.ptr(), 7);
    ASSERT_EQ(0, map->addToDictionary(*seven));
    // The id of a removed object is free again.
    auto* four = new CountedObject(map.ptr(), 4);
    // The new object 4 goes to the end and does not take the place of the old one.
    ASSERT_EQ(0, map->addToDictionary(*four));

    TERVASList<TERVASpoType> all;
    // The list must come back without this entry, which shows that it is replaced and not
    // extended.
    all.add(TERVASpoType(new CountedObject(map.ptr(), 99)), TERVA::TAIL);  // replaced
    map->getAllFromDictionary(all);
    // Taking 1, 4 and one object without an id from 1 to 6, 0, 0 leaves 2, 3, 5, 6, 0. Then 7 and
    // the new 4 follow.
    EXPECT_EQ((std::vector<unsigned long long>{2, 3, 5, 6, 0, 7, 4}), idsOf(all));
    EXPECT_EQ(four, map->checkDictionary(TERVAObjectId(4)).ptr());
}

TEST(TERVASpatialDataSetTest, DestroyingAMapReleasesItsMembers) {
    int objectDeaths = 0, mapDeaths = 0;
    {
        TERVASpoTType<TestMap> map = newMap(&mapDeaths);
        for (unsigned long long id = 1; id <= 100; ++id)
            ASSERT_EQ(0, map->addToDictionary(*new CountedObject(map.ptr(), id, &objectDeaths)));
    }
    // The map dies with its one handle although 100 members point to it, so those pointers must
    // not count as references. If they did, map and members would keep each other alive.
    EXPECT_EQ(1, mapDeaths);
    EXPECT_EQ(100, objectDeaths);
}

TEST(TERVASpatialDataSetTest, SurvivorsOfADyingMapForgetIt) {
    // Declared outside the block so that it outlives the map.
    TERVASpoType survivor;
    {
        TERVASpoTType<TestMap> map = newMap();
        survivor = TERVASpoType(new CountedObject(map.ptr(), 1));
        ASSERT_EQ(0, map->addToDictionary(*survivor));
        ASSERT_EQ(map.ptr(), survivor->getDataSet());
    }
    ASSERT_TRUE(survivor != nullptr);
    // The pointer to the map must be cleared, or it would dangle. The dictionary's reference is
    // gone as well, which leaves the count at 1.
    EXPECT_EQ(nullptr, survivor->getDataSet());
    EXPECT_EQ(1u, survivor->getRefCount());
}

// A member that, while dying, removes another member from its map.
class Remover : public CountedObject {
public:
    Remover(TestMap& map, TERVASpatialObject& victim, long* result)
        : CountedObject(&map, 1), map_(map), victim_(&victim), result_(result) {}

protected:
    // The body runs before the members are destroyed, so victim_ still holds its object during the
    // call. The map must still exist at this point.
    ~Remover() override { *result_ = map_.removeFromDictionary(*victim_); }

private:
    TestMap& map_;
    TERVASpoType victim_;
    long* result_;
};

TEST(TERVASpatialDataSetTest, ClearDictionaryToleratesMembersThatTurnToTheMap) {
    int deaths = 0;
    long result = -1;
    TERVASpoTType<TestMap> map = newMap();
    auto* victim = new CountedObject(map.ptr(), 2, &deaths);
    // The Remover takes the first reference to the victim through its own handle, and the
    // dictionary adds the second on the next line.
    ASSERT_EQ(0, map->addToDictionary(*new Remover(*map, *victim, &result)));
    ASSERT_EQ(0, map->addToDictionary(*victim));
    map->clearDictionary();
    // Releasing the Remover calls back into the map while it is still clearing. NOT_FOUND shows
    // that the members had been taken out of the dictionary before they were released.
    EXPECT_EQ(TERVAHostStatus::NOT_FOUND, result) << "the dictionary was already empty";
    // The victim had two holders and must die exactly once, whichever of them lets go last.
    EXPECT_EQ(1, deaths);
    EXPECT_TRUE(map->isDictionaryEmpty());
}

TEST(TERVASpatialDataSetTest, CoordinateSystemAndMapArguments) {
    TERVASpoTType<TestMap> map(new TestMap(nullptr, 25000.0));
    EXPECT_EQ(0, map->getStatus());
    EXPECT_STREQ("test map", map->getName());
    EXPECT_EQ(TERVA::READ_ONLY, map->getOpenMode());
    EXPECT_EQ(25000.0, map->getReferenceScale());
    // A null coordinate system is accepted and gives an unknown one with an empty name.
    EXPECT_TRUE(map->getCoordSystem().isUnknown());
    EXPECT_STREQ("", map->getCoordSystem().getName());
    EXPECT_STREQ("TERVAMap", map->getClassName());

    TERVASpoTType<TestMap> negative(new TestMap(nullptr, -1.0));
    // A constructor cannot return a status, so a bad argument is reported by getStatus(), and the
    // scale falls back to 0.
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, negative->getStatus());
    EXPECT_EQ(0.0, negative->getReferenceScale());

    TERVACoordSystem wgs("EPSG:4326");
    TERVACoordSystem copy = wgs;
    EXPECT_STREQ("EPSG:4326", copy.getName());
    EXPECT_TRUE(copy == wgs);
    EXPECT_TRUE(TERVACoordSystem() == TERVACoordSystem(nullptr));
}

// -- Geographic features -----------------------------------------------------

TEST(TERVAGeographicFeatureTest, KeepsACopyOfItsTextualAttributes) {
    TERVASpoTType<TestMap> map = newMap();
    TERVASpoTType<PlainFeature> feature;
    {
        TERVATextualAttributes attributes("roads", "Roads", nullptr, 12);
        feature = TERVASpoTType<PlainFeature>(new PlainFeature(*map, attributes, TERVAObjectId(3)));
    }
    // The attributes passed in no longer exist here, so the texts below must be the feature's own.
    EXPECT_EQ(0, feature->getStatus());
    EXPECT_EQ(map.ptr(), feature->getDataSet());
    EXPECT_EQ(3u, feature->getId().getValue());
    EXPECT_STREQ("roads", feature->getTextualAttributes().getName());
    EXPECT_STREQ("Roads", feature->getTextualAttributes().getLabel());
    EXPECT_EQ(nullptr, feature->getTextualAttributes().getDescription());
    EXPECT_EQ(12u, feature->getTextualAttributes().getNumber());
    EXPECT_STREQ("TERVAGeographicFeature", feature->getClassName());

    TERVASpoTType<PlainFeature> copy(new PlainFeature(*feature));
    EXPECT_STREQ("roads", copy->getTextualAttributes().getName());
    // A copied feature has its own texts too, at another address.
    EXPECT_NE(feature->getTextualAttributes().getName(), copy->getTextualAttributes().getName());

    std::ostringstream out;
    copy->print(out);
    EXPECT_NE(std::string::npos, out.str().find("roads"));
}

TEST(TERVAGeographicFeatureTest, IntersectXYComparesGeometriesNotOnlyCovers) {
    TERVASpoTType<TestMap> map = newMap();
    // A diagonal from (0,0) to (10,10): its cover is the whole square.
    TERVASpoTType<LineFeature> line(new LineFeature(*map, {0, 0, 10, 10}));
    // Two of these rectangles overlap the cover but miss the line. At x from 8 to 10 the line is
    // at y from 8 to 10, above a rectangle that ends at 2. At x up to 1.5 it has reached y = 1.5,
    // below one that starts at 2. Comparing covers alone would call both a hit.
    struct Case {
        TERVACover query;
        bool meets;
    } cases[] = {
        {TERVACover(8, 0, 10, 2), false},     // inside the cover, away from the line
        {TERVACover(4, 4, 6, 6), true},       // across the line
        {TERVACover(10, 10, 12, 12), true},   // touching its end point
        {TERVACover(11, 11, 12, 12), false},  // outside the cover
        {TERVACover(-5, 2, 1.5, 3), false},   // overlapping the cover's edge only
    };
    for (const Case& c : cases) {
        long status = -1;
        EXPECT_EQ(c.meets, line->intersectXY(c.query, status))
            << c.query.getMinX() << ',' << c.query.getMinY();
        EXPECT_EQ(0, status);
    }

    // Without its own geometry a feature is its cover's rectangle.
    TERVASpoTType<PlainFeature> plain(
        new PlainFeature(*map, TERVATextualAttributes(nullptr, nullptr, nullptr, 0)));
    long status = -1;
    EXPECT_FALSE(plain->intersectXY(TERVACover(0, 0, 1, 1), status));
    EXPECT_EQ(0, status) << "no cover: false, status 0";
    plain->setCover(TERVACover(0, 0, 10, 10));
    // The same cover as the line's, but here the whole square counts, so the lower right corner is
    // a hit.
    EXPECT_TRUE(plain->intersectXY(TERVACover(8, 0, 12, 2), status));
    EXPECT_TRUE(plain->intersectXY(TERVACover(10, 10, 12, 12), status));
}
