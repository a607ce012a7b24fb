// What drawing needs of the host: the vector display attributes, and the
// coordinates of line strings and polygon rings read back.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "TERVADispAttLookUpTable.h"
#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVAVectorDisplayAttributes.h"

using namespace TERVAPP_3_12_0;

namespace {

// One object runs through the whole test, so the order matters: the refused setters must leave the
// defaults standing, and the accepted ones then build the look that the table copies.
TEST(TERVAVectorDisplayAttributesTest, DefaultLookSettersAndCopy) {
    TERVAVectorDisplayAttributes look;
    EXPECT_EQ(0, look.getStatus());
    unsigned char r, g, b;
    look.getPenColour().getRGBc(r, g, b);
    EXPECT_EQ(0, r + g + b);
    look.getBrushColour().getRGBc(r, g, b);
    EXPECT_EQ(200, r);
    EXPECT_EQ(1.0, look.getPenWidth());
    EXPECT_EQ(TERVAPen::SOLIDLINE, look.getLineStyle());
    EXPECT_EQ(TERVAPen::JOINROUND, look.getJoinStyle());
    EXPECT_EQ(TERVAPen::CAPBUTT, look.getCapStyle());
    EXPECT_EQ(TERVABrush::SOLIDFILL, look.getFillStyle());
    EXPECT_EQ(1.0, look.getOpacity());
    EXPECT_EQ(5.0, look.getPointSize());

    // NaN compares false with every bound, so a check written as below the minimum or above the
    // maximum would let it through; the refusal has to cover it as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {-0.5, 1000.5, nan}) {
        EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, look.setPenWidth(bad)) << bad;
        EXPECT_EQ(1.0, look.getPenWidth());
    }
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              look.setLineStyle(static_cast<TERVAPen::LineStyle>(4)));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              look.setJoinStyle(static_cast<TERVAPen::JoinStyle>(-1)));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              look.setCapStyle(static_cast<TERVAPen::CapStyle>(3)));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT,
              look.setFillStyle(static_cast<TERVABrush::FillStyle>(9)));
    EXPECT_EQ(TERVAPen::SOLIDLINE, look.getLineStyle()) << "unchanged";

    ASSERT_EQ(0, look.setPenWidth(2.5));
    ASSERT_EQ(0, look.setLineStyle(TERVAPen::DASHLINE));
    ASSERT_EQ(0, look.setFillStyle(TERVABrush::DCROSSFILL));
    // Opacity is clamped and not refused: 3 comes down to 1.0, and NaN, which has no nearest end,
    // becomes 0.0.
    look.setOpacity(3);
    EXPECT_EQ(1.0, look.getOpacity());
    look.setOpacity(nan);
    EXPECT_EQ(0.0, look.getOpacity());
    look.setOpacity(0.25);
    // No call here sets the point size, yet it read 5.0 at the start and 7.5 now, after the pen
    // width went from 1.0 to 2.5: it is derived from the other settings.
    EXPECT_EQ(7.5, look.getPointSize());

    // The look-up table keeps its own copy of the concrete type.
    TERVADispAttLookUpTable table;
    ASSERT_EQ(0, table.add("roads", look, 10, 20));
    // Changing the original after the add tells a copy from a reference: a table that pointed at
    // this object would report 1 below, not 0.25.
    look.setOpacity(1);
    const auto* kept =
        dynamic_cast<const TERVAVectorDisplayAttributes*>(table.getDispAtts("roads"));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(2.5, kept->getPenWidth());
    EXPECT_EQ(TERVAPen::DASHLINE, kept->getLineStyle());
    EXPECT_EQ(TERVABrush::DCROSSFILL, kept->getFillStyle());
    EXPECT_EQ(0.25, kept->getOpacity());
}

TEST(TERVAGeometryTest, LineAndRingCoordinatesReadBack) {
    const double line[] = {0, 0, 3, 4, 3, 4, 10, -1};
    const TERVALineStringGeometry path(line, 4);
    // The stale 99 shows that reading replaces what the vector held and does not append to it.
    std::vector<double> xy = {99};
    path.getXY(xy);
    EXPECT_EQ(std::vector<double>(line, line + 8), xy) << "as given, repeated point and all";

    const double shell[] = {0, 0, 10, 0, 10, 10, 0, 10};  // open: closed on building
    // This hole arrives closed, with five points, and the next one open, with four; both must read
    // back as five.
    const double hole1[] = {2, 2, 4, 2, 4, 4, 2, 4, 2, 2};
    const double hole2[] = {6, 6, 8, 6, 8, 8, 6, 8};
    TERVAPolygonGeometry polygon(shell, 4);
    ASSERT_EQ(0, polygon.addHole(hole1, 5));
    ASSERT_EQ(0, polygon.addHole(hole2, 4));
    // Only x values, the even indices, are looked at. The ring must not be empty, since the first
    // element is read unconditionally.
    const auto bounds = [](const std::vector<double>& ring) {
        double minX = ring[0], maxX = ring[0];
        for (std::size_t i = 0; i < ring.size(); i += 2) {
            minX = std::min(minX, ring[i]);
            maxX = std::max(maxX, ring[i]);
        }
        return std::make_pair(minX, maxX);
    };
    // Ring 0 is the shell and the holes follow from 1 in the order they were added; the x ranges
    // differ, so a mixed-up ring would show.
    struct Case {
        unsigned int ring;
        double minX, maxX;
    } cases[] = {{0, 0, 10}, {1, 2, 4}, {2, 6, 8}};
    for (const Case& c : cases) {
        polygon.getRingXY(c.ring, xy);
        ASSERT_EQ(10u, xy.size()) << "ring " << c.ring << ": five points, closed";
        EXPECT_EQ(xy[0], xy[8]);
        EXPECT_EQ(xy[1], xy[9]);
        EXPECT_EQ(std::make_pair(c.minX, c.maxX), bounds(xy)) << "ring " << c.ring;
    }
    // The vector still holds the ten numbers of ring 2, so an unknown ring must clear it.
    polygon.getRingXY(3, xy);
    EXPECT_TRUE(xy.empty()) << "no such ring";

    // A copy reads the same; a geometry that is not valid reads nothing.
    TERVAType<TERVAGeometry> copy = polygon.copy();
    // The copy comes back as the base type, and the cast down is unchecked; it holds because a
    // polygon was copied.
    static_cast<const TERVAPolygonGeometry&>(*copy).getRingXY(2, xy);
    EXPECT_EQ(std::make_pair(6.0, 8.0), bounds(xy));
    // The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1,1), which makes the ring invalid.
    const double bowtie[] = {0, 0, 2, 2, 2, 0, 0, 2};
    TERVAPolygonGeometry(bowtie, 4).getRingXY(0, xy);
    EXPECT_TRUE(xy.empty());
    const double still[] = {1, 1, 1, 1};
    TERVALineStringGeometry(still, 2).getXY(xy);
    EXPECT_TRUE(xy.empty());
}

}  // namespace
