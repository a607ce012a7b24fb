// The in-memory map, layer and feature of the plug-in kit, built as a
// plug-in builds them and read through the layer library's own operations
// (the layer query, selection by geometry, attributes by name).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVADataItem.h"
#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVALayerQuery.h"
#include "TERVAMemoryFeature.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASession.h"
#include "TERVASpatialQueryResult.h"

using namespace TERVAPP_3_12_0;

namespace {

using Ids = std::vector<unsigned long long>;

// Coordinates come as one flat list x, y, x, y, so the point count is half its length: six numbers
// make three points. The first point need not be repeated at the end. An odd last number would be
// dropped by the division.
TERVAType<TERVAGeometry> polygon(std::vector<double> xy) {
    return TERVAType<TERVAGeometry>(
        new TERVAPolygonGeometry(xy.data(), static_cast<unsigned int>(xy.size() / 2)));
}
// The same flat list as for a polygon; {20, 0, 30, 10} makes two points.
TERVAType<TERVAGeometry> line(std::vector<double> xy) {
    return TERVAType<TERVAGeometry>(
        new TERVALineStringGeometry(xy.data(), static_cast<unsigned int>(xy.size() / 2)));
}
TERVAType<TERVAGeometry> point(double x, double y) {
    return TERVAType<TERVAGeometry>(new TERVAPointGeometry(x, y));
}

// A map "m" with the layer "shapes" (id 1) and its members:
//   2: the triangle (0,0) (10,0) (0,10): the upper right half of its cover
//      is empty; row 0 (name "tri", size 3);
//   3: the diagonal line (20,0)-(30,10), its cover mostly empty; row 1
//      (name "diag", no size);
//   4: the point (50,50), no row.
class MemoryMapTest : public ::testing::Test {
protected:
    // The map must exist before the layer, whose constructor takes it and one of its ids. That
    // first id is 1.
    MemoryMapTest() : map_(new TERVAMemoryMap(TERVASession(), "m")) {
        layer_ = TERVASpoTType<TERVAMemoryLayer>(
            new TERVAMemoryLayer(*map_, TERVATextualAttributes("shapes", nullptr, nullptr, 0),
                                 map_->nextId(), "shapes.csv", "shapes"));
        EXPECT_EQ(0, map_->add(*layer_));
        // addField returns the field's index, which setText and setNumber need beside the row.
        name_ = layer_->addField("name", "String", 8, false);
        size_ = layer_->addField("size", "Integer", 0, true);
        EXPECT_EQ(0u, layer_->addRow());
        layer_->setText(0, name_, "tri");
        layer_->setNumber(0, size_, 3);
        // Row 1 gets no size on purpose: later tests tell a field without a value from a field
        // that does not exist.
        EXPECT_EQ(1u, layer_->addRow());
        layer_->setText(1, name_, "diag");
        // Ids are given out in the order of these calls, so swapping them would change the 2, 3
        // and 4 the tests rely on.
        addMember(polygon({0, 0, 10, 0, 0, 10}), 0);
        addMember(line({20, 0, 30, 10}), 1);
        addMember(point(50, 50), TERVAMemoryFeature::NO_ROW);
        // Publishing comes after the members because an empty layer is refused.
        EXPECT_EQ(0, map_->publishLayer(*layer_));
        EXPECT_EQ(0, map_->computeCover());
    }

    // Builds a feature with the map's next id and adds it to the fixture's layer, so layer_ must
    // be set before the first call. NO_ROW makes a member without attribute values.
    TERVAMemoryFeature& addMember(TERVAType<TERVAGeometry> geometry, unsigned int row) {
        TERVASpoTType<TERVAMemoryFeature> feature(
            new TERVAMemoryFeature(*map_, map_->nextId(), layer_, std::move(geometry), row));
        EXPECT_EQ(0, map_->addMember(*layer_, *feature));
        return *feature;
    }

    // Asks the layer "shapes" for what meets the window and returns the ids in the order of the
    // result.
    Ids query(const TERVACover& window, long& status) {
        TERVALayerQuery query(*map_);
        EXPECT_EQ(0, query.appendPredicate("shapes"));
        status = -1;
        const TERVAType<TERVAQueryResult> result =
            query.execute(status, false, TERVAQuery::INDEXED, &window);
        Ids ids;
        // A null result or one of another type also ends as an empty list. An empty answer alone
        // therefore proves little, and the caller has to check the status as well.
        if (const auto* found = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr()))
            for (const TERVAObjectId& id : found->getIds()) ids.push_back(id.getValue());
        return ids;
    }

    // The id must be that of a feature, 2 to 4 in the fixture. Id 1 is the layer, for which the
    // cast to a reference would throw std::bad_cast.
    const TERVAMemoryFeature& member(unsigned long long id) {
        long status = -1;
        const TERVASpoType object = map_->getObject(TERVAObjectId(id), status);
        EXPECT_EQ(0, status);
        return dynamic_cast<const TERVAMemoryFeature&>(*object.ptr());
    }

    // Declared before the layer, so that it is built first and the fixture's hold on the layer is
    // released first.
    TERVASpoTType<TERVAMemoryMap> map_;
    TERVASpoTType<TERVAMemoryLayer> layer_;
    unsigned int name_ = 0, size_ = 0;
};

TEST_F(MemoryMapTest, QueriesAnswerWithTheRealGeometry) {
    // The triangle's long side is x + y = 10. The window from (7,7) starts at a sum of 14 and
    // misses it, though it lies within the cover; the one up to (2,2) ends at 4 and is inside. The
    // line is y = x - 20: for x from 21 to 23 it runs at 1 to 3, below the window's 7 to 9, and
    // for 24 to 26 at 4 to 6, within 0 to 10. Touching at a corner counts as a hit.
    const struct {
        const char* what;
        TERVACover window;
        Ids expected;
    } cases[] = {
        {"everything", TERVACover(-1, -1, 60, 60), {2, 3, 4}},
        {"the triangle's empty corner", TERVACover(7, 7, 9, 9), {}},
        {"inside the triangle", TERVACover(1, 1, 2, 2), {2}},
        {"the line's empty corner", TERVACover(21, 7, 23, 9), {}},
        {"across the line", TERVACover(24, 0, 26, 10), {3}},
        {"touching the point", TERVACover(50, 50, 51, 51), {4}},
        {"next to the point", TERVACover(50.5, 50.5, 51, 51), {}},
    };
    for (const auto& c : cases) {
        long status = -1;
        EXPECT_EQ(c.expected, query(c.window, status)) << c.what;
        EXPECT_EQ(0, status) << c.what;
    }
}

TEST_F(MemoryMapTest, TheMapRegistersWhatListingAndQueriesNeed) {
    // The covers run from the triangle's corner at (0,0) to the point at (50,50), so all three
    // members must have been counted in.
    EXPECT_EQ(TERVACover(0, 0, 50, 50), *map_->getCover());
    EXPECT_EQ(TERVACover(0, 0, 50, 50), *layer_->getCover());
    EXPECT_EQ(3ul, layer_->getMemberCount());
    // One extent of kind "TERVALayer" named after the layer, holding it.
    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    ASSERT_EQ(0, map_->getAllExtentInfo(names, numbers, kinds, states));
    ASSERT_EQ(1u, names.getCount());
    EXPECT_STREQ("shapes", names[0]);
    EXPECT_STREQ("TERVALayer", kinds[0]);
    EXPECT_EQ(0u, numbers[0]);
    // The layer alone is top-level, handed over on request.
    TERVASpOCol objects;
    map_->handOver(objects);
    // The three members belong to the layer and must not appear here as objects of their own.
    ASSERT_EQ(1u, objects.getCount());
    EXPECT_EQ(layer_.ptr(), objects[0].ptr());
    // Ids run through the whole map; an unknown id is no failure.
    long status = -1;
    EXPECT_EQ(layer_.ptr(), map_->getObject(TERVAObjectId(1), status).ptr());
    // The answer is null while the status is 0, so a caller must test the pointer and not rely on
    // the status.
    EXPECT_TRUE(map_->getObject(TERVAObjectId(99), status) == nullptr);
    EXPECT_EQ(0, status);
    // The layer and its members used 1 to 4, and looking up 99 did not move the counter. This call
    // itself uses up 5.
    EXPECT_EQ(5ull, map_->nextId().getValue());
}

TEST_F(MemoryMapTest, SelectionByGeometryKeepsBothListsInStep) {
    // A polygon over the triangle's filled part and the line's empty part.
    const TERVAType<TERVAGeometry> selecting = polygon({1, 1, 20.5, 1, 20.5, 3, 1, 3});
    TERVADList<TERVASelectionInfo> selection;
    TERVADList<double> distances;
    EXPECT_EQ(0, layer_->addSelInfo(*selecting, selection, &distances));
    ASSERT_EQ(1u, selection.getCount());
    EXPECT_EQ(2ull, selection.begin()->getId().getValue());
    // Each selected member has one distance at the same position, so an object rejected by its
    // geometry must leave no entry in either list.
    EXPECT_EQ(1u, distances.getCount());

    // The order of the points makes two sides cross at (1,1), which is what makes the polygon
    // invalid.
    TERVAPolygonGeometry invalid(std::vector<double>{0, 0, 2, 2, 2, 0, 0, 2}.data(), 4);
    EXPECT_NE(0, invalid.getStatus());
    // The geometry's own status is passed on, and the list of distances may be null.
    EXPECT_EQ(invalid.getStatus(), layer_->addSelInfo(invalid, selection, nullptr));
    EXPECT_EQ(1u, selection.getCount()) << "entries already there stay";
}

TEST_F(MemoryMapTest, MembersAnswerTheirRowsValues) {
    const struct {
        unsigned long long id;
        const char* attribute;
        bool found;
        const char* text;  // null: no value
        // Zero together with a null text means that no value is expected, so this table cannot
        // state a stored number 0.
        double number;
    } cases[] = {
        {2, "name", true, "tri", 0},      {2, "size", true, nullptr, 3},
        {3, "name", true, "diag", 0},     {3, "size", true, nullptr, 0},
        {2, "colour", false, nullptr, 0}, {4, "name", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.id) + "." + c.attribute;
        bool found = false;
        long status = -1;
        const TERVAType<TERVADataItem> value =
            member(c.id).getAttribute(TERVAUString(c.attribute), found, status);
        // An attribute that is not found is no failure: the status is 0 in all cases, and the
        // found flag carries the answer.
        EXPECT_EQ(0, status) << what;
        EXPECT_EQ(c.found, found) << what;
        if (c.text != nullptr) {
            const auto* text = dynamic_cast<const TERVATextItem*>(value.ptr());
            ASSERT_NE(nullptr, text) << what;
            EXPECT_STREQ(c.text, text->getText().c_str()) << what;
        } else if (c.number != 0) {
            const auto* number = dynamic_cast<const TERVANumberItem*>(value.ptr());
            ASSERT_NE(nullptr, number) << what;
            EXPECT_EQ(c.number, number->getValue()) << what;
        } else {
            // This branch serves both an empty value and an unknown attribute; the flag checked
            // above tells them apart.
            EXPECT_TRUE(value == nullptr) << what << ": no value";
        }
    }
    EXPECT_STREQ("shapes", member(2).getLayerName().c_str());
}

TEST_F(MemoryMapTest, AttributeDescriptionsAreTheFieldsUnlessADatabaseDescribesThem) {
    TERVAArray<TERVAMetaAttribute> described;
    EXPECT_EQ(0, map_->getAttribInfo(TERVAUString("shapes"), described));
    ASSERT_EQ(2u, described.getCount());
    // Name, type and width come from the addField calls in the order they were made, here "String"
    // with 8.
    EXPECT_EQ(TERVAMetaAttribute(TERVAUString("name"), TERVAUString("String"), 8), described[0]);
    EXPECT_EQ(TERVAMetaAttribute(TERVAUString("size"), TERVAUString("Integer"), 0), described[1]);

    TERVATextualAttributes withDatabase("db", nullptr, nullptr, 0);
    TERVAArray<TERVAMetaAttribute> columns;
    columns.append(TERVAMetaAttribute(TERVAUString("code"), TERVAUString("TEXT"), 4));
    // The database columns are attached before the layer is built from these attributes.
    withDatabase.setDBAttributes(TERVAType<TERVADBAttributes>(new TERVAFixedDBAttributes(columns)));
    TERVASpoTType<TERVAMemoryLayer> layer(
        new TERVAMemoryLayer(*map_, withDatabase, map_->nextId(), nullptr, "db"));
    // Although the layer has a field of its own, the database description replaces the fields and
    // is not merged with them.
    layer->addField("ignored", "String", 1, false);
    EXPECT_EQ(0, layer->getAttribInfo(described));
    // The array held two entries from the first part, so a count of 1 shows that the call replaces
    // its contents and does not append.
    ASSERT_EQ(1u, described.getCount());
    EXPECT_STREQ("code", described[0].getName().c_str());
}

TEST_F(MemoryMapTest, AFieldAddedAfterRowsKeepsTheirValues) {
    // Both rows exist already and were made for two fields, so they must cope with a third index
    // without losing their first two values.
    const unsigned int late = layer_->addField("late", "Real", 0, true);
    EXPECT_EQ(late, layer_->addField("late", "Real", 0, true)) << "one field per name";
    layer_->setNumber(1, late, 2.5);
    bool found = false;
    long status = -1;
    // Gives "-" when there is no value or when it is not a text. Each call also overwrites the
    // found flag and the status outside.
    const auto text = [&](unsigned long long id, const char* name) {
        const TERVAType<TERVADataItem> value =
            member(id).getAttribute(TERVAUString(name), found, status);
        const auto* item = dynamic_cast<const TERVATextItem*>(value.ptr());
        return item != nullptr ? std::string(item->getText().c_str()) : std::string("-");
    };
    EXPECT_EQ("tri", text(2, "name"));
    EXPECT_EQ("diag", text(3, "name"));
    const TERVAType<TERVADataItem> value = member(3).getAttribute("late", found, status);
    ASSERT_NE(nullptr, dynamic_cast<const TERVANumberItem*>(value.ptr()));
    EXPECT_TRUE(member(2).getAttribute("late", found, status) == nullptr);
    // The flag comes from the call one line up: row 0 knows the field "late" but has no value in
    // it, since only row 1 was given one.
    EXPECT_TRUE(found);
}

TEST_F(MemoryMapTest, AnnotatorDefaultsRememberTheSwitch) {
    EXPECT_FALSE(layer_->isAnnotatorShown());
    // The switch is set through the map by layer name and read back from the layer object itself,
    // so both must share one state. It starts switched off.
    EXPECT_EQ(0, map_->setAnnotatorOnMap(TERVAUString("shapes"), true));
    EXPECT_TRUE(layer_->isAnnotatorShown());
    EXPECT_EQ(0, map_->setAnnotatorOnMap(TERVAUString("shapes"), false));
    EXPECT_FALSE(layer_->isAnnotatorShown());
}

TEST_F(MemoryMapTest, RefusalsChangeNothing) {
    // A member without a geometry, or with one that is not valid.
    TERVASpoTType<TERVAMemoryFeature> none(
        new TERVAMemoryFeature(*map_, map_->nextId(), layer_, TERVAType<TERVAGeometry>()));
    // The constructor accepts a null geometry; the refusal comes when the feature is added.
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, map_->addMember(*layer_, *none));
    TERVASpoTType<TERVAMemoryFeature> bowTie(
        new TERVAMemoryFeature(*map_, map_->nextId(), layer_, polygon({0, 0, 2, 2, 2, 0, 0, 2})));
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, map_->addMember(*layer_, *bowTie));
    EXPECT_EQ(3ul, layer_->getMemberCount());

    // A layer without members has nothing to be listed by; a second layer
    // of one name clashes with the first's extent.
    TERVASpoTType<TERVAMemoryLayer> empty(new TERVAMemoryLayer(
        *map_, TERVATextualAttributes("e", nullptr, nullptr, 0), map_->nextId(), nullptr, "e"));
    // The layer has no members and was not added to the map either; the status reports the missing
    // members.
    EXPECT_EQ(TERVAMemoryMap::EMPTY_LAYER, map_->publishLayer(*empty));
    TERVASpoTType<TERVAMemoryLayer> twin(
        new TERVAMemoryLayer(*map_, TERVATextualAttributes("shapes", nullptr, nullptr, 0),
                             map_->nextId(), nullptr, "shapes"));
    // A second layer of the same name may be added and given members. The clash shows only when it
    // is published.
    ASSERT_EQ(0, map_->add(*twin));
    TERVASpoTType<TERVAMemoryFeature> dot(
        new TERVAMemoryFeature(*map_, map_->nextId(), twin, point(1, 1)));
    ASSERT_EQ(0, map_->addMember(*twin, *dot));
    EXPECT_NE(0, map_->publishLayer(*twin));
    TERVASpOCol objects;
    map_->handOver(objects);
    // The twin was added and has a member, yet only the fixture's layer is handed over: a layer
    // whose publishing failed stays behind.
    EXPECT_EQ(1u, objects.getCount());
}

TEST_F(MemoryMapTest, MembersTakeTheLayersScaleLimits) {
    TERVASpoTType<TERVAMemoryLayer> scaled(new TERVAMemoryLayer(
        *map_, TERVATextualAttributes("s", nullptr, nullptr, 0), map_->nextId(), nullptr, "s"));
    // The limits are set before the feature is built and added, and the test vouches for that
    // order alone.
    scaled->setMinDataScale(1000);
    scaled->setMaxDataScale(50000);
    TERVASpoTType<TERVAMemoryFeature> dot(
        new TERVAMemoryFeature(*map_, map_->nextId(), scaled, point(1, 1)));
    ASSERT_EQ(0, map_->addMember(*scaled, *dot));
    // The feature was never given limits directly, so 1000 and 50000 can only have come from its
    // layer.
    EXPECT_EQ(1000.0, dot->getMinDataScale());
    EXPECT_EQ(50000.0, dot->getMaxDataScale());
}

}  // namespace
