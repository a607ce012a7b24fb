/*
 * Checks how an image is put together from a file image and a geo header, who owns the parts, and
 * how the header turns a geotransform into a cover. Counting subclasses of both parts show whether
 * creation, successful or refused, destroys what it was given. An image lives in a data set and is
 * reached through counted handles, so the ownership tests drop their handles first and read the
 * counters afterwards. The last tests check that masks and display attributes are copied into the
 * image rather than referenced.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "HostFixtures.h"
#include "TERVAHostStatus.h"
#include "TERVAImage.h"
#include "TERVASpOCol.h"

using namespace TERVAPP_3_12_0;
using terva_test::newMap;
using terva_test::TestMap;

namespace {

// File images and headers that count their instances and may carry a status,
// as an image opener hands them back.
struct Alive {
    // Shared by all tests in the process, so a test that checks the counts sets them to zero
    // first.
    static int files, headers;
};
int Alive::files = 0, Alive::headers = 0;

// A non-zero status turns the object into one whose opening failed. The count goes up before the
// status is set, so failed objects are counted too.
class CountedFile : public TERVAFileImage {
public:
    explicit CountedFile(long status = 0) : TERVAFileImage("/data/a.tif", 3) {
        ++Alive::files;
        if (status != 0) setStatus(status);
    }
    ~CountedFile() override { --Alive::files; }
};

class CountedHeader : public TERVAImageGeoHeader {
public:
    // 100 by 50 pixels of size 2 and -2 from (1000,2000): x runs to 1000 + 100 * 2 = 1200 and y
    // down to 2000 - 50 * 2 = 1900.
    explicit CountedHeader(long status = 0) : TERVAImageGeoHeader(100, 50, 1000, 2000, 2, -2) {
        ++Alive::headers;
        if (status != 0) setStatus(status);
    }
    ~CountedHeader() override { --Alive::headers; }
};

// Both raw pointers go into owning handles before the call, so the caller gives them up even when
// creation is refused. Either may be null.
TERVASpoTType<TERVAImage> create(TERVASpatialDataSet& map, TERVAFileImage* file,
                                 TERVAImageGeoHeader* header, long& status) {
    return TERVAImage::create(map, TERVAType<TERVAFileImage>(file),
                              TERVAType<TERVAImageGeoHeader>(header),
                              TERVATextualAttributes("ortho", nullptr, nullptr, 6), status);
}

}  // namespace

// Pixel sizes may be negative on either axis, and the cover must still come out with its minimum
// below its maximum. In the third case 0 + 10 * -1 gives -10, which becomes the minimum, while the
// origin becomes the maximum.
TEST(TERVAImageGeoHeaderTest, CoverFromTheGeotransform) {
    struct Case {
        unsigned int width, height;
        double originX, originY, sizeX, sizeY;
        TERVACover cover;
    } cases[] = {
        {100, 50, 1000, 2000, 2, -2, TERVACover(1000, 1900, 1200, 2000)},  // north-up
        {100, 50, 1000, 2000, 2, 2, TERVACover(1000, 2000, 1200, 2100)},   // south-up
        {10, 10, 0, 0, -1, -1, TERVACover(-10, -10, 0, 0)},
        {1, 1, 5, 5, 0.5, -0.25, TERVACover(5, 4.75, 5.5, 5)},
    };
    for (const Case& c : cases) {
        TERVAImageGeoHeader header(c.width, c.height, c.originX, c.originY, c.sizeX, c.sizeY);
        EXPECT_EQ(0, header.getStatus());
        EXPECT_EQ(c.cover, header.getCover())
            << header.getCover().getMinX() << ',' << header.getCover().getMinY() << ' '
            << header.getCover().getMaxX() << ',' << header.getCover().getMaxY();
        EXPECT_EQ(c.width, header.getWidth());
        EXPECT_EQ(c.sizeY, header.getPixelSizeY());
    }
    TERVAImageGeoHeader header(100, 50, 1000, 2000, 2, -2);
    double x = 0, y = 0;
    // Column 10.5 gives 1000 + 10.5 * 2 = 1021 and row 3 gives 2000 - 3 * 2 = 1994. These values
    // are exact in a double, so plain equality is enough.
    header.pixelToWorld(10.5, 3, x, y);
    EXPECT_EQ(1021.0, x);
    EXPECT_EQ(1994.0, y);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row breaks one rule: a zero width or height, a zero pixel size, an origin that is not
    // finite, or a far corner that is not. In the last row 4e9 * 1e300 is beyond the range of a
    // double although each input is finite.
    struct Bad {
        unsigned int width, height;
        double originX, originY, sizeX, sizeY;
    } bad[] = {
        {0, 10, 0, 0, 1, 1},
        {10, 0, 0, 0, 1, 1},
        {10, 10, 0, 0, 0, 1},
        {10, 10, 0, 0, 1, 0},
        {10, 10, nan, 0, 1, 1},
        {10, 10, 0, inf, 1, 1},
        {4000000000u, 10, 0, 0, 1e300, 1},  // the far corner overflows
    };
    for (const Bad& b : bad) {
        TERVAImageGeoHeader h(b.width, b.height, b.originX, b.originY, b.sizeX, b.sizeY);
        EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, h.getStatus()) << b.width << ' ' << b.sizeX;
        EXPECT_TRUE(h.getCover().isNull());
    }
}

TEST(TERVAFileImageTest, PathAndPixelSize) {
    TERVAFileImage file("/data/a.tif", 4);
    EXPECT_EQ(0, file.getStatus());
    EXPECT_STREQ("/data/a.tif", file.getPath());
    EXPECT_EQ(4u, file.getBytesPerPixel());
    // A path and at least one byte per pixel are both required; lacking either is enough for
    // INVALID_ARGUMENT.
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, TERVAFileImage(nullptr, 4).getStatus());
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, TERVAFileImage("", 4).getStatus());
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, TERVAFileImage("a.tif", 0).getStatus());
    EXPECT_STREQ("", TERVAFileImage(nullptr, 1).getPath());
}

TEST(TERVAImageTest, CreateOwnsWhatItIsGivenAndTakesTheHeadersCover) {
    Alive::files = Alive::headers = 0;
    {
        TERVASpoTType<TestMap> map = newMap();
        long status = -1;
        auto* file = new CountedFile;
        auto* header = new CountedHeader;
        TERVASpoTType<TERVAImage> image = create(*map, file, header, status);
        EXPECT_EQ(0, status);
        ASSERT_TRUE(image != nullptr);
        // The returned handle is the only owner: the data set is known to the image but adds no
        // reference.
        EXPECT_EQ(1u, image->getRefCount());
        EXPECT_EQ(map.ptr(), image->getDataSet());
        // Comparing addresses shows that the image keeps the very objects it was given and not
        // copies.
        EXPECT_EQ(file, &image->getFileImage());
        EXPECT_EQ(header, &image->getGeoHeader());
        ASSERT_NE(nullptr, image->getCover());
        EXPECT_EQ(TERVACover(1000, 1900, 1200, 2000), *image->getCover());
        EXPECT_STREQ("ortho", image->getTextualAttributes().getName());
        EXPECT_EQ(6u, image->getTextualAttributes().getNumber());
        EXPECT_STREQ("TERVAImage", image->getClassName());
        EXPECT_EQ(nullptr, image->getStm());
        // The two covers share x from 1100 to 1200 and y from 1950 to 2000, so partial overlap is
        // enough.
        EXPECT_TRUE(image->intersectXY(TERVACover(1100, 1950, 1300, 2100), status));

        // The caller's collection keeps the image alive after the handle goes.
        TERVASpOCol images;
        // Appending must add a reference of its own, or the reset below would destroy the image
        // and the file count would drop to 0.
        images.append(image);
        image.reset();
        EXPECT_EQ(1, Alive::files);
        ASSERT_EQ(1u, images.getCount());
        EXPECT_STREQ("TERVAImage", images[0]->getClassName());
    }
    // Read after the block, when the collection has released the last reference and the image is
    // gone.
    EXPECT_EQ(0, Alive::files) << "the image destroys its file image";
    EXPECT_EQ(0, Alive::headers) << "the image destroys its geo header";
}

// Creation checks that both parts are present and then passes on a part's own status unchanged,
// the header's before the file image's. In each case the result is null and both counters return
// to 0, so a refusal leaks nothing.
TEST(TERVAImageTest, CreateRefusesMissingOrFailedParts) {
    TERVASpoTType<TestMap> map = newMap();
    struct Case {
        const char* what;
        bool file, header;
        long fileStatus, headerStatus;
        long expected;
    } cases[] = {
        {"no header", true, false, 0, 0, TERVAHostStatus::INVALID_ARGUMENT},
        {"no file image", false, true, 0, 0, TERVAHostStatus::INVALID_ARGUMENT},
        {"neither", false, false, 0, 0, TERVAHostStatus::INVALID_ARGUMENT},
        {"failed header", true, true, 0, 5, 5},
        {"failed file image", true, true, 8, 0, 8},
        {"both failed: the header first", true, true, 8, 5, 5},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a leak in one row is not carried over into the next.
        Alive::files = Alive::headers = 0;
        long status = 0;
        TERVASpoTType<TERVAImage> image =
            create(*map, c.file ? new CountedFile(c.fileStatus) : nullptr,
                   c.header ? new CountedHeader(c.headerStatus) : nullptr, status);
        EXPECT_TRUE(image == nullptr) << c.what;
        EXPECT_EQ(c.expected, status) << c.what;
        EXPECT_EQ(0, Alive::files) << c.what << ": a refused file image is destroyed";
        EXPECT_EQ(0, Alive::headers) << c.what << ": a refused header is destroyed";
    }
}

TEST(TERVAImageTest, SetStmKeepsACopy) {
    TERVASpoTType<TestMap> map = newMap();
    long status = -1;
    TERVASpoTType<TERVAImage> image = create(*map, new CountedFile, new CountedHeader, status);
    ASSERT_EQ(0, status);
    {
        auto mask = std::make_unique<TERVAEdgePixelValueSTM>();
        // 0xFF0000 is 255 * 65536 = 16711680, the number expected from the kept copy below.
        mask->addPixel(0xFF0000);
        image->setStm(*mask);
        EXPECT_NE(mask.get(), image->getStm());
        mask->addPixel(0x00FF00);  // later changes to the caller's mask do not reach the image
    }                              // the caller's mask is gone
    // The cast succeeds only if the copy was made with its dynamic type; a copy sliced to the base
    // class would give null.
    auto* kept = dynamic_cast<const TERVAEdgePixelValueSTM*>(image->getStm());
    ASSERT_NE(nullptr, kept) << "the copy keeps the mask's type";
    ASSERT_EQ(1u, kept->getPixels().getCount());
    EXPECT_EQ(16711680, kept->getPixels()[0]);

    // A mask of another type replaces the first one, so the cast that worked before must now fail.
    TERVAPixelValueSTM other;
    other.addPixel(255);
    image->setStm(other);
    ASSERT_NE(nullptr, image->getStm());
    EXPECT_EQ(nullptr, dynamic_cast<const TERVAEdgePixelValueSTM*>(image->getStm()));
}

TEST(TERVAImageTest, DisplayAttributesAreCopiedAndChecked) {
    // Derives from the general attributes class and not from the image one, so
    // setDisplayAttributes has to tell the two apart and refuse it.
    class OtherAttributes : public TERVADisplayAttributes {
    public:
        TERVADisplayAttributes* copy() const override { return new OtherAttributes(*this); }
    };
    TERVASpoTType<TestMap> map = newMap();
    long status = -1;
    TERVASpoTType<TERVAImage> image = create(*map, new CountedFile, new CountedHeader, status);
    ASSERT_EQ(0, status);
    {
        // Destroyed at the end of the block, so the opacity read afterwards must come from the
        // image's own copy.
        TERVAImageDisplayAttributes attributes;
        attributes.setOpacity(0.3);
        ASSERT_EQ(0, image->setDisplayAttributes(&attributes));
        EXPECT_NE(&attributes, image->getDisplayAttributes());
    }
    ASSERT_NE(nullptr, image->getDisplayAttributes());
    EXPECT_EQ(0.3, image->getDisplayAttributes()->getOpacity());
    OtherAttributes other;
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, image->setDisplayAttributes(&other));
    // A refused call leaves the earlier attributes in place; only passing null removes them.
    EXPECT_NE(nullptr, image->getDisplayAttributes());
    EXPECT_EQ(0, image->setDisplayAttributes(nullptr));
    EXPECT_EQ(nullptr, image->getDisplayAttributes());
}
