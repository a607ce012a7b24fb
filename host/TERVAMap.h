#pragma once

#include <string>

#include "TERVAArray.h"
#include "TERVADBAttributes.h"
#include "TERVADefs.h"
#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVAHostExport.h"
#include "TERVAList.h"
#include "TERVASelectionInfo.h"
#include "TERVASession.h"
#include "TERVASpatialDataSet.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVAAnnotator;
class TERVAGeometry;
class TERVAPolygonSymbolizer;

// A map: a spatial data set made of named layers, with a display-attribute
// look-up table and an extent manager.
//
// Abstract. A concrete map (normally derived from the layer library's
// TERVALayerMap) supplies its storage: getObject, updateCover,
// getDispAttLookUpTable, getExtentManager and addExtent, and the
// layer-by-name operations (getAttribInfo, setAnnotatorInTable,
// setAnnotatorOnMap, getPolySymbolizer). TERVAMap answers the display
// attribute and scale operations on top of getDispAttLookUpTable, and the
// extent information and the selection query on top of getExtentManager.
//
// Constructor arguments: the map's name (kept), how it was opened (kept,
// not interpreted here), and its reference scale: the scale denominator at
// which its symbols are drawn at their nominal size, 0 for none.
//
// Lifetime and dictionary as for every data set (TERVASpatialDataSet): the
// map's objects point back at it by plain pointer and must not outlive it.
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVAMap : public TERVASpatialDataSet {
public:
    const char* getName() const { return name_.c_str(); }
    TERVA::OPEN_MODE getOpenMode() const { return openMode_; }
    double getReferenceScale() const { return referenceScale_; }

    // The class name and the map's name, then the base's line.
    void print(std::ostream& out, unsigned int indent = 0) const override;

    // "TERVAMap".
    const char* getClassName() const override;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // Selection by geometry. `names` names extents in the predicate syntax
    // of TERVASpatialQuery ("name" or "name#N"). All names are resolved
    // first: a name that does not parse gives TERVAHostStatus::INVALID_ARGUMENT,
    // one that names no extent TERVAHostStatus::NOT_FOUND, and nothing is
    // added. Then, extent by extent in list order, every object whose entry
    // meets the geometry's cover is fetched with getObject and handed to
    // addSelInfo, which adds its entries. A failing extent search,
    // getObject or addSelInfo stops the query with its status; an id that
    // names no object stops it with TERVAHostStatus::NOT_FOUND; entries
    // added up to then stay. A geometry that is not valid gives its status.
    const long query(const TERVAGeometry& geometry, const TERVADList<TERVAUString>& names,
                     TERVADList<TERVASelectionInfo>& selection,
                     TERVADList<double>* distances) override;

    // -- Virtual operations of the map, after those of the data set. -------

    // The extent manager's getAllExtentInfo: name, number, kind and state
    // of every extent, in the order they were added. Returns its status.
    virtual const long getAllExtentInfo(TERVAArray<const char*>& names,
                                        TERVAArray<unsigned int>& numbers,
                                        TERVAArray<const char*>& kinds,
                                        TERVAArray<TERVAExtentManager::EXTENTSTATE>& states) const;

    // The attribute descriptions of the layer named `layerName`, into
    // `attributes`. Answered by a map of layers.
    virtual const long getAttribInfo(const TERVAUString& layerName,
                                     TERVAArray<TERVAMetaAttribute>& attributes) = 0;

    // The map's look-up table; always present, owned by the map.
    virtual TERVADispAttLookUpTable& getDispAttLookUpTable() = 0;

    // The look-up table's display attributes for `name`, or null (owned by
    // the table).
    virtual const TERVADisplayAttributes* getDispAtts(const char* name) const;

    // The look-up table's scale range for `name`, as doubles: true, or
    // false with `min` and `max` untouched when the table has no entry.
    virtual const bool getDisplayScales(const char* name, double& min, double& max) const;

    // The map's extent manager; always present, owned by the map.
    virtual TERVAExtentManager& getExtentManager() = 0;

    // Registers a copy of `annotator` for the layer named `layerName` in the
    // look-up table, or removes the name's annotator when it is null; and
    // switches the named layer's annotator on or off. Answered by a map of
    // layers.
    virtual const long setAnnotatorInTable(const TERVAUString& layerName,
                                           const TERVAAnnotator* annotator) = 0;
    virtual const long setAnnotatorOnMap(const TERVAUString& layerName, bool on) = 0;

    // Sets the look-up table's display attributes (a copy) for `name`.
    // True with status 0, or false with the table's status.
    virtual const bool setDisplayAtts(const char* name, const TERVADisplayAttributes& attributes,
                                      long& status);

    // Sets the look-up table's scale range for `name`. The doubles are
    // scale denominators: each must be 0 or more (NaN is refused); a value
    // above 4294967295 means no limit and is stored as 4294967295; the
    // fraction is dropped. True with status 0, or false with
    // TERVAHostStatus::INVALID_ARGUMENT or the table's status.
    virtual const bool setDisplayScales(const char* name, double min, double max, long& status);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // Adds an extent to the map. The map keeps a copy, never the pointer:
    // the caller keeps and destroys its object. With `replace` true an
    // extent of the same name and number is replaced; with false such an
    // extent is refused (TERVAHostStatus::DUPLICATE). Returns a status;
    // normally that of the extent manager's addExtent or replaceExtent.
    virtual long addExtent(const TERVASpatialExtent* extent, bool replace) = 0;

protected:
    // Adds the selection entries of `object` for `geometry` (a hook of
    // query). The default fetches the object's geometry: when it has one
    // (status 0) that is disjoint from `geometry`, nothing is added; an
    // object without a cover adds nothing; otherwise one entry (the
    // object's id and cover) goes to the tail of `selection` and, when
    // `distances` is given, 0.0 to the tail of `distances`. Returns 0, the
    // status of a failing getGeometry other than TERVAHostStatus::NO_COVER,
    // or that of the relation test; an empty handle gives
    // TERVAHostStatus::INVALID_ARGUMENT.
    virtual long addSelInfo(const TERVASpoType& object, const TERVAGeometry& geometry,
                            TERVADList<TERVASelectionInfo>& selection,
                            TERVADList<double>* distances);

public:
    // The polygon symbolizer for the layer named `layerName`; owned by the
    // map or shared by all maps. Answered by a map of layers.
    virtual const TERVAPolygonSymbolizer& getPolySymbolizer(
        const TERVAUString& layerName) const = 0;

protected:
    // Keeps a copy of `name` (null gives the empty name), the open mode and
    // the reference scale. The session is not kept. Status 0, or
    // TERVAHostStatus::INVALID_ARGUMENT for a negative or NaN reference
    // scale (the map is still usable, with reference scale 0).
    TERVAMap(const TERVASession& session, const char* name, TERVA::OPEN_MODE openMode,
             double referenceScale);
    ~TERVAMap() override;

private:
    std::string name_;
    TERVA::OPEN_MODE openMode_;
    double referenceScale_;
};

}  // namespace TERVAPP_3_12_0
