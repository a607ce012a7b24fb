#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "TERVAAnnotatedLayer.h"
#include "TERVADataItem.h"
#include "TERVAFieldValue.h"
#include "TERVALayerExport.h"
#include "TERVAMemRTreeExtent.h"

namespace TERVAPP_3_12_0 {

// A vector layer held in memory, for plug-ins that read their data whole
// while the map is built (TERVAMemoryMap describes the building).
//
// The layer keeps three things:
// - an R-tree of its members' covers. Its members are objects of its map's
//   dictionary, fetched by id through the map's getObject when the layer is
//   queried, so the layer holds no reference to them (each member holds
//   one to its layer: TERVAMemoryFeature);
// - a table of attribute values: named fields (number or text, with a type
//   name and width that describe them) and one row of values per item of
//   the plug-in's data, shared by the members made from that item;
// - whether its annotator is shown (TERVAAnnotatedLayer).
//
// Queries answer with the real geometry: a member whose cover meets the
// rectangle while its geometry does not is not found.
//
// Thread-safety: build on one thread; afterwards, while nobody changes the
// layer or its map, query and addSelInfo may run on several threads at
// once (geometries are only read, each call prepares its own on its own
// thread). Lifetime as for every layer (TERVALayer).
class TERVALAYER_EXPORT TERVAMemoryLayer : public TERVAAnnotatedLayer {
public:
    // A layer of `map` named `name` (UTF-8; null counts as "") with a copy
    // of `attributes`, the id `id` and the data file it was built from
    // (null: none). A failure of the bases or of the R-tree is the layer's
    // status.
    TERVAMemoryLayer(TERVAMap& map, const TERVATextualAttributes& attributes,
                     const TERVAObjectId& id, const char* fileName, const char* name);

    const TERVAUString& getLayerName() const override { return name_; }

    // The members whose geometry meets `cover`: candidates from the R-tree,
    // each fetched from the map (a member gone from the map meanwhile is
    // skipped). A candidate whose cover lies inside `cover` meets it; any
    // other is tested against the rectangle, prepared once per call: a
    // TERVAMemoryFeature by its geometry, another object by its own
    // intersectXY. An empty holder (status 0) when none meets it. A failing
    // fetch or test fails the query with its status; a layer whose map is
    // gone with TERVAHostStatus::NOT_FOUND.
    TERVAType<TERVAOIdCol> query(const TERVACover& cover, long& status) const override;

    // One entry (id and cover) per member whose geometry meets `geometry`,
    // in R-tree order, with a distance of 0.0 each when `distances` is given.
    // Returns 0; the geometry's status when it has one; NOT_FOUND without a
    // map; or the status of a member's fetch, geometry or relation test
    // (entries added until then stay).
    long addSelInfo(const TERVAGeometry& geometry, TERVADList<TERVASelectionInfo>& selection,
                    TERVADList<double>* distances) const override;

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // With database attributes on the layer's textual attributes, theirs
    // (TERVALayer::getAttribInfo); otherwise the layer's fields, in order:
    // name, type name and width. 0.
    const long getAttribInfo(TERVAArray<TERVAMetaAttribute>& attributes) const override;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // "TERVAMemoryLayer".
    const char* getClassName() const override;

    // -- Members ------------------------------------------------------------
    // Indexes the member `id` under `cover` and widens the layer's cover by
    // it (TERVAMemoryMap::addMember calls it; the member itself goes into the
    // map's dictionary there). Returns 0, or the R-tree's status
    // (TERVAHostStatus::NO_COVER for a null cover) with nothing changed.
    long index(const TERVAObjectId& id, const TERVACover& cover);
    unsigned long getMemberCount() const { return members_.getEntryCount(); }

    // -- Attribute table ---------------------------------------------------
    // Filled while the layer is built: a row has one value per field, none
    // at first. Add the fields before the rows (a field added later widens
    // every row, a copy of the whole table).

    // The index of the field `name` (UTF-8, compared byte for byte), adding
    // it with the description given when there is none of that name yet.
    // `numeric` fields hold numbers (TERVANumberItem), others texts
    // (TERVATextItem); `typeName` and `width` only describe the field
    // (getAttribInfo), null counts as "".
    unsigned int addField(const std::string& name, const char* typeName, unsigned int width,
                          bool numeric);
    // The index of the field `name`, or -1.
    int findField(const char* name) const;
    unsigned int getFieldCount() const { return static_cast<unsigned int>(fields_.size()); }
    const std::string& getFieldName(unsigned int field) const { return fields_[field].name; }
    bool isNumeric(unsigned int field) const { return fields_[field].numeric; }

    // Adds a row without values and returns its index.
    unsigned int addRow();
    unsigned int getRowCount() const { return rows_; }
    // Set one value of a row (row and field below their counts). A number
    // in a text field, or a text in a numeric field, is kept as it is given.
    void setNumber(unsigned int row, unsigned int field, double value);
    void setText(unsigned int row, unsigned int field, std::string value);
    // A new item with the value of `field` in `row`, owned by the caller;
    // an empty holder when the row has no value there. Row and field below
    // their counts.
    TERVAType<TERVADataItem> getValue(unsigned int row, unsigned int field) const;

protected:
    ~TERVAMemoryLayer() override;

private:
    struct Field {
        std::string name;
        std::string typeName;
        unsigned int width = 0;
        bool numeric = false;
    };
    using Value = TERVAFieldValue;
    Value& cell(unsigned int row, unsigned int field);

    TERVAUString name_;
    TERVAMemRTreeExtent members_;
    std::vector<Field> fields_;
    std::unordered_map<std::string, unsigned int> fieldIndex_;
    // Row after row, getFieldCount() values each.
    std::vector<Value> values_;
    unsigned int rows_ = 0;
};

}  // namespace TERVAPP_3_12_0
