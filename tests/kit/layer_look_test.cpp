// A record's display scale and style tags, read for a vector layer and put
// into its map's look-up table.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TERVADisplayAttributes.h"
#include "TERVALayerLook.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASession.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAVectorDisplayAttributes.h"

using namespace TERVAPP_3_12_0;

namespace {

using Tags = std::vector<std::pair<const char*, const char*>>;

// The record starts with LayerName "roads", so a case lists just the tags it is about. The checks
// are EXPECT and not ASSERT because ASSERT returns without a value and so cannot stand in a
// function that returns one; a refused tag fails the test, but the record still comes back.
TERVASpatialAgentFileRecord recordWith(const Tags& tags) {
    TERVASpatialAgentFileRecord record;
    EXPECT_EQ(0, record.appendTag("LayerName", "roads"));
    for (const auto& tag : tags) EXPECT_EQ(0, record.appendTag(tag.first, tag.second));
    return record;
}

// This test writes "color" and "fill colour", the table in the next test "colour" and "fill
// color", so between them both spellings of both tags are read.
TEST(LayerLookTest, StyleTagsSetTheLook) {
    TERVAVectorDisplayAttributes look;
    ASSERT_EQ(0, TERVALayerLook::readVectorStyle(recordWith({{"color", "(255,0,0)"},
                                                             {"fill colour", "(0,0,255,0.5)"},
                                                             {"line style", "DASH"},
                                                             {"fill style", "horizontal lines"},
                                                             {"join style", "joinbevel"},
                                                             {"cap style", "capround"},
                                                             {"line width", "2.5"},
                                                             {"opacity", "0.25"}}),
                                                 look));
    // The channels are collected as int so that a failed comparison prints numbers such as 255 and
    // not characters.
    unsigned char r, g, b;
    look.getPenColour().getRGBc(r, g, b);
    EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{r, g, b}));
    look.getBrushColour().getRGBc(r, g, b);
    EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>{r, g, b}));
    // The fourth number of "fill colour" becomes the alpha of that colour alone; the "opacity" tag
    // is a separate value, 0.25, checked last.
    EXPECT_DOUBLE_EQ(0.5, look.getBrushColour().getAlpha());
    EXPECT_EQ(TERVAPen::DASHLINE, look.getLineStyle());
    EXPECT_EQ(TERVABrush::HORIZONTALFILL, look.getFillStyle());
    EXPECT_EQ(TERVAPen::JOINBEVEL, look.getJoinStyle());
    EXPECT_EQ(TERVAPen::CAPROUND, look.getCapStyle());
    EXPECT_DOUBLE_EQ(2.5, look.getPenWidth());
    EXPECT_DOUBLE_EQ(0.25, look.getOpacity());

    // No tags: the default look.
    ASSERT_EQ(0, TERVALayerLook::readVectorStyle(recordWith({}), look));
    // The same object is filled a second time while it still holds the dashed line, width 2.5 and
    // opacity 0.25. Absent tags must therefore put the defaults back, not leave the earlier values
    // standing.
    const TERVAVectorDisplayAttributes plain;
    EXPECT_EQ(plain.getLineStyle(), look.getLineStyle());
    EXPECT_EQ(plain.getPenWidth(), look.getPenWidth());
    EXPECT_EQ(plain.getOpacity(), look.getOpacity());
}

TEST(LayerLookTest, AMalformedTagIsNamedWithItsValue) {
    const struct {
        Tags tags;
        long code;
        // This is both the tag that must be named as the culprit and the key under which the
        // expected value is fetched from the record.
        const char* tag;
    } cases[] = {
        {{{"colour", "red"}}, TERVALayerLook::BAD_COLOUR, "colour"},
        {{{"fill color", "(1,2)"}}, TERVALayerLook::BAD_COLOUR, "fill color"},
        {{{"line style", "wavy"}}, TERVALayerLook::BAD_STYLE_NAME, "line style"},
        {{{"fill style", "pixmaps"}}, TERVALayerLook::BAD_STYLE_NAME, "fill style"},
        {{{"join style", "round"}}, TERVALayerLook::BAD_STYLE_NAME, "join style"},
        {{{"cap style", "butt"}}, TERVALayerLook::BAD_STYLE_NAME, "cap style"},
        {{{"line width", "1001"}}, TERVALayerLook::BAD_LINE_WIDTH, "line width"},
        {{{"line width", "2px"}}, TERVALayerLook::BAD_LINE_WIDTH, "line width"},
        {{{"opacity", "1.5"}}, TERVALayerLook::BAD_OPACITY, "opacity"},
        {{{"opacity", "nan"}}, TERVALayerLook::BAD_OPACITY, "opacity"},
        // The first malformed tag in the documented order is the one named.
        {{{"opacity", "2"}, {"colour", "x"}}, TERVALayerLook::BAD_COLOUR, "colour"},
    };
    for (const auto& c : cases) {
        // The look and the problem are new for each case, so no case can pass on what an earlier
        // one left behind.
        TERVAVectorDisplayAttributes look;
        TERVALayerLook::Problem problem;
        EXPECT_EQ(c.code, TERVALayerLook::readVectorStyle(recordWith(c.tags), look, &problem))
            << c.tag;
        EXPECT_EQ(c.tag, problem.tag);
        EXPECT_FALSE(problem.why.empty()) << c.tag;
        // The value must be the tag's text unchanged, such as "2px" and not 2. In the last case it
        // is "x", the colour's text, although the opacity "2" is malformed as well and comes first
        // in the record.
        EXPECT_EQ(recordWith(c.tags).getTag(c.tag), problem.value);
    }
    TERVAImageDisplayAttributes image;
    // Opacity is tried below its range here and above it (1.5, 2) in the table. The problem
    // argument is left out, so a caller that needs just the code may omit it.
    EXPECT_EQ(TERVALayerLook::BAD_OPACITY,
              TERVALayerLook::readImageStyle(recordWith({{"opacity", "-0.1"}}), image));
    EXPECT_EQ(0, TERVALayerLook::readImageStyle(recordWith({{"opacity", "0.5"}}), image));
    EXPECT_DOUBLE_EQ(0.5, image.getOpacity());
}

TEST(LayerLookTest, AShownLayerHasItsScaleLimitsAndLookInTheTable) {
    const TERVASpoTType<TERVAMemoryMap> map(new TERVAMemoryMap(TERVASession(), "m"));
    // Each layer takes its id from the map and carries its name both in the textual attributes and
    // as the last argument. The layers here are not added to the map; the table is asked by name.
    const auto newLayer = [&](const char* name) {
        return TERVASpoTType<TERVAMemoryLayer>(new TERVAMemoryLayer(
            *map, TERVATextualAttributes(name, nullptr, nullptr, 0), map->nextId(), nullptr, name));
    };
    const TERVASpoTType<TERVAMemoryLayer> roads = newLayer("roads");
    ASSERT_EQ(0, TERVALayerLook::showVectorLayer(*map, *roads,
                                                 recordWith({{"display scale", "(1000,50000)"}})));
    double min = 0, max = 0;
    ASSERT_TRUE(map->getDisplayScales("roads", min, max));
    EXPECT_EQ(1000.0, min);
    EXPECT_EQ(50000.0, max);
    // The limits are kept in two places, the map's table and the layer itself, and the two must
    // agree.
    EXPECT_EQ(1000.0, roads->getMinDataScale());
    EXPECT_EQ(50000.0, roads->getMaxDataScale());

    const TERVASpoTType<TERVAMemoryLayer> plain = newLayer("plain");
    ASSERT_EQ(0, TERVALayerLook::showVectorLayer(*map, *plain, recordWith({})));
    ASSERT_TRUE(map->getDisplayScales("plain", min, max));
    // Both variables still hold 1000 and 50000 from the first layer, so 0 and UINT_MAX must have
    // been written by the look-up just made.
    EXPECT_EQ(0.0, min);
    EXPECT_EQ(static_cast<double>(UINT_MAX), max) << "no upper limit";

    // Nothing enters the table for a record that cannot be read.
    const TERVASpoTType<TERVAMemoryLayer> bad = newLayer("bad");
    // A scale needs two numbers, and "(5)" has one. Just failure is required here, not a
    // particular code, while the opacity case below pins its code.
    EXPECT_NE(0,
              TERVALayerLook::showVectorLayer(*map, *bad, recordWith({{"display scale", "(5)"}})));
    TERVALayerLook::Problem problem;
    EXPECT_EQ(
        TERVALayerLook::BAD_OPACITY,
        TERVALayerLook::showVectorLayer(*map, *bad, recordWith({{"opacity", "3"}}), &problem));
    // One look-up covers both refusals above: neither the bad scale nor the bad opacity may leave
    // an entry for "bad".
    EXPECT_FALSE(map->getDisplayScales("bad", min, max));
}

}  // namespace
