/*
 * Draws the visible part of a georeferenced raster into a Cairo context, one value for each
 * picture pixel. The image's cover is cut to the viewport and rounded to whole pixels, and that
 * rectangle is turned back into a window of the raster, which GDAL resamples to the rectangle's
 * size. The bands are then merged into colour words, no-data and mask colours get alpha 0, and the
 * result is premultiplied and painted. A return of 0 means drawn or nothing to draw; other values
 * are error codes of TERVAMapRenderer.
 */
#include <cairo.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "RenderInternal.h"
#include "TERVAImage.h"
#include "TERVAMapRenderer.h"
#include "TERVASeeThroughMask.h"

namespace TERVAPP_3_12_0 {
namespace render {

namespace {

// Drivers must be registered before the first GDALOpenEx. The once_flag lets threads that draw at
// the same time share one registration, with latecomers waiting until it is done.
void ensureGdal() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// GDALDatasetH is a void pointer, so the dataset is held as unique_ptr<void> and this deleter
// closes it on every return path.
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};

// One band read into bytes 0..255, and which pixels are the band's
// no-data value.
bool readBand(GDALRasterBandH band, int xOff, int yOff, int xSize, int ySize,
              GDALRasterIOExtraArg& extra, int width, int height, std::vector<unsigned char>& out,
              std::vector<unsigned char>& noData) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<double> values(count);
    if (GDALRasterIOEx(band, GF_Read, xOff, yOff, xSize, ySize, values.data(), width, height,
                       GDT_Float64, 0, 0, &extra) != CE_None)
        return false;
    int hasNoData = 0;
    const double noDataValue = GDALGetRasterNoDataValue(band, &hasNoData);
    double low = 0, high = 255;
    // Byte bands keep their values. Other types are stretched from the minimum and maximum of the
    // band as a whole, not of the window, so neighbouring tiles of one image get the same
    // contrast. TRUE lets GDAL estimate that range.
    if (GDALGetRasterDataType(band) != GDT_Byte) {
        double minMax[2] = {0, 0};
        if (GDALComputeRasterMinMax(band, TRUE, minMax) != CE_None) return false;
        low = minMax[0];
        high = minMax[1];
    }
    // A band of one constant value would otherwise divide by zero; with a span of 1 it comes out
    // as 0.
    const double span = high > low ? high - low : 1.0;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        // Tested on the raw value, before scaling. NaN never equals itself, so a NaN no-data value
        // needs its own test. Flags are only set here, so they add up over the bands: one band's
        // no-data is enough to mark the pixel.
        if (hasNoData && (v == noDataValue || (std::isnan(v) && std::isnan(noDataValue))))
            noData[i] = 1;
        const double scaled = std::isfinite(v) ? (v - low) / span * 255.0 : 0.0;
        // Adding 0.5 rounds to nearest. With low 100 and high 300, the value 200 gives 127.5 + 0.5
        // = 128. The clamp also catches values outside an estimated range.
        out[i] = static_cast<unsigned char>(std::clamp(scaled + 0.5, 0.0, 255.0));
    }
    return true;
}

// Clears `seeThrough` except where it reaches the edge of the picture
// through see-through pixels (4-connected).
void keepEdgeConnected(std::vector<unsigned char>& seeThrough, int width, int height) {
    // A flood fill from the border with an explicit stack, since recursion could go as deep as
    // there are pixels. Pixels are marked when pushed, so none is pushed twice. A see-through
    // patch enclosed by other pixels is never reached and stays 0.
    std::vector<unsigned char> kept(seeThrough.size(), 0);
    std::vector<int> stack;
    const auto seed = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        if (seeThrough[i] && !kept[i]) {
            kept[i] = 1;
            stack.push_back(static_cast<int>(i));
        }
    };
    for (int x = 0; x < width; ++x) {
        seed(x, 0);
        seed(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        seed(0, y);
        seed(width - 1, y);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % width, y = i / width;
        if (x > 0) seed(x - 1, y);
        if (x + 1 < width) seed(x + 1, y);
        if (y > 0) seed(x, y - 1);
        if (y + 1 < height) seed(x, y + 1);
    }
    seeThrough.swap(kept);
}

}  // namespace

long drawImage(cairo_t* context, const TERVAImage& image, const Viewport& viewport,
               double opacity) {
    if (opacity <= 0.0) return 0;
    const TERVAImageGeoHeader& header = image.getGeoHeader();
    long status = 0;
    // A failed intersection ends like an empty one, with nothing drawn and 0 returned.
    const TERVACover visible = header.getCover().intersect(viewport.cover, status);
    if (status != 0 || visible.isNull()) return 0;

    // The whole picture pixels whose centres the image covers.
    const auto whole = [](double v, unsigned int limit) {
        // Rounding picks pixels by their centres: a cover from 10.4 to 12.6 gives 10 and 13, that
        // is pixels 10, 11 and 12 with centres 10.5, 11.5 and 12.5.
        return static_cast<int>(std::clamp(std::floor(v + 0.5), 0.0, static_cast<double>(limit)));
    };
    const int x0 = whole(viewport.pixelX(visible.getMinX()), viewport.width);
    const int x1 = whole(viewport.pixelX(visible.getMaxX()), viewport.width);
    // Pixel rows count downwards while map y grows upwards, so the top row comes from the largest
    // y.
    const int y0 = whole(viewport.pixelY(visible.getMaxY()), viewport.height);
    const int y1 = whole(viewport.pixelY(visible.getMinY()), viewport.height);
    const int width = x1 - x0, height = y1 - y0;
    if (width <= 0 || height <= 0) return 0;

    // The image's window under those pixels, in its own pixel units.
    double c0 = (viewport.mapX(x0) - header.getOriginX()) / header.getPixelSizeX();
    double c1 = (viewport.mapX(x1) - header.getOriginX()) / header.getPixelSizeX();
    double r0 = (viewport.mapY(y0) - header.getOriginY()) / header.getPixelSizeY();
    double r1 = (viewport.mapY(y1) - header.getOriginY()) / header.getPixelSizeY();
    // The window handed to GDAL must run upwards in both directions. Where the image's axis runs
    // against the picture's, the ends are swapped here and the pixels mirrored back when they are
    // copied to the surface.
    const bool flipX = c0 > c1, flipY = r0 > r1;
    if (flipX) std::swap(c0, c1);
    if (flipY) std::swap(r0, r1);
    // Rounding to whole pixels can push the window past the image. If 100 columns span 10.4 to
    // 12.6, pixel edge 10 falls at column -18.2 and becomes 0.
    c0 = std::clamp(c0, 0.0, static_cast<double>(header.getWidth()));
    c1 = std::clamp(c1, 0.0, static_cast<double>(header.getWidth()));
    r0 = std::clamp(r0, 0.0, static_cast<double>(header.getHeight()));
    r1 = std::clamp(r1, 0.0, static_cast<double>(header.getHeight()));
    // Written as a negation so that NaN, too, ends the drawing.
    if (!(c1 > c0 && r1 > r0)) return 0;

    ensureGdal();
    // GDAL would otherwise print its errors; here the return code reports them. The pop has to
    // come before any return, or the quiet handler would stay installed.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const std::unique_ptr<void, DatasetCloser> dataset(GDALOpenEx(image.getFileImage().getPath(),
                                                                  GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                                  nullptr, nullptr, nullptr));
    CPLPopErrorHandler();
    if (!dataset) return TERVAMapRenderer::IMAGE_UNREADABLE;
    const int bandCount = GDALGetRasterCount(dataset.get());
    if (bandCount == 0) return TERVAMapRenderer::IMAGE_UNREADABLE;

    const TERVASeeThroughMask* mask = image.getStm();
    // Null without a mask and also for a mask of another type, and neither changes the pixels
    // below.
    const auto* pixelMask = dynamic_cast<const TERVAPixelValueSTM*>(mask);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // Bilinear reading blends neighbouring colours into ones the image doesn't contain, which a
    // test on pixel values could miss or wrongly match, so such masks get nearest neighbour.
    extra.eResampleAlg = pixelMask != nullptr ? GRIORA_NearestNeighbour : GRIORA_Bilinear;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = c0;
    extra.dfYOff = r0;
    extra.dfXSize = c1 - c0;
    extra.dfYSize = r1 - r0;
    // The integer window encloses the fractional one: columns 2.3 to 5.1 give offset 2 and size 4.
    // The exact bounds in `extra` keep a strongly enlarged image from shifting by part of a source
    // pixel.
    const int xOff = static_cast<int>(std::floor(c0)), yOff = static_cast<int>(std::floor(r0));
    const int xSize = std::max(
        1, std::min(static_cast<int>(std::ceil(c1)), static_cast<int>(header.getWidth())) - xOff);
    const int ySize = std::max(
        1, std::min(static_cast<int>(std::ceil(r1)), static_cast<int>(header.getHeight())) - yOff);

    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<unsigned char> channel[4];
    std::vector<unsigned char> noData(count, 0);
    // One or two bands are read as grey from the first; three are red, green and blue; a fourth is
    // alpha, and further ones are ignored.
    const int used = bandCount >= 3 ? std::min(bandCount, 4) : 1;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = true;
    for (int b = 0; b < used && ok; ++b)
        ok = readBand(GDALGetRasterBand(dataset.get(), b + 1), xOff, yOff, xSize, ySize, extra,
                      width, height, channel[b], noData);
    CPLPopErrorHandler();
    if (!ok) return TERVAMapRenderer::IMAGE_UNREADABLE;

    // Red, green, blue and alpha of every pixel.
    std::vector<std::uint32_t> rgba(count);
    GDALColorTableH table =
        used == 1 ? GDALGetRasterColorTable(GDALGetRasterBand(dataset.get(), 1)) : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned int r, g, b, a = 255;
        if (used == 1) {
            r = g = b = channel[0][i];
            if (table != nullptr) {
                const GDALColorEntry* entry = GDALGetColorEntry(table, channel[0][i]);
                // An index without an entry keeps the grey value and full opacity.
                if (entry != nullptr) {
                    r = static_cast<unsigned int>(std::clamp<short>(entry->c1, 0, 255));
                    g = static_cast<unsigned int>(std::clamp<short>(entry->c2, 0, 255));
                    b = static_cast<unsigned int>(std::clamp<short>(entry->c3, 0, 255));
                    a = static_cast<unsigned int>(std::clamp<short>(entry->c4, 0, 255));
                }
            }
        } else {
            r = channel[0][i];
            g = channel[1][i];
            b = channel[2][i];
            if (used == 4) a = channel[3][i];
        }
        // Comes last, so it overrides alpha from the colour table or the fourth band.
        if (noData[i]) a = 0;
        rgba[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    if (pixelMask != nullptr) {
        std::vector<unsigned char> seeThrough(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            seeThrough[i] = pixelMask->isSeeThrough(static_cast<long>(rgba[i] & 0xffffffu));
        if (dynamic_cast<const TERVAEdgePixelValueSTM*>(mask) != nullptr)
            keepEdgeConnected(seeThrough, width, height);
        // Clears the alpha byte only; the colour disappears with premultiplication.
        for (std::size_t i = 0; i < count; ++i)
            if (seeThrough[i]) rgba[i] &= 0xffffffu;
    }

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return TERVAMapRenderer::CAIRO_FAILURE;
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    // The stride is in bytes and may exceed 4 * width, so rows are addressed through it.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const int sourceY = flipY ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            const int sourceX = flipX ? width - 1 - x : x;
            const std::uint32_t p = rgba[static_cast<std::size_t>(sourceY) * width + sourceX];
            const unsigned int a = p >> 24;
            // Cairo's ARGB32 wants colours multiplied by alpha. Adding 127 rounds: 255 at alpha
            // 128 gives 32767 / 255 = 128, so no channel exceeds alpha.
            const auto pre = [a](unsigned int c) { return (c * a + 127u) / 255u; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xffu) << 16) | (pre((p >> 8) & 0xffu) << 8) |
                     pre(p & 0xffu);
        }
    }
    // Cairo must be told of pixels written behind its back before the surface is used as a source.
    cairo_surface_mark_dirty(surface.get());

    // Save and restore keep the clip and source from leaking into the caller's later drawing.
    cairo_save(context);
    cairo_set_source_surface(context, surface.get(), x0, y0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_rectangle(context, x0, y0, width, height);
    cairo_clip(context);
    cairo_paint_with_alpha(context, std::min(opacity, 1.0));
    cairo_restore(context);
    return 0;
}

}  // namespace render
}  // namespace TERVAPP_3_12_0
