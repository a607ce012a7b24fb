/*
 * Checks how a layer built on a map holds its file name, passes constructor arguments to its base
 * and hands out attribute descriptions. The tests build TestLayer objects through the shared
 * fixtures, often copy one, and then release or change the source to see what the copy still has.
 * The file name has to be a separate string in each layer, while the database attributes stay
 * reachable through a copy. Two tests run tables of cases, and the trace label tells which row
 * failed.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayerModelFixtures.h"
#include "TERVALayer.h"
#include "layermodel/TERVALayerModelInternal.h"

using namespace TERVAPP_3_12_0;
using terva_test::metaAttributes;
using terva_test::namesOf;
using terva_test::newLayerMap;
using terva_test::TestLayer;
using terva_test::textualAttributes;

namespace {

struct FileNameCase {
    const char* label;
    const char* given;  // null: no file name
};

// Null and "" are separate rows because they must stay distinct: a null name reads back as null,
// an empty one as a non-null empty string.
const FileNameCase fileNameCases[] = {
    {"absent", nullptr},
    {"empty", ""},
    {"plain", "roads.shp"},
    {"with path and blanks", "/data/my roads/roads v2.shp"},
};

}  // namespace

TEST(LayerTest, FileNameIsAnOwnCopyThatSurvivesTheSourceLayer) {
    auto map = newLayerMap();
    for (const FileNameCase& c : fileNameCases) {
        SCOPED_TRACE(c.label);
        std::string caller = c.given != nullptr ? c.given : "";
        TERVASpoTType<TestLayer> layer(
            new TestLayer(*map, "roads", 0, textualAttributes("roads", nullptr),
                          c.given != nullptr ? caller.c_str() : nullptr));
        // Same length, so "roads.shp" turns into nine x characters. A layer that had merely kept
        // the pointer would no longer match the given text below.
        caller.assign(caller.size(), 'x');  // the caller's text changes afterwards

        TERVASpoTType<TestLayer> copy(new TestLayer(*layer));
        const char* own = layer->getFileName();
        const char* copied = copy->getFileName();
        if (c.given == nullptr) {
            EXPECT_EQ(nullptr, own);
            EXPECT_EQ(nullptr, copied);
            // With no name there is no text to compare, so the remaining checks apply only to rows
            // that give one.
            continue;
        }
        ASSERT_NE(nullptr, own);
        ASSERT_NE(nullptr, copied);
        EXPECT_STREQ(c.given, own);
        // Compares addresses, not text. This also covers the empty row, where overwriting zero
        // characters changes nothing and the text check alone could not reveal a shared pointer.
        EXPECT_NE(caller.c_str(), own);
        EXPECT_NE(own, copied) << "the copy keeps a separate copy";

        layer.reset();  // the source layer goes
        EXPECT_STREQ(c.given, copy->getFileName());
    }
}

TEST(LayerTest, ConstructorsPassMapAttributesAndIdToTheBase) {
    auto map = newLayerMap();
    TERVASpoTType<TestLayer> withId(new TestLayer(*map, "roads", 17));
    TERVASpoTType<TestLayer> withoutId(new TestLayer(*map, "rivers"));

    EXPECT_EQ(map.ptr(), withId->getDataSet());
    EXPECT_EQ(17u, withId->getId().getValue());
    // The constructor without an id has to leave it at 0.
    EXPECT_EQ(0u, withoutId->getId().getValue());
    EXPECT_STREQ("roads", withId->getTextualAttributes().getName());
    EXPECT_EQ(0, withId->getStatus());
    // The qualified call bypasses virtual dispatch, so it is the base layer's own class name that
    // is compared, even if TestLayer overrides the method.
    EXPECT_STREQ("TERVALayer", withId->TERVALayer::getClassName());
}

// The layer keeps no file name when its base failed. The host's geographic
// feature cannot fail its construction, so the rule is checked on the one
// function every constructor uses.
TEST(LayerTest, NoFileNameAfterAFailedBase) {
    // A non-zero status wins over a given name. The next two lines show that a null name gives
    // null whether or not the status is zero.
    EXPECT_EQ(nullptr, layermodel::layerFileName(209001, "roads.shp").get());
    EXPECT_EQ(nullptr, layermodel::layerFileName(0, nullptr).get());
    EXPECT_EQ(nullptr, layermodel::layerFileName(5, nullptr).get());
    const auto copy = layermodel::layerFileName(0, "roads.shp");
    ASSERT_NE(nullptr, copy.get());
    EXPECT_STREQ("roads.shp", copy.get());
}

namespace {

struct AttribInfoCase {
    const char* label;
    bool hasDatabase;
    std::vector<const char*> described;  // what the database attributes return
    long databaseStatus;
    unsigned int before;  // elements in the caller's array beforehand
    std::vector<std::string> expected;
    unsigned int expectedCapacity;
    long expectedStatus;
};

// Fills the caller's array with recognisable leftovers: a count of 2 gives "old0" and "old1" of
// type "int". Any that survive the call show up in the compared names.
TERVAArray<TERVAMetaAttribute> prefilled(unsigned int count) {
    TERVAArray<TERVAMetaAttribute> out;
    out.resize(count);
    for (unsigned int i = 0; i < count; ++i)
        out[i] = TERVAMetaAttribute(("old" + std::to_string(i)).c_str(), "int", 4);
    return out;
}

}  // namespace

TEST(LayerTest, GetAttribInfoThroughTheDatabaseAttributes) {
    // In each row the expected capacity is the larger of the elements held before and the elements
    // described: 5 before and 2 described stay at 5, while 1 before and 3 described grow to
    // exactly 3.
    const std::vector<AttribInfoCase> cases = {
        {"no database attributes empty the array, storage stays", false, {}, 0, 3, {}, 3, 0},
        {"no database attributes, empty array", false, {}, 0, 0, {}, 0, 0},
        {"fewer than held: exact count, no shrinking", true, {"a", "b"}, 0, 5, {"a", "b"}, 5, 0},
        {"more than held: storage of exactly that many",
         true,
         {"a", "b", "c"},
         0,
         1,
         {"a", "b", "c"},
         3,
         0},
        {"failure: assigned anyway, status passed on",
         true,
         {"partial"},
         108877,
         2,
         {"partial"},
         2,
         108877},
        {"database attributes describing nothing", true, {}, 0, 2, {}, 2, 0},
    };
    auto map = newLayerMap();
    for (const AttribInfoCase& c : cases) {
        SCOPED_TRACE(c.label);
        TERVAArray<TERVAMetaAttribute> described;
        for (const char* name : c.described)
            described.append(TERVAMetaAttribute(name, "varchar", 16));
        // A null pointer means no database attributes, whereas a pointer to an empty array means
        // they exist but describe nothing. Both end with an empty result, so the table has a row
        // for each.
        TERVASpoTType<TestLayer> layer(new TestLayer(
            *map, "roads", 0,
            textualAttributes("roads", c.hasDatabase ? &described : nullptr, c.databaseStatus)));
        TERVAArray<TERVAMetaAttribute> attributes = prefilled(c.before);

        EXPECT_EQ(c.expectedStatus, layer->getAttribInfo(attributes));
        EXPECT_EQ(c.expected, namesOf(attributes));
        EXPECT_EQ(c.expectedCapacity, attributes.getCapacity());
        // Element 0 exists only when names are expected. Its type must be "varchar", since "int"
        // would mean a prefilled element was only partly replaced.
        if (!c.expected.empty()) {
            EXPECT_EQ(TERVAUString("varchar"), attributes[0].getTypeName());
        }
    }
}

TEST(LayerTest, CopiedLayerSharesTheDatabaseAttributes) {
    auto map = newLayerMap();
    const TERVAArray<TERVAMetaAttribute> described = metaAttributes({"id", "name"});
    TERVASpoTType<TestLayer> layer(
        new TestLayer(*map, "roads", 3, textualAttributes("roads", &described), "r.shp"));
    TERVASpoTType<TestLayer> copy(new TestLayer(*layer));
    // Drops the source before the query, so the copy has to reach the attributes without it.
    layer.reset();

    TERVAArray<TERVAMetaAttribute> attributes;
    EXPECT_EQ(0, copy->getAttribInfo(attributes));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"id", "name"}), namesOf(attributes));
    EXPECT_EQ(0, copy->getStatus());
    EXPECT_EQ(3u, copy->getId().getValue());
}
