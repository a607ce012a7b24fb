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

namespace TERVAPP_3_12_0 {

namespace imagelayers {

namespace {

// Reads one colour component: 0 when read (into `value`), 1 when it cannot
// be read (or is negative), 2 when it is above 255.
int readComponent(std::istringstream& in, unsigned int& value) {
    long long number = 0;
    if (!(in >> number) || number < 0) return 1;
    if (number > 255) return 2;
    value = static_cast<unsigned int>(number);
    return 0;
}

}  // namespace

long parseColourToken(const TERVAUString& token, TERVARGBColour& colour) {
    if (!token.startsWith('(') || !token.endsWith(')')) return 108923;
    TERVAUString work(token);
    work.findAndReplace('(', ' ');
    work.findAndReplace(')', ' ');
    work.findAndReplace(',', ' ');
    std::istringstream in(work.c_str());
    if (!in.good()) return 108924;

    unsigned int rgb[3] = {0, 0, 0};
    const long unreadable[3] = {108925, 108926, 108927};
    const long tooLarge[3] = {108929, 108930, 108931};
    for (int i = 0; i < 3; ++i) {
        const int result = readComponent(in, rgb[i]);
        if (result == 1) return unreadable[i];
        if (result == 2) return tooLarge[i];
    }

    double alpha = 1.0;
    double fourth = 0.0;
    if (in >> fourth) {
        if (fourth < 0.0 || fourth > 255.0) return 108928;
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

// The text of a tag, or empty when the record lacks it.
TERVAUString tagText(const TERVASpatialAgentFileRecord& record, const char* name) {
    return TERVAUString(record.getTag(name));
}

}  // namespace

namespace {

long buildImageLayer(const char* formatName, TERVALayerMap& map,
                     const TERVASpatialAgentFileRecord& record, unsigned int number,
                     TERVASpOCol& images) {
    // 1. The opener registered last under the format name.
    const auto& openers = registry::imageOpeners();
    using ImageOpener = TERVASpatialAgentFileInterface::ImageOpener;
    const ImageOpener* found = openers.isEmpty() ? nullptr : openers.findLast(formatName);
    if (found == nullptr || *found == nullptr) return 108880;
    const ImageOpener opener = *found;

    // 2. Layer name.
    const char* layerName = record.getTag("layername");
    if (layerName == nullptr) return 108881;

    // 3. Scale limits. A "display scale" the token parser refuses stops the
    // creation before the map is touched.
    unsigned int minScale = 0, maxScale = UINT_MAX;
    if (const char* scales = record.getTag("display scale")) {
        const long status =
            TERVASpatialAgentFileRecord::parseMinMaxToken(scales, minScale, maxScale);
        if (status != 0) return status;
    }

    // 4. The layer's extent.
    std::unique_ptr<TERVAMemRTreeExtent> extent(
        new TERVAMemRTreeExtent("TERVAImage", layerName, number));
    if (extent->getStatus() != 0) return extent->getStatus();

    // 5.-7. Display attributes with the scale limits, and the extent, into the map.
    TERVAImageDisplayAttributes displayAttributes;
    if (displayAttributes.getStatus() != 0) return displayAttributes.getStatus();
    long status = map.getDispAttLookUpTable().add(layerName, displayAttributes, minScale, maxScale);
    if (status != 0) return status;
    status = map.addExtent(extent.get(), false);
    if (status != 0) return status;

    // 8. Directory; "N/A" means the file names stand alone.
    const char* directory = record.getTag("directory");
    if (directory == nullptr) return 108882;
    const bool hasDirectory = std::strcmp(directory, "N/A") != 0;

    // 9.-10. The see-through colour: the first non-empty of three tags.
    std::unique_ptr<TERVAEdgePixelValueSTM> mask;
    TERVAUString colourText = tagText(record, "transparent colour");
    if (colourText.isEmpty()) colourText = tagText(record, "colour");
    if (colourText.isEmpty()) colourText = tagText(record, "color");
    if (!colourText.isEmpty()) {
        TERVARGBColour colour;
        status = imagelayers::parseColourToken(colourText, colour);
        if (status != 0) return status;
        mask.reset(new TERVAEdgePixelValueSTM);
        if (mask->getStatus() != 0) return mask->getStatus();
        unsigned char r = 0, g = 0, b = 0;
        colour.getRGBc(r, g, b);
        mask->addPixel(static_cast<long>(r) * 65536 + static_cast<long>(g) * 256 + b);
    }

    // 11.-12. One image per file.
    const TERVAArray<char*>& files = record.getFileList(status);
    const TERVATextualAttributes attributes(layerName, nullptr, nullptr, number);
    const TERVACoordSystem& coordSystem = map.getCoordSystem();
    std::string path;
    for (unsigned int i = 0; i < files.getCount(); ++i) {
        path.clear();
        if (hasDirectory) {
            path.append(directory);
            path.push_back('/');
        }
        path.append(files[i] != nullptr ? files[i] : "");

        TERVAImageGeoHeader* rawHeader = nullptr;
        TERVAFileImage* rawImage = nullptr;
        opener(path.c_str(), rawHeader, rawImage, &coordSystem);
        TERVAType<TERVAImageGeoHeader> header(rawHeader);
        TERVAType<TERVAFileImage> image(rawImage);
        if (header == nullptr) return 108883;
        if (header->getStatus() != 0) return header->getStatus();
        if (image == nullptr) return 108883;
        if (image->getStatus() != 0) return image->getStatus();

        status = 0;
        TERVASpoTType<TERVAImage> created =
            TERVAImage::create(map, std::move(image), std::move(header), attributes, status);
        if (status != 0) return status;
        if (created == nullptr) return 108883;
        if (mask) created->setStm(*mask);
        created->setMinDataScale(static_cast<double>(minScale));
        created->setMaxDataScale(static_cast<double>(maxScale));
        images.append(TERVASpoType(created));
    }
    return 0;
}

}  // namespace

long TERVASpatialAgentFileInterface::createImages(const char* formatName, TERVALayerMap& map,
                                                  const TERVASpatialAgentFileRecord& record,
                                                  unsigned long number, TERVASpOCol& images) {
    // The extent and the images carry the number as 32 bits.
    if (static_cast<unsigned long long>(number) > UINT_MAX) return imagelayers::NUMBER_TOO_LARGE;
    try {
        return buildImageLayer(formatName, map, record, static_cast<unsigned int>(number), images);
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

}  // namespace TERVAPP_3_12_0
