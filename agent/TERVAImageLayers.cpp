/*
 * Turns a file record that describes an image layer into images appended to a collection, using
 * the opener function registered for the format. createImages checks the layer number and hands
 * over to buildImageLayer, which finds the opener, reads the scale limits, enters the layer in the
 * map, prepares an optional see-through mask and then opens the files one by one. Nothing is
 * rolled back when a later step fails: the map keeps what was added and the collection keeps the
 * images already appended.
 */
#include "agent/TERVAImageLayers.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "TERVADispAttLookUpTable.h"
#include "TERVADisplayAttributes.h"
#include "TERVAHostStatus.h"
#include "TERVAImage.h"
#include "TERVALayerMap.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVASeeThroughMask.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVATextualAttributes.h"
#include "agent/TERVARegistry.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

namespace imagelayers {

namespace {

// Reads one colour component: 0 when read (into `value`), 1 when it cannot
// be read (or is negative), 2 when it is above 255.
int readComponent(std::istringstream& in, unsigned int& value) {
    // A signed 64-bit read lets "-1" show up as negative instead of wrapping to a large unsigned
    // value. A number too long even for this type fails the extraction and so counts as
    // unreadable, not as too large.
    long long number = 0;
    if (!(in >> number) || number < 0) return 1;
    if (number > 255) return 2;
    value = static_cast<unsigned int>(number);
    return 0;
}

}  // namespace

long parseColourToken(const TERVAUString& token, TERVARGBColour& colour) {
    // The parentheses must be the very first and last characters, so a token with blanks around it
    // is rejected.
    if (!token.startsWith('(') || !token.endsWith(')'))
        return TERVAStatus::COLOUR_NOT_PARENTHESISED;
    TERVAUString work(token);
    // Blanks in place of the punctuation let the stream split the numbers: "(255,128,0,0.5)" is
    // then read as 255, 128, 0 and 0.5.
    work.findAndReplace('(', ' ');
    work.findAndReplace(')', ' ');
    work.findAndReplace(',', ' ');
    std::istringstream in(work.c_str());
    if (!in.good()) return TERVAStatus::COLOUR_UNREADABLE;

    unsigned int rgb[3] = {0, 0, 0};
    const long unreadable[3] = {TERVAStatus::COLOUR_RED_UNREADABLE,
                                TERVAStatus::COLOUR_GREEN_UNREADABLE,
                                TERVAStatus::COLOUR_BLUE_UNREADABLE};
    const long tooLarge[3] = {TERVAStatus::COLOUR_RED_TOO_LARGE,
                              TERVAStatus::COLOUR_GREEN_TOO_LARGE,
                              TERVAStatus::COLOUR_BLUE_TOO_LARGE};
    // Components are read in the order red, green, blue, and the first bad one decides the status:
    // "(300,-1,0)" reports red as too large. The values wait in rgb, so a failure here leaves the
    // caller's colour alone.
    for (int i = 0; i < 3; ++i) {
        const int result = readComponent(in, rgb[i]);
        if (result == 1) return unreadable[i];
        if (result == 2) return tooLarge[i];
    }

    double alpha = 1.0;
    double fourth = 0.0;
    if (in >> fourth) {
        if (fourth < 0.0 || fourth > 255.0) return TERVAStatus::COLOUR_ALPHA_OUT_OF_RANGE;
        // Exactly 1 counts as a fraction and means fully opaque; only larger values are scaled, so
        // 128 becomes about 0.502 and 255 becomes 1.0.
        alpha = fourth > 1.0 ? fourth * 0.00392156862745098 : fourth;
    }
    colour.setRGB(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                  static_cast<unsigned char>(rgb[2]));
    colour.setAlpha(alpha);
    return 0;
}

}  // namespace imagelayers

void TERVASpatialAgentFileInterface::registerImageCallbacks(const char* formatName,
                                                            ImageOpener opener) {
    // A null name or opener is dropped silently, so findOpener never has to deal with a null
    // opener stored from here.
    if (formatName == nullptr || opener == nullptr) return;
    registry::imageOpeners().add(formatName, opener);
}

void TERVASpatialAgent::registerImageCallbacks(const char* formatName,
                                               void (*opener)(const char*, TERVAImageGeoHeader*&,
                                                              TERVAFileImage*&,
                                                              const TERVACoordSystem*)) {
    TERVASpatialAgentFileInterface::registerImageCallbacks(formatName, opener);
}

namespace {

using ImageOpener = TERVASpatialAgentFileInterface::ImageOpener;

// The text of a tag, or empty when the record lacks it.
TERVAUString tagText(const TERVASpatialAgentFileRecord& record, const char* name) {
    return TERVAUString(record.getTag(name));
}

// Step 1: the opener registered last under `formatName`, or null.
ImageOpener findOpener(const char* formatName) {
    const auto& openers = registry::imageOpeners();
    // The last match wins, so registering a format name again replaces the opener in use, unlike
    // the database callbacks, where the first entry stays in use.
    const ImageOpener* found = openers.isEmpty() ? nullptr : openers.findLast(formatName);
    return found != nullptr ? *found : nullptr;
}

// Step 3: the scale limits of the record's "display scale"; without it 0
// and no upper limit.
long readScaleLimits(const TERVASpatialAgentFileRecord& record, unsigned int& minScale,
                     unsigned int& maxScale) {
    minScale = 0;
    maxScale = UINT_MAX;
    const char* scales = record.getTag("display scale");
    if (scales == nullptr) return 0;
    return TERVASpatialAgentFileRecord::parseMinMaxToken(scales, minScale, maxScale);
}

// Step 4: the layer's display-attributes entry and its extent, into the map.
long addLayerToMap(TERVALayerMap& map, const char* layerName, unsigned int number,
                   unsigned int minScale, unsigned int maxScale) {
    // The unique_ptr is never released, so the extent is freed on every return and the pointer
    // passed to addExtent is valid only until this function ends.
    std::unique_ptr<TERVAMemRTreeExtent> extent(
        new TERVAMemRTreeExtent("TERVAImage", layerName, number));
    if (extent->getStatus() != 0) return extent->getStatus();
    TERVAImageDisplayAttributes displayAttributes;
    if (displayAttributes.getStatus() != 0) return displayAttributes.getStatus();
    // The look-up table entry goes in before the extent and is not taken back here if addExtent
    // then fails.
    const long status =
        map.getDispAttLookUpTable().add(layerName, displayAttributes, minScale, maxScale);
    if (status != 0) return status;
    return map.addExtent(extent.get(), false);
}

// Step 6: the mask of the see-through colour, the first non-empty of three
// tags; `mask` stays null when the record names none.
long makeSeeThroughMask(const TERVASpatialAgentFileRecord& record,
                        std::unique_ptr<TERVAEdgePixelValueSTM>& mask) {
    TERVAUString colourText = tagText(record, "transparent colour");
    if (colourText.isEmpty()) colourText = tagText(record, "colour");
    if (colourText.isEmpty()) colourText = tagText(record, "color");
    if (colourText.isEmpty()) return 0;
    TERVARGBColour colour;
    const long status = imagelayers::parseColourToken(colourText, colour);
    if (status != 0) return status;
    // Created only once the colour has parsed, so a bad colour text returns with the mask still
    // null.
    mask.reset(new TERVAEdgePixelValueSTM);
    if (mask->getStatus() != 0) return mask->getStatus();
    unsigned char r = 0, g = 0, b = 0;
    colour.getRGBc(r, g, b);
    // Packs the colour as 0xRRGGBB: (255,128,0) gives 16711680 + 32768 + 0 = 16744448. An alpha in
    // the token is checked by the parser but plays no part in the mask.
    mask->addPixel(static_cast<long>(r) * 65536 + static_cast<long>(g) * 256 + b);
    return 0;
}

// What every image of one layer shares.
struct ImageLayer {
    ImageOpener opener = nullptr;
    // The attributes and the mask are borrowed from locals of buildImageLayer, which must outlive
    // the loop over the files.
    const TERVATextualAttributes* attributes = nullptr;
    const TERVAEdgePixelValueSTM* mask = nullptr;
    unsigned int minScale = 0;
    unsigned int maxScale = UINT_MAX;
};

// Step 7, for one file: the image at `path`, appended to `images`.
long addImage(TERVALayerMap& map, const ImageLayer& layer, const std::string& path,
              TERVASpOCol& images) {
    // Both start as null so that an opener which sets neither is recognised below.
    TERVAImageGeoHeader* rawHeader = nullptr;
    TERVAFileImage* rawImage = nullptr;
    layer.opener(path.c_str(), rawHeader, rawImage, &map.getCoordSystem());
    // Wrapped before the first check, so that whatever the opener delivered has an owner on the
    // early returns.
    TERVAType<TERVAImageGeoHeader> header(rawHeader);
    TERVAType<TERVAFileImage> image(rawImage);
    // The header is judged before the image: an opener can report its own failure through the
    // header's status and leave the image null, and that status is returned instead of the general
    // one.
    if (header == nullptr) return TERVAStatus::IMAGE_OPENER_GAVE_NOTHING;
    if (header->getStatus() != 0) return header->getStatus();
    if (image == nullptr) return TERVAStatus::IMAGE_OPENER_GAVE_NOTHING;
    if (image->getStatus() != 0) return image->getStatus();

    long status = 0;
    TERVASpoTType<TERVAImage> created =
        TERVAImage::create(map, std::move(image), std::move(header), *layer.attributes, status);
    if (status != 0) return status;
    if (created == nullptr) return TERVAStatus::IMAGE_OPENER_GAVE_NOTHING;
    if (layer.mask != nullptr) created->setStm(*layer.mask);
    // A double holds every 32-bit value exactly, so the default upper limit of UINT_MAX arrives
    // unchanged.
    created->setMinDataScale(static_cast<double>(layer.minScale));
    created->setMaxDataScale(static_cast<double>(layer.maxScale));
    // Appended last, so the collection receives only images whose mask and scale limits are
    // already set.
    images.append(TERVASpoType(created));
    return 0;
}

// The steps of createImages, numbered as its contract lists them.
long buildImageLayer(const char* formatName, TERVALayerMap& map,
                     const TERVASpatialAgentFileRecord& record, unsigned int number,
                     TERVASpOCol& images) {
    ImageLayer layer;
    layer.opener = findOpener(formatName);  // 1.
    // Steps 1 to 3 come before the first change to the map, so a missing opener, a missing layer
    // name or a bad scale text leaves it untouched.
    if (layer.opener == nullptr) return TERVAStatus::NO_IMAGE_OPENER;

    const char* layerName = record.getTag("layername");  // 2.
    if (layerName == nullptr) return TERVAStatus::IMAGE_LAYER_WITHOUT_NAME;

    long status = readScaleLimits(record, layer.minScale, layer.maxScale);  // 3.
    if (status != 0) return status;

    status = addLayerToMap(map, layerName, number, layer.minScale, layer.maxScale);  // 4.
    if (status != 0) return status;

    // 5. "N/A" means the file names stand alone.
    const char* directory = record.getTag("directory");
    // A missing tag is an error, whereas "N/A" is the explicit way to say that there is no
    // directory.
    if (directory == nullptr) return TERVAStatus::IMAGE_LAYER_WITHOUT_DIRECTORY;
    const bool hasDirectory = std::strcmp(directory, "N/A") != 0;

    // Owns the mask for the whole layer; the images are given it through the plain pointer in
    // layer.
    std::unique_ptr<TERVAEdgePixelValueSTM> mask;  // 6.
    status = makeSeeThroughMask(record, mask);
    if (status != 0) return status;
    layer.mask = mask.get();

    // 7.
    const TERVATextualAttributes attributes(layerName, nullptr, nullptr, number);
    layer.attributes = &attributes;
    const TERVAArray<char*>& files = record.getFileList(status);
    std::string path;
    for (unsigned int i = 0; i < files.getCount(); ++i) {
        path.clear();
        // With directory "tiles" and file "a.tif" the path is "tiles/a.tif"; with "N/A" it is just
        // "a.tif". The slash is added even if the directory already ends in one.
        if (hasDirectory) path.append(directory).push_back('/');
        path.append(files[i] != nullptr ? files[i] : "");
        status = addImage(map, layer, path, images);
        // The first file that fails ends the loop, so later files are not tried.
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

// The range check comes first because the cast would otherwise wrap: where unsigned long has 64
// bits, 4294967296 would become layer number 0.
long TERVASpatialAgentFileInterface::createImages(const char* formatName, TERVALayerMap& map,
                                                  const TERVASpatialAgentFileRecord& record,
                                                  unsigned long number, TERVASpOCol& images) {
    // The extent and the images carry the number as 32 bits.
    if (static_cast<unsigned long long>(number) > UINT_MAX) return TERVAStatus::NUMBER_TOO_LARGE;
    // Running out of memory in any step becomes a status for the caller; other exceptions pass
    // through.
    try {
        return buildImageLayer(formatName, map, record, static_cast<unsigned int>(number), images);
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

}  // namespace TERVAPP_3_12_0
