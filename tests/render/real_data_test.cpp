// A real map drawn without anti-aliasing agrees with gdal_rasterize on the
// same polygons: Natural Earth's countries (from python3-geopandas, see
// scripts/fetch-testdata) at 1024 x 512 over the whole world.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RealData.h"
#include "RenderTestSupport.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// The variable exists for its initializer: it registers the environment before main runs, and
// GoogleTest takes ownership of the object. Its SetUp also registers GDAL's drivers, which the
// test needs to open the burnt raster.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

TEST(RenderedRealDataTest, NaturalEarthAgreesWithGdalRasterize) {
    const std::string countries = realData("naturalearth_lowres.shp");
    if (countries.empty()) GTEST_SKIP() << realDataMissing("naturalearth_lowres.shp");
    // The agent file names directory and file separately, so the path is cut at its last slash:
    // "/data/x.shp" gives "/data".
    const std::string folder = countries.substr(0, countries.rfind('/'));
    TempDir dir;
    // The outline is switched off because it would colour pixels outside the polygons, which
    // gdal_rasterize does not burn.
    writeFile(dir.file("world.agent"),
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:countries\n"
              "\tfill colour:(255,0,0)\n\tline style:none\n\tdirectory:" +
                  folder + "\n\t\tFile:naturalearth_lowres.shp\n");
    TERVASpatialAgent agent(dir.file("world.agent").c_str());
    ASSERT_EQ(0, agent.getStatus());
    TERVASpOCol objects;
    long status = 0;
    const TERVASpoTType<TERVAMap> map = agent.createMap(TERVASession(), objects, status);
    ASSERT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);

    constexpr unsigned int kWidth = 1024, kHeight = 512;
    TERVARenderRequest request;
    // 360 degrees over 1024 pixels and 180 over 512 are both 0.3515625 degrees, so the pixels are
    // square. Size and extent have to match the gdal_rasterize command below, or the two grids no
    // longer line up.
    request.cover = TERVACover(-180, -90, 180, 90);
    request.width = kWidth;
    request.height = kHeight;
    // Blended edge pixels would fail the check that each pixel is either opaque red or
    // transparent.
    request.antiAlias = false;
    TERVARenderedImage image;
    ASSERT_EQ(0, TERVAMapRenderer(*map, &objects).render(request, image));

    const std::string burnt = dir.file("burnt.tif");
    // Polygons are burnt as 1 on a ground of 0, so any value other than 0 means inside.
    ASSERT_EQ(0, std::system(("gdal_rasterize -q -burn 1 -ot Byte -init 0 -ts 1024 512 "
                              "-te -180 -90 180 90 '" +
                              countries + "' '" + burnt + "'")
                                 .c_str()));
    GDALDatasetUniquePtr raster(GDALDataset::Open(burnt.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(raster != nullptr);
    std::vector<unsigned char> inside(kWidth * kHeight);
    ASSERT_EQ(CE_None,
              raster->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kWidth, kHeight, inside.data(),
                                                 kWidth, kHeight, GDT_Byte, 0, 0));

    // Each pixel is either filled (opaque red) or left alone (transparent).
    unsigned long agree = 0, filled = 0, onEdge = 0, disagree = 0;
    // Takes signed coordinates because the neighbour search below goes one pixel beyond the
    // picture. Such neighbours count as not burnt: without the range check, x = -1 would read the
    // end of the row above.
    const auto burntAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < int(kWidth) && y < int(kHeight) &&
               inside[static_cast<std::size_t>(y) * kWidth + x] != 0;
    };
    for (unsigned int y = 0; y < kHeight; ++y) {
        for (unsigned int x = 0; x < kWidth; ++x) {
            const Rgba p = pixel(image, x, y);
            ASSERT_TRUE(p.a == 0 || p == (Rgba{255, 0, 0, 255})) << x << "," << y << " " << p;
            const bool drawn = p.a != 0, expected = burntAt(int(x), int(y));
            filled += drawn;
            if (drawn == expected) {
                ++agree;
                continue;
            }
            ++disagree;
            // A pixel that differs lies on a polygon's edge: gdal_rasterize
            // has both answers among its neighbours.
            bool mixed = false;
            // Looks through the 3 x 3 block around the pixel and stops at the first neighbour with
            // the other answer. The pixel itself is included but can never differ from expected.
            for (int dy = -1; dy <= 1 && !mixed; ++dy)
                for (int dx = -1; dx <= 1 && !mixed; ++dx)
                    mixed = burntAt(int(x) + dx, int(y) + dy) != expected;
            onEdge += mixed;
        }
    }
    // Of 524288 pixels at most 5242 may differ.
    const double share = double(agree) / (kWidth * kHeight);
    EXPECT_GE(share, 0.99) << disagree << " pixels differ";
    EXPECT_EQ(disagree, onEdge) << "every pixel that differs lies on an edge";
    // The integer division gives 104857. Two empty pictures would agree everywhere, so this makes
    // sure that something was drawn.
    EXPECT_GT(filled, kWidth * kHeight / 5) << "land is about a quarter of the picture";
    std::printf("Natural Earth at 1024 x 512: %lu of %u pixels agree (%.4f %%), %lu differ\n",
                agree, kWidth * kHeight, 100 * share, disagree);

    // The same layer left in its source draws the very same pixels.
    writeFile(dir.file("lazy.agent"),
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:countries\n\tload:source\n"
              "\tfill colour:(255,0,0)\n\tline style:none\n\tdirectory:" +
                  folder + "\n\t\tFile:naturalearth_lowres.shp\n");
    TERVASpatialAgent lazyAgent(dir.file("lazy.agent").c_str());
    ASSERT_EQ(0, lazyAgent.getStatus());
    TERVASpOCol lazyObjects;
    const TERVASpoTType<TERVAMap> lazy = lazyAgent.createMap(TERVASession(), lazyObjects, status);
    ASSERT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);
    TERVARenderedImage fromSource;
    ASSERT_EQ(0, TERVAMapRenderer(*lazy, &lazyObjects).render(request, fromSource));
    // The comparison below runs over stride times height bytes of both buffers, so their strides
    // have to be equal first.
    ASSERT_EQ(image.getStride(), fromSource.getStride());
    EXPECT_EQ(0, std::memcmp(image.getData(), fromSource.getData(),
                             static_cast<std::size_t>(image.getStride()) * kHeight));
}

}  // namespace
