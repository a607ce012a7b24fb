// The request-parameter reader and the value readers of the service.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "server/WmsParameters.h"

using namespace terva_server;

// Feeds query strings and single values to the readers of the WMS service and checks both what
// they accept and what they refuse. WmsParameters splits and decodes a query into names and
// values; the free functions then turn one value into a size, pixel position, box, colour, boolean
// or list. They report bad text by returning false.
TEST(WmsParameters, NamesInAnyCaseFirstValueCounts) {
    WmsParameters parameters;
    std::string error;
    ASSERT_TRUE(
        parameters.parse("service=WMS&Request=GetMap&&LAYERS=a%2Cb&layers=c&STYLES=&"
                         "BBOX=1,2,3,4&title=a+b%20c&flag",
                         error));
    // Nine pieces stand between the ampersands; the empty one and the second layers do not count.
    EXPECT_EQ(parameters.size(), 7u);
    ASSERT_NE(parameters.find("SERVICE"), nullptr);
    EXPECT_EQ(*parameters.find("SERVICE"), "WMS");
    EXPECT_EQ(*parameters.find("request"), "GetMap");  // the value keeps its case
    EXPECT_EQ(*parameters.find("LaYeRs"), "a,b");      // the first of two
    EXPECT_EQ(*parameters.find("styles"), "");
    EXPECT_EQ(*parameters.find("TITLE"), "a b c");
    // A name without an equals sign is present with an empty value, unlike WIDTH, which is absent
    // and gives null.
    EXPECT_EQ(*parameters.find("FLAG"), "");
    EXPECT_EQ(parameters.find("WIDTH"), nullptr);
}

TEST(WmsParameters, RefusesMalformedQueries) {
    // Covers escapes cut short or not hexadecimal, an encoded zero byte, and empty names.
    const char* const cases[] = {"A=%", "A=%4", "A=%zz", "A=%00", "%41%=1", "=value", "A=1&=2"};
    for (const char* query : cases) {
        SCOPED_TRACE(query);
        WmsParameters parameters;
        std::string error;
        EXPECT_FALSE(parameters.parse(query, error));
        EXPECT_FALSE(error.empty());
        // In the last query A=1 is good and comes first, yet nothing of it may remain.
        EXPECT_EQ(parameters.size(), 0u);
    }
}

TEST(WmsParameters, Sizes) {
    struct Case {
        const char* text;
        bool ok;
        unsigned int value;
    };
    // The range is 1 to 4096, both included. Only digits are allowed, leading zeros among them,
    // and the number of twenty digits is too large even for 64 bits.
    const Case cases[] = {
        {"1", true, 1},
        {"4096", true, 4096},
        {"4097", false, 0},
        {"0", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5.0", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
        {"99999999999999999999", false, 0},
        {"0004", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 77, so a reader that forgets to store its result is noticed.
        unsigned int size = 77;
        EXPECT_EQ(parseSize(c.text, 4096, size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, c.value);
        }
    }
    unsigned int pixel = 0;
    EXPECT_TRUE(parsePixel("0", 10, pixel));
    EXPECT_TRUE(parsePixel("9", 10, pixel));
    // Positions count from 0, so the last one in a width of 10 is 9.
    EXPECT_FALSE(parsePixel("10", 10, pixel));
}

TEST(WmsParameters, Boxes) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The order is minimum x, minimum y, maximum x, maximum y, and each minimum must be below its
    // maximum. 1e999 is too large for a double and is refused like inf.
    const Case cases[] = {
        {"0,0,1000,800", true},  {"-1.5e3,2,3,4", true},
        {"0,0,0,800", false},    {"1000,0,0,800", false},
        {"0,800,1000,0", false}, {"nan,0,1,1", false},
        {"0,0,inf,1", false},    {"0,0,1e999,1", false},
        {"0,0,1", false},        {"0,0,1,1,1", false},
        {"0,,1,1", false},       {"0,0,1,1x", false},
        {"a,b,c,d", false},      {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<double, 4> box{};
        EXPECT_EQ(parseBbox(c.text, box), c.ok);
        if (c.ok) {
            EXPECT_LT(box[0], box[2]);
            EXPECT_LT(box[1], box[3]);
        }
    }
}

TEST(WmsParameters, ColoursAndBooleans) {
    std::uint32_t rgb = 0;
    EXPECT_TRUE(parseColour("0xFFaa00", rgb));
    EXPECT_EQ(rgb, 0xffaa00u);
    // The prefix 0x and exactly six hexadecimal digits are required.
    for (const char* bad : {"FFAA00", "0xFFAA0", "0xFFAA000", "0xGGAA00", "#ffaa00", ""})
        EXPECT_FALSE(parseColour(bad, rgb)) << bad;
    bool value = false;
    EXPECT_TRUE(parseBoolean("TRUE", value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(parseBoolean("false", value));
    EXPECT_FALSE(value);
    EXPECT_FALSE(parseBoolean("1", value));
    EXPECT_FALSE(parseBoolean("yes", value));
}

TEST(WmsParameters, Lists) {
    // An empty text gives no items, but otherwise each comma adds one, so a lone comma gives two
    // empty items.
    EXPECT_TRUE(splitList("").empty());
    EXPECT_EQ(splitList("a"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(splitList("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitList(","), (std::vector<std::string>{"", ""}));
}
