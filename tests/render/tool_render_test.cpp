// "agentfile render" run as a user runs it: the example town (whose picture
// the README shows), the three formats, and command lines it refuses.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ToolRunner.h"

using terva_test::runAgentfile;
using terva_test::RunResult;
using terva_test::TempDir;

namespace {

// Starts the agentfile tool with real command lines and judges it by exit code, messages and the
// files it leaves. The pictures go into temporary folders and are read back: PNG files are decoded
// through cairo and compared by pixel, SVG and PDF are known by their first marks. Exit code 0
// stands for a picture written, 2 for a command line that cannot be used, and 1 for a proper
// command that fails on the map, its layers or the target.
const std::string kTown = std::string(TERVA_SOURCE_DIR) + "/examples/town.agent";
const std::string kPicture = std::string(TERVA_SOURCE_DIR) + "/docs/render/town.png";

// Lets unique_ptr release a surface through cairo's own reference counting instead of delete.
struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

// Cairo does not return null for a missing or broken file but a surface in an error state, so
// callers look at the status or the size and not at the pointer.
Surface readPng(const std::string& path) {
    return Surface(cairo_image_surface_create_from_png(path.c_str()));
}

// Compares decoded pixels, so two files that differ only in compression or metadata count as
// equal. A surface in an error state equals nothing, not even another one.
bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(b) != CAIRO_STATUS_SUCCESS ||
        width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
        return false;
    // Rows are compared one at a time over 4 bytes a pixel, because the stride may be longer than
    // the row and the bytes between have no set value.
    for (int y = 0; y < height; ++y)
        if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                        cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b),
                        4 * static_cast<std::size_t>(width)) != 0)
            return false;
    return true;
}

// Returns the pixel as cairo keeps it, a word in the machine's byte order with alpha in the top
// byte, then red, green and blue. The position is not checked and must lie within the surface.
std::uint32_t pixelAt(cairo_surface_t* surface, int x, int y) {
    std::uint32_t word;
    std::memcpy(
        &word,
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + 4 * x,
        4);
    return word;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AgentfileRenderTest, DrawsTheExampleTownAsTheReadmeShowsIt) {
    TempDir dir;
    // These arguments have to stay the same as in the README's command. The picture kept in docs
    // is compared exactly, so a change to the drawing or to the town needs a new town.png.
    const RunResult result = runAgentfile({"render", kTown, "-o", dir.file("town.png"), "--size",
                                           "500x400", "--background", "(245,243,235)"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("", result.out);
    const Surface drawn = readPng(dir.file("town.png"));
    EXPECT_TRUE(samePixels(drawn.get(), readPng(kPicture).get()))
        << "docs/render/town.png is not what the README's command makes";

    // By default: the whole map (1000 x 800), 1024 pixels on its longer
    // side, transparent where nothing is drawn.
    ASSERT_EQ(0, runAgentfile({"render", kTown, "-o", dir.file("whole.png")}).exitCode);
    const Surface whole = readPng(dir.file("whole.png"));
    EXPECT_EQ(1024, cairo_image_surface_get_width(whole.get()));
    // 1024 pixels stand for 1000 m, so the 800 m of height make 819.2 pixels, rounded to 819.
    EXPECT_EQ(819, cairo_image_surface_get_height(whole.get()));
    // Shifting by 24 leaves the alpha alone.
    EXPECT_EQ(0u, pixelAt(whole.get(), 1000, 10) >> 24) << "transparent";

    // One layer only, in a part of the map: the Fountain (660,560) of the
    // places in the middle of a 20 x 20 window, no roads.
    ASSERT_EQ(0, runAgentfile({"render", kTown, "-o", dir.file("fountain.png"), "--layer", "places",
                               "--cover", "650,550,670,570", "--size", "20x20"})
                     .exitCode);
    const Surface fountain = readPng(dir.file("fountain.png"));
    // The window has one pixel a metre, so (660,560) is the corner where pixels 9 and 10 meet, and
    // the symbol covers pixel (10,10). The word is opaque ff, then 1e = 30, 5a = 90 and c8 = 200.
    EXPECT_EQ(0xff1e5ac8u, pixelAt(fountain.get(), 10, 10)) << "the places' colour (30,90,200)";
    EXPECT_EQ(0u, pixelAt(fountain.get(), 1, 1));
}

TEST(AgentfileRenderTest, WritesSvgAndPdfByTheirExtension) {
    TempDir dir;
    // The capitals in town.PDF show that the extension counts in any case.
    for (const char* name : {"town.svg", "town.PDF"}) {
        const RunResult result =
            runAgentfile({"render", kTown, "-o", dir.file(name), "--size", "100x80"});
        ASSERT_EQ(0, result.exitCode) << name << ": " << result.err;
    }
    // The tag is searched for anywhere, since an XML declaration may come before it, while a PDF
    // has to begin with its mark.
    EXPECT_TRUE(contains(terva_test::readFile(dir.file("town.svg")), "<svg"));
    EXPECT_EQ(0, terva_test::readFile(dir.file("town.PDF")).compare(0, 5, "%PDF-"));
}

TEST(AgentfileRenderTest, ReplacesAPictureKeepingItsMode) {
    TempDir dir;
    const std::string target = dir.file("kept.png");
    terva_test::writeFile(target, "old picture");
    // A new file would commonly get 0644, so 0640 afterwards shows that the mode came from the old
    // picture.
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    ASSERT_EQ(0, runAgentfile({"render", kTown, "-o", target, "--size", "10x8"}).exitCode);
    struct stat info;
    ASSERT_EQ(0, stat(target.c_str(), &info));
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(0640u, info.st_mode & 07777);
    // A PNG file starts with a byte that is not text, so the letters are looked for from the
    // second byte on.
    EXPECT_EQ(0, terva_test::readFile(target).compare(1, 3, "PNG"));
    EXPECT_EQ(std::vector<std::string>{"kept.png"}, terva_test::directoryEntries(dir.path()))
        << "no temporary file left";
}

TEST(AgentfileRenderTest, RefusesWhatItCannotDrawAndWritesNothing) {
    TempDir dir, other;
    const std::string out = dir.file("out.png");
    // The folder that stands in the way of the output lies in a second temporary folder, so that
    // the first one can be expected to be empty after every case.
    const std::string folder = other.file("folder.png");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    // The message is a part of the error output, not the whole. The case of the unknown layer
    // lists the layers of town.agent in their order and has to follow changes to that file.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"render", kTown, "-o", dir.file("out.gif")}, 2, ".png, .svg or .pdf"},
        {{"render", kTown, "-o", out, "--size", "0x10"}, 2, "--size"},
        {{"render", kTown, "-o", out, "--size", "10x10.5"}, 2, "--size"},
        {{"render", kTown, "-o", out, "--size", "16385x10"}, 2, "--size"},
        {{"render", kTown, "-o", out, "--size", "10"}, 2, "--size"},
        {{"render", kTown, "-o", out, "--cover", "1,2,3"}, 2, "--cover"},
        {{"render", kTown, "-o", out, "--cover", "0,0,0,10"}, 2, "--cover"},
        {{"render", kTown, "-o", out, "--cover", "0,0,nan,10"}, 2, "--cover"},
        {{"render", kTown, "-o", out, "--background", "red"}, 2, "--background"},
        {{"render", kTown}, 2, "-o"},
        {{"render", kTown, "-o", out, "--layer", "rivers"},
         1,
         "109103: the map has no layer of a name the picture asks for (the map has: roads, "
         "buildings, places, heights)"},
        {{"render", dir.file("missing.agent"), "-o", out}, 1, "missing.agent"},
        {{"render", kTown, "-o", folder}, 1, "cannot write the picture"},
    };
    for (const Case& c : cases) {
        const RunResult result = runAgentfile(c.args);
        EXPECT_EQ(c.exitCode, result.exitCode) << c.args.back() << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << c.args.back() << ": " << result.err;
        // Even the cases that fail late, after the map is read, may leave neither a partial
        // picture nor a temporary file.
        EXPECT_TRUE(terva_test::directoryEntries(dir.path()).empty()) << c.args.back();
    }
}

}  // namespace
