#pragma once

// The concrete map, layer and layer feature of the GDAL plug-in.
//
// GdalMap: the layer library's memory map (TERVAMemoryMap: dictionary,
// extent manager, display-attribute look-up table, cover). Ids follow
// GdalIds.h; an object is fetched by id from the dictionary, except the
// members of a layer that stays in its source (GdalSourceLayer), which that
// layer reads.
//
// A vector layer read into memory is the library's TERVAMemoryLayer: one
// row of its table per OGR feature (the OGR fields, in the order of the
// layer's FieldSchema), an R-tree of its members' covers, queries refined
// by the members' real geometry.
//
// GdalFeature: one member of such a layer (a TERVAMemoryFeature), with its
// geometry and two attribute sources (its row of OGR fields, and its OGR
// feature id as "FID"). Its geometry is valid (the factory keeps GEOS's
// repair of an invalid one).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "TERVAAttributeSource.h"
#include "TERVADataItem.h"
#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVAFieldValue.h"
#include "TERVAGeometry.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerMap.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryFeature.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASpoTType.h"

class OGRFeature;

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVAArray;
using TERVAPP_3_12_0::TERVAAttributeSource;
using TERVAPP_3_12_0::TERVACoordSystem;
using TERVAPP_3_12_0::TERVACover;
using TERVAPP_3_12_0::TERVADataItem;
using TERVAPP_3_12_0::TERVADispAttLookUpTable;
using TERVAPP_3_12_0::TERVADList;
using TERVAPP_3_12_0::TERVAExtentManager;
using TERVAPP_3_12_0::TERVAGeometry;
using TERVAPP_3_12_0::TERVALayer;
using TERVAPP_3_12_0::TERVALayerFeature;
using TERVAPP_3_12_0::TERVALayerMap;
using TERVAPP_3_12_0::TERVAMemoryFeature;
using TERVAPP_3_12_0::TERVAMemoryLayer;
using TERVAPP_3_12_0::TERVAMemoryMap;
using TERVAPP_3_12_0::TERVAMemRTreeExtent;
using TERVAPP_3_12_0::TERVAObjectId;
using TERVAPP_3_12_0::TERVAOIdCol;
using TERVAPP_3_12_0::TERVASelectionInfo;
using TERVAPP_3_12_0::TERVASession;
using TERVAPP_3_12_0::TERVASpatialExtent;
using TERVAPP_3_12_0::TERVASpatialObject;
using TERVAPP_3_12_0::TERVASpoTType;
using TERVAPP_3_12_0::TERVASpoType;
using TERVAPP_3_12_0::TERVATextualAttributes;
using TERVAPP_3_12_0::TERVAType;
using TERVAPP_3_12_0::TERVAUString;

class GdalSourceLayer;

class GdalMap final : public TERVAMemoryMap {
public:
    GdalMap(const TERVASession& session, const char* name);

    // The object with that id: a member of a source layer as the layer
    // reads it (GdalSourceLayer::fetchMember, its status), else the object
    // of the dictionary; an empty handle with status 0 when there is none.
    // May be called from several threads at once while nobody changes the
    // map.
    TERVASpoType getObject(const TERVAObjectId& id, long& status) override;

    // For the factory: puts a source layer into the dictionary and makes it
    // the one that answers for its members' ids.
    long addSourceLayer(GdalSourceLayer& layer);

protected:
    ~GdalMap() override;

private:
    // By layer number; the dictionary holds them.
    std::unordered_map<unsigned long long, GdalSourceLayer*> sourceLayers_;
};

// One attribute value of an OGR feature.
using FieldValue = TERVAPP_3_12_0::TERVAFieldValue;

// The OGR field values of `feature` into `row`: field f of the feature
// into row[schemaOf[f]], a number when numeric[f], else GDAL's text form;
// null and unset fields stay as they are.
void readFieldValues(const OGRFeature& feature, const std::vector<unsigned int>& schemaOf,
                     const std::vector<bool>& numeric, FieldValue* row);

// "FID": an OGR feature id as an attribute source.
class FidSource final : public TERVAAttributeSource {
public:
    explicit FidSource(long long fid) : fid_(fid) {}
    bool hasAttribute(const TERVAUString& name) const override;
    TERVAType<TERVADataItem> getAttribute(const TERVAUString& name, long& status) const override;

private:
    long long fid_;
};

// The fields of a layer: names (narrow UTF-8 as GDAL gives them), GDAL's
// type names and widths, with a look-up by name.
class FieldSchema {
public:
    // The index of the field `name`, adding it (with the type and width
    // given) when there is none of that name yet.
    unsigned int addField(const std::string& name, const char* typeName, int width, bool numeric);
    // The index of `name`, or -1.
    int find(const char* name) const;

    unsigned int getCount() const { return static_cast<unsigned int>(names_.size()); }
    const std::string& getName(unsigned int i) const { return names_[i]; }
    const std::string& getTypeName(unsigned int i) const { return typeNames_[i]; }
    int getWidth(unsigned int i) const { return widths_[i]; }
    bool isNumeric(unsigned int i) const { return numeric_[i]; }

private:
    std::vector<std::string> names_;
    std::vector<std::string> typeNames_;
    std::vector<int> widths_;
    std::vector<bool> numeric_;
    std::unordered_map<std::string, unsigned int> index_;
};

class GdalFeature final : public TERVAMemoryFeature {
public:
    // A member of `layer` in `map` with its id, its geometry (which must be
    // valid; the feature's cover is its cover), its row of attribute values
    // and its OGR feature id.
    GdalFeature(GdalMap& map, const TERVAObjectId& id, TERVASpoTType<TERVAMemoryLayer> layer,
                TERVAType<TERVAGeometry> geometry, unsigned int row, long long fid);

    // The OGR fields (the row's), then "FID".
    TERVAArray<const TERVAAttributeSource*> getAttributeSources() const override;

    const char* getClassName() const override { return "GdalFeature"; }

protected:
    ~GdalFeature() override;

private:
    FidSource fid_;
};

}  // namespace terva_gdal
