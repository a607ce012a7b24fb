/*
 * Gives read access to a picture held in a cairo image surface. Size, stride and pixel data come
 * straight from the surface, and an image without one reports zeros and a null pointer. getPixel
 * builds on those accessors, and encodePng streams the surface through cairo into a string.
 */
#include "TERVARenderedImage.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "RenderInternal.h"
#include "TERVAMapRenderer.h"

namespace TERVAPP_3_12_0 {

// These are defaulted here rather than in the header because the unique_ptr can destroy Pixels
// only where that type is complete.
TERVARenderedImage::TERVARenderedImage() = default;
TERVARenderedImage::~TERVARenderedImage() = default;
TERVARenderedImage::TERVARenderedImage(TERVARenderedImage&& other) noexcept = default;
TERVARenderedImage& TERVARenderedImage::operator=(TERVARenderedImage&& other) noexcept = default;

unsigned int TERVARenderedImage::getWidth() const {
    return pixels_
               ? static_cast<unsigned int>(cairo_image_surface_get_width(pixels_->surface.get()))
               : 0;
}

unsigned int TERVARenderedImage::getHeight() const {
    return pixels_
               ? static_cast<unsigned int>(cairo_image_surface_get_height(pixels_->surface.get()))
               : 0;
}

const unsigned char* TERVARenderedImage::getData() const {
    if (!pixels_) return nullptr;
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(pixels_->surface.get());
    return cairo_image_surface_get_data(pixels_->surface.get());
}

unsigned int TERVARenderedImage::getStride() const {
    return pixels_
               ? static_cast<unsigned int>(cairo_image_surface_get_stride(pixels_->surface.get()))
               : 0;
}

bool TERVARenderedImage::getPixel(unsigned int x, unsigned int y, unsigned char& red,
                                  unsigned char& green, unsigned char& blue,
                                  unsigned char& alpha) const {
    // An empty image is 0 x 0, so this test also keeps the null data pointer from being used
    // below.
    if (x >= getWidth() || y >= getHeight()) return false;
    std::uint32_t word;
    // Rows are found by the stride, which may be larger than 4 * width. The cast makes the product
    // size_t, so it does not wrap at 32 bits on 64-bit platforms.
    std::memcpy(&word, getData() + static_cast<std::size_t>(y) * getStride() + 4u * x, 4);
    alpha = static_cast<unsigned char>(word >> 24);
    const auto unpremultiply = [&](unsigned int shift) {
        const unsigned int c = (word >> shift) & 0xffu;
        // Adding half of alpha rounds to nearest: a stored 64 with alpha 128 gives (16320 + 64) /
        // 128 = 128. Alpha 0 holds no colour and would divide by zero, so it gives 0.
        return static_cast<unsigned char>(alpha == 0 ? 0 : (c * 255u + alpha / 2u) / alpha);
    };
    red = unpremultiply(16);
    green = unpremultiply(8);
    blue = unpremultiply(0);
    return true;
}

long TERVARenderedImage::encodePng(std::string& bytes) const {
    bytes.clear();
    if (isEmpty()) return TERVAMapRenderer::CAIRO_FAILURE;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(pixels_->surface.get(), render::appendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        // Cairo may have delivered part of the file before failing, so the partial bytes are
        // dropped.
        bytes.clear();
        return TERVAMapRenderer::CAIRO_FAILURE;
    }
    return 0;
}

}  // namespace TERVAPP_3_12_0
