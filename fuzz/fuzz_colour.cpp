// The colour token of image records: parseColourToken on the text, and the
// same text as a colour tag of a record given to createImages with a test
// opener and the kit's memory map. The first byte chooses the tag ("transparent
// colour", "colour" or "color"); the rest is the token.
//
// Properties:
//  - the status is 0 or one of the colour codes, and the colour is changed
//    only when the token is accepted;
//  - an accepted token begins with "(" and ends with ")", gives an alpha
//    from 0 to 1, and the colour written back as "(r,g,b,alpha)" reads as
//    the same colour;
//  - createImages fails with exactly the token's status, or makes one image
//    whose see-through mask holds the pixel r * 65536 + g * 256 + b.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "TERVAColour.h"
#include "TERVAImage.h"
#include "TERVAMemoryMap.h"
#include "TERVASeeThroughMask.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "agent/TERVAImageLayers.h"

using namespace TERVAPP_3_12_0;
using terva_fuzz::fail;

namespace {

void opener(const char* path, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
            const TERVACoordSystem*) {
    header = new TERVAImageGeoHeader(4, 4, 0.0, 4.0, 1.0, -1.0);
    image = new TERVAFileImage(path, 3);
}

const char kFormat[] = "fuzz-colour";

bool isColourCode(long status) { return status >= 108923 && status <= 108931; }

struct Colour {
    unsigned char r, g, b;
    double alpha;
};

Colour colourOf(const TERVARGBColour& colour) {
    Colour c{};
    colour.getRGBc(c.r, c.g, c.b);
    c.alpha = colour.getAlpha();
    return c;
}

bool same(const Colour& a, const Colour& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha;
}

long parse(const std::string& token, TERVARGBColour& colour) {
    return imagelayers::parseColourToken(TERVAUString(token.c_str()), colour);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const bool registered = [] {
        TERVASpatialAgentFileInterface::registerImageCallbacks(kFormat, &opener);
        return true;
    }();
    (void)registered;

    // The token as a record holds it: up to a NUL, without line ends (a
    // tag's value never holds one).
    std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
    token = token.substr(0, token.find_first_of(std::string("\0\n", 2)));

    TERVARGBColour colour;
    colour.setRGB(1, 2, 3);
    colour.setAlpha(0.5);
    const Colour before = colourOf(colour);
    const long status = parse(token, colour);
    const Colour after = colourOf(colour);
    if (status != 0) {
        if (!isColourCode(status)) fail("unexpected colour status");
        // A string stream over any text starts in a good state, so the
        // "reader cannot be set up" code is taken to be unreachable.
        if (status == 108924) fail("108924 reached");
        if (!same(before, after)) fail("refused token changed the colour");
    } else {
        if (token.empty() || token.front() != '(' || token.back() != ')')
            fail("accepted token without brackets");
        if (!(after.alpha >= 0.0 && after.alpha <= 1.0)) fail("alpha outside 0..1");
        char text[96];
        std::snprintf(text, sizeof text, "(%u,%u,%u,%.17g)", after.r, after.g, after.b,
                      after.alpha);
        TERVARGBColour again;
        if (parse(text, again) != 0 || !same(colourOf(again), after))
            fail("written colour reads back otherwise");
    }

    // The same text as the colour tag of an image record. A tag value is
    // trimmed and non-empty; other texts cannot be stored in a record.
    static const char* const kTags[] = {"transparent colour", "colour", "color"};
    TERVASpatialAgentFileRecord record;
    if (record.appendTag("layername", "images") != 0) fail("layer name");
    if (record.appendTag(kTags[data[0] % 3], token.c_str()) != 0) return 0;
    const char* stored = record.getTag(kTags[data[0] % 3]);
    TERVARGBColour expected;
    const long storedStatus = parse(stored, expected);
    record.setDirAbsolute("/images");
    char name[] = "tile.tif";
    TERVAArray<char*> files;
    files.append(name);
    record.setFileList(files);

    TERVASpoTType<TERVAMemoryMap> map(new TERVAMemoryMap(TERVASession(), "fuzz"));
    TERVASpOCol images;
    const long created =
        TERVASpatialAgentFileInterface::createImages(kFormat, *map, record, 1, images);
    if (created != storedStatus) fail("createImages status is not the token's");
    if (created != 0) {
        if (images.getCount() != 0) fail("image made for a refused colour");
        return 0;
    }
    if (images.getCount() != 1) fail("one file, one image");
    const auto* image = dynamic_cast<const TERVAImage*>(images[0].ptr());
    if (image == nullptr) fail("not an image");
    const auto* mask = dynamic_cast<const TERVAPixelValueSTM*>(image->getStm());
    if (mask == nullptr || mask->getPixels().getCount() != 1) fail("no mask of one pixel");
    const Colour c = colourOf(expected);
    if (mask->getPixels()[0] != c.r * 65536L + c.g * 256L + c.b) fail("mask pixel");
    return 0;
}
