#include "TERVALayer.h"

#include <cstring>

#include "TERVAMap.h"
#include "layermodel/TERVALayerModelInternal.h"

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace TERVAPP_3_12_0 {

namespace layermodel {

std::unique_ptr<char[]> layerFileName(long baseStatus, const char* name) {
    if (baseStatus != 0 || name == nullptr) return nullptr;
    const std::size_t size = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), name, size);
    return copy;
}

}  // namespace layermodel

TERVALayer::TERVALayer(TERVAMap& map, const TERVATextualAttributes& attributes,
                       const char* fileName)
    : TERVAGeographicFeature(map, attributes) {
    fileName_ = layermodel::layerFileName(getStatus(), fileName);
}

TERVALayer::TERVALayer(TERVAMap& map, const TERVATextualAttributes& attributes,
                       const TERVAObjectId& id, const char* fileName)
    : TERVAGeographicFeature(map, attributes, id) {
    fileName_ = layermodel::layerFileName(getStatus(), fileName);
}

TERVALayer::TERVALayer(const TERVALayer& other) : TERVAGeographicFeature(other) {
    fileName_ = layermodel::layerFileName(getStatus(), other.fileName_.get());
}

TERVALayer::~TERVALayer() = default;

const char* TERVALayer::getClassName() const { return "TERVALayer"; }

const char* TERVALayer::getFileName() const { return fileName_.get(); }

const long TERVALayer::getAttribInfo(TERVAArray<TERVAMetaAttribute>& attributes) const {
    const TERVADBAttributes* database = getTextualAttributes().getDBAttributes();
    if (database == nullptr) {
        attributes.resize(0);  // the count only: the storage stays
        return 0;
    }
    long status = 0;
    // Copy assignment, not a move: the caller's storage is reused and never
    // shrinks, whatever the database attributes handed back.
    const TERVAArray<TERVAMetaAttribute> described = database->getAttribInfo(status);
    attributes = described;
    return status;
}

}  // namespace TERVAPP_3_12_0
