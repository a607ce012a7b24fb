// The same map as PNG, SVG and PDF: the SVG read as XML for its structure,
// and both documents rasterized by rsvg-convert and pdftoppm and compared
// with the PNG pixel by pixel.

#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "RenderTestSupport.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

// The largest difference of one channel between two pictures that the
// comparisons allow. The shapes below lie on whole pixels, so rsvg-convert
// differs from Cairo only in the rounding of colours. pdftoppm's rasterizer
// lets an edge on a pixel boundary cover up to a tenth of the next pixel (a
// corner pixel gets both edges; without anti-aliasing, the whole pixel), and
// it resamples an embedded raster by up to a pixel: for the PDF the
// tolerance is wider, and the pixels next to the raster's edges (its outline
// and the edge of its see-through part) are left out.
constexpr int kSvgTolerance = 4;
constexpr int kPdfTolerance = 64;

// Pixels left out of a comparison.
using Skip = bool (*)(unsigned int x, unsigned int y);
bool skipNone(unsigned int, unsigned int) { return false; }

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

Surface readPng(const std::string& path) {
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(surface.get())) << path;
    return surface;
}

// The largest channel difference between `a` and the PNG picture `b`, both
// opaque; -1 when their sizes differ.
int largestDifference(const TERVARenderedImage& a, cairo_surface_t* b, Skip skip = skipNone) {
    if (static_cast<int>(a.getWidth()) != cairo_image_surface_get_width(b) ||
        static_cast<int>(a.getHeight()) != cairo_image_surface_get_height(b))
        return -1;
    cairo_surface_flush(b);
    const unsigned char* data = cairo_image_surface_get_data(b);
    const int stride = cairo_image_surface_get_stride(b);
    const bool alpha = cairo_image_surface_get_format(b) == CAIRO_FORMAT_ARGB32;
    int largest = 0;
    for (unsigned int y = 0; y < a.getHeight(); ++y) {
        for (unsigned int x = 0; x < a.getWidth(); ++x) {
            if (skip(x, y)) continue;
            const Rgba p = pixel(a, x, y);
            std::uint32_t word;
            std::memcpy(&word, data + y * stride + 4 * x, 4);
            const int channels[][2] = {{p.r, static_cast<int>((word >> 16) & 0xff)},
                                       {p.g, static_cast<int>((word >> 8) & 0xff)},
                                       {p.b, static_cast<int>(word & 0xff)},
                                       {p.a, alpha ? static_cast<int>(word >> 24) : 255}};
            for (const auto& c : channels) largest = std::max(largest, std::abs(c[0] - c[1]));
        }
    }
    return largest;
}

struct XmlDocCloser {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The number of elements named `name` under `node`, itself included.
int countElements(const xmlNode* node, const char* name) {
    int count = 0;
    for (const xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0) ++count;
        count += countElements(n->children, name);
    }
    return count;
}

TEST(RenderedDocumentsTest, SvgAndPdfShowWhatThePngShows) {
    TempDir dir;
    writeRgbRaster(dir.file("photo.tif"), 10, 10, 70, 90, 2,
                   [](int column, int) { return column < 5 ? 0x000000 : 0x0080ff; });
    const TestMap built =
        buildMap(dir,
                 {{"parcels",
                   "\tfill colour:(200,40,40)\n\tline style:none\n",
                   {"POLYGON((" + square(10, 10, 60, 60) + "),(" + square(20, 20, 30, 30) + "))"}},
                  {"paths", "\tcolour:(0,0,160)\n\tline width:2\n", {"LINESTRING(0 80,100 80)"}}},
                 imageRecord(dir, "photo", "photo.tif", "\ttransparent colour:(0,0,0)\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVAMapRenderer renderer(*built.map, &built.objects);
    TERVARenderRequest r = request(0, 0, 100, 100, 100, 100);
    r.background.setRGB(255, 255, 255);
    r.background.setAlpha(1.0);

    TERVARenderedImage png;
    ASSERT_EQ(0, renderer.render(r, png));
    std::string svg, pdf;
    ASSERT_EQ(0, renderer.render(r, TERVAMapRenderer::SVG, svg));
    ASSERT_EQ(0, renderer.render(r, TERVAMapRenderer::PDF, pdf));
    writeFile(dir.file("map.svg"), svg);
    writeFile(dir.file("map.pdf"), pdf);
    EXPECT_EQ(0, pdf.compare(0, 5, "%PDF-"));

    // The SVG: one picture of 100 x 100, the vector layers as paths and
    // the raster as an embedded image.
    const std::unique_ptr<xmlDoc, XmlDocCloser> doc(xmlReadMemory(
        svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr, XML_PARSE_NONET));
    ASSERT_TRUE(doc != nullptr) << "not XML";
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("svg", reinterpret_cast<const char*>(root->name));
    const auto attribute = [root](const char* name) {
        xmlChar* value = xmlGetProp(root, BAD_CAST name);
        const std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    };
    EXPECT_EQ("100pt", attribute("width"));
    EXPECT_EQ("100pt", attribute("height"));
    EXPECT_GE(countElements(root, "path"), 2) << "the polygon and the line";
    EXPECT_EQ(1, countElements(root, "image")) << "the raster";

    // Rasterized by other programs, they show the same pixels.
    ASSERT_EQ(0, std::system(("rsvg-convert -w 100 -h 100 -o '" + dir.file("svg.png") + "' '" +
                              dir.file("map.svg") + "'")
                                 .c_str()));
    ASSERT_EQ(0, std::system(("pdftoppm -png -r 72 -singlefile '" + dir.file("map.pdf") + "' '" +
                              dir.file("pdf") + "'")
                                 .c_str()));
    const Surface fromSvg = readPng(dir.file("svg.png"));
    const Surface fromPdf = readPng(dir.file("pdf.png"));
    EXPECT_LE(largestDifference(png, fromSvg.get()), kSvgTolerance);
    EXPECT_GE(largestDifference(png, fromSvg.get()), 0) << "same size";
    // The raster covers pixels 70 to 89 across and 10 to 29 down; its
    // see-through half ends at 80.
    const Skip nearRaster = [](unsigned int x, unsigned int y) {
        const auto near = [](unsigned int v, unsigned int edge) {
            return v + 1 >= edge && v <= edge;
        };
        const bool across = x + 1 >= 70 && x <= 90, down = y + 1 >= 10 && y <= 30;
        return (down && (near(x, 70) || near(x, 80) || near(x, 90))) ||
               (across && (near(y, 10) || near(y, 30)));
    };
    EXPECT_LE(largestDifference(png, fromPdf.get(), nearRaster), kPdfTolerance);
    EXPECT_GE(largestDifference(png, fromPdf.get(), nearRaster), 0) << "same size";

    // And the PNG document is the picture itself.
    std::string encoded;
    ASSERT_EQ(0, renderer.render(r, TERVAMapRenderer::PNG, encoded));
    writeFile(dir.file("map.png"), encoded);
    EXPECT_EQ(0, largestDifference(png, readPng(dir.file("map.png")).get()));
}

}  // namespace
