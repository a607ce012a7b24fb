#pragma once

// The concrete map, layer and layer feature of the GDAL plug-in.
//
// GdalMap: a layer map with its own dictionary (the framework's), extent
// manager and display-attribute look-up table. Ids follow GdalIds.h; an
// object is fetched by id from the dictionary, except the members of a
// layer that stays in its source (GdalSourceLayer), which that layer reads.
//
// GdalLayer: a vector layer. It keeps the attribute values of its OGR
// features (one row per OGR feature, one value per field of the layer) and
// an R-tree of its members' covers. Members are fetched from the map by id
// when the layer is queried, so the layer holds no reference to them: the
// map's dictionary owns the members, and each member holds a handle to its
// layer, which therefore outlives every member.
//
// GdalFeature: one member, with its geometry and two attribute sources (its
// row of OGR fields, and its OGR feature id as "FID"). Its geometry is valid
// (the factory keeps GEOS's repair of an invalid one).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "TERVAAttributeSource.h"
#include "TERVADataItem.h"
#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVAGeometry.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerMap.h"
#include "TERVAMemRTreeExtent.h"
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

class GdalMap final : public TERVALayerMap {
public:
    GdalMap(const TERVASession& session, const char* name);

    // The object with that id: a member of a source layer as the layer
    // reads it (GdalSourceLayer::fetchMember, its status), else the object
    // of the dictionary; an empty handle with status 0 when there is none.
    // May be called from several threads at once while nobody changes the
    // map.
    TERVASpoType getObject(const TERVAObjectId& id, long& status) override;
    TERVADispAttLookUpTable& getDispAttLookUpTable() override { return table_; }
    TERVAExtentManager& getExtentManager() override { return extents_; }
    // A copy of the extent (added, or replacing one of its name and number
    // when `replace` is true). Null: TERVAHostStatus::INVALID_ARGUMENT.
    long addExtent(const TERVASpatialExtent* extent, bool replace) override;

    // For the factory: puts an object into the dictionary (a source layer
    // also becomes the one that answers for its members' ids), names the
    // coordinate system and computes the cover.
    long add(TERVASpatialObject& object) { return addToDictionary(object); }
    long addSourceLayer(GdalSourceLayer& layer);
    void nameCoordSystem(const char* name) { setCoordSystem(TERVACoordSystem(name)); }
    long computeCover() { return updateCover(); }

protected:
    ~GdalMap() override;

    // The union of the covers of the objects in the dictionary; no cover
    // when none has one. 0.
    long updateCover() override;

private:
    TERVADispAttLookUpTable table_;
    TERVAExtentManager extents_;
    // By layer number; the dictionary holds them.
    std::unordered_map<unsigned long long, GdalSourceLayer*> sourceLayers_;
};

// One attribute value of an OGR feature.
struct FieldValue {
    enum Kind : unsigned char { NONE, NUMBER, TEXT };
    Kind kind = NONE;
    double number = 0.0;
    std::string text;
};

// The attribute value as a data item (a TERVANumberItem or TERVATextItem),
// or an empty holder for a field without a value.
TERVAType<TERVADataItem> itemOf(const FieldValue& value);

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

class GdalLayer final : public TERVALayer {
public:
    // A layer of `map` named `name` with the id `id`, the textual
    // attributes given (their database attributes are the layer's
    // attribute descriptions), the data file it was built from and the
    // schema of its rows.
    GdalLayer(GdalMap& map, const TERVATextualAttributes& attributes, const TERVAObjectId& id,
              const char* fileName, const char* name, FieldSchema schema);

    const TERVAUString& getLayerName() const override { return name_; }
    long showAnnotator() override;
    long hideAnnotator() override;
    bool isAnnotatorShown() const { return annotatorShown_; }

    // One entry (id and cover) per member whose geometry meets `geometry`
    // (prepared once per call when GEOS can prepare it), with a distance of
    // 0.0 each when `distances` is given. Returns 0, the
    // geometry's status when it is not valid, or the status of a member's
    // geometry or relation test (entries added until then stay).
    long addSelInfo(const TERVAGeometry& geometry, TERVADList<TERVASelectionInfo>& selection,
                    TERVADList<double>* distances) const override;

    // The members whose geometry meets `cover`: candidates from the R-tree
    // of covers, each kept when its geometry meets the rectangle (the answer
    // of its intersectXY; the rectangle is prepared once per call, on the
    // calling thread, and tested against each candidate's geometry). An
    // empty holder (status 0) when none does; a member's failing test, or a
    // map that is gone (TERVAHostStatus::NOT_FOUND), fails the query with
    // its status.
    TERVAType<TERVAOIdCol> query(const TERVACover& cover, long& status) const override;

    // "GdalLayer".
    const char* getClassName() const override { return "GdalLayer"; }

    // -- Building and reading. ---------------------------------------------
    const FieldSchema& getSchema() const { return schema_; }
    // Adds a row of values (all NONE) and returns its index.
    unsigned int addRow();
    FieldValue& value(unsigned int row, unsigned int field) {
        return values_[static_cast<std::size_t>(row) * schema_.getCount() + field];
    }
    const FieldValue& value(unsigned int row, unsigned int field) const {
        return values_[static_cast<std::size_t>(row) * schema_.getCount() + field];
    }
    // Indexes a member and widens the layer's cover by its cover.
    long addMember(const TERVAObjectId& id, const TERVACover& cover);
    unsigned long getMemberCount() const { return members_.getEntryCount(); }

protected:
    ~GdalLayer() override;

private:
    TERVAUString name_;
    FieldSchema schema_;
    std::vector<FieldValue> values_;
    unsigned int rows_ = 0;
    TERVAMemRTreeExtent members_;
    bool annotatorShown_ = false;
};

class GdalFeature final : public TERVALayerFeature {
public:
    // A member of `layer` in `map` with its id, its geometry (which must be
    // valid; the feature's cover is its cover), its row of attribute values
    // and its OGR feature id.
    GdalFeature(GdalMap& map, const TERVAObjectId& id, TERVASpoTType<GdalLayer> layer,
                TERVAType<TERVAGeometry> geometry, unsigned int row, long long fid);

    // A copy of the geometry; status 0.
    TERVAType<TERVAGeometry> getGeometry(long& status) const override;
    // The OGR fields, then "FID".
    TERVAArray<const TERVAAttributeSource*> getAttributeSources() const override;
    const TERVALayer& getLayer() const override { return *layer_; }

    const char* getClassName() const override { return "GdalFeature"; }

    const TERVAGeometry& geometry() const { return *geometry_; }

protected:
    ~GdalFeature() override;

private:
    // The feature's row of OGR fields.
    class FieldSource final : public TERVAAttributeSource {
    public:
        explicit FieldSource(const GdalFeature& feature) : feature_(feature) {}
        bool hasAttribute(const TERVAUString& name) const override;
        TERVAType<TERVADataItem> getAttribute(const TERVAUString& name,
                                              long& status) const override;

    private:
        const GdalFeature& feature_;
    };

    TERVASpoTType<GdalLayer> layer_;
    TERVAType<TERVAGeometry> geometry_;
    unsigned int row_;
    FieldSource fields_;
    FidSource fid_;
};

}  // namespace terva_gdal
