#pragma once

#include <memory>
#include <string>

#include "TERVARenderExport.h"

namespace TERVAPP_3_12_0 {

// A picture drawn by TERVAMapRenderer: width x height pixels with an alpha
// channel, kept in memory.
//
// A new or moved-from image is empty (0 x 0). Not copyable; movable. Reads
// from several threads are safe while nobody changes the image.
class TERVARENDER_EXPORT TERVARenderedImage {
public:
    TERVARenderedImage();
    ~TERVARenderedImage();
    TERVARenderedImage(TERVARenderedImage&& other) noexcept;
    TERVARenderedImage& operator=(TERVARenderedImage&& other) noexcept;
    TERVARenderedImage(const TERVARenderedImage&) = delete;
    TERVARenderedImage& operator=(const TERVARenderedImage&) = delete;

    unsigned int getWidth() const;
    unsigned int getHeight() const;
    bool isEmpty() const { return getWidth() == 0; }

    // The pixel at column `x`, row `y` (row 0 at the top), its colour not
    // premultiplied by its alpha. False, the values untouched, outside the
    // image.
    bool getPixel(unsigned int x, unsigned int y, unsigned char& red, unsigned char& green,
                  unsigned char& blue, unsigned char& alpha) const;

    // The pixels as they are kept: rows of getStride() bytes from the top,
    // each pixel a native-endian 32-bit word 0xAARRGGBB with the colour
    // premultiplied by the alpha. Null for an empty image. Valid until the
    // image is changed, moved from or destroyed.
    const unsigned char* getData() const;
    unsigned int getStride() const;

    // The image as a PNG file (8 bits per channel with alpha) in `bytes`,
    // which is replaced. Returns 0, or TERVAMapRenderer::CAIRO_FAILURE
    // (`bytes` then empty) for an empty image or when encoding fails.
    long encodePng(std::string& bytes) const;

private:
    friend class TERVAMapRenderer;
    struct Pixels;
    std::unique_ptr<Pixels> pixels_;
};

}  // namespace TERVAPP_3_12_0
