#pragma once

#include <memory>

#include "TERVAArray.h"
#include "TERVACover.h"
#include "TERVADBAttributes.h"
#include "TERVAGeographicFeature.h"
#include "TERVALayerExport.h"
#include "TERVAList.h"
#include "TERVAObjectId.h"
#include "TERVASelectionInfo.h"
#include "TERVATextualAttributes.h"
#include "TERVAType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVAGeometry;
class TERVAMap;

// The abstract base of every layer that a data-type plug-in puts into a
// layer map (TERVALayerMap).
//
// A layer is a geographic feature of its map: the map is its spatial data
// set, and it has textual attributes, an optional object id, a cover and a
// status (all in TERVAGeographicFeature). On top of that it keeps the name
// of the data file it was built from and serves the attribute descriptions
// of its database attributes. Through its pure operations the layer map and
// the layer query (TERVALayerQuery) reach into the concrete layer.
//
// Finding layers: the layer map and the layer query recognise a layer by a
// run-time type test (dynamic_cast to TERVALayer), also across plug-in
// boundaries; the class's type information is exported for that. The map's
// look-ups by name see only the layers in the map's dictionary, so a
// plug-in that wants its layers found by name adds them there
// (TERVASpatialDataSet::addToDictionary).
//
// Lifetime as for every spatial object (TERVASpatialObject): heap only,
// reference-counted, destroyed by its last release(); the map must outlive
// the layer. A layer must not hold a handle to its map.
//
// Writing a concrete layer: derive from TERVALayer, call one of the
// protected constructors, and supply getLayerName, showAnnotator,
// hideAnnotator, addSelInfo and query (contracts below). The framework
// operations of TERVAGeographicFeature (getGeometry, intersectXY,
// getAttribute, updateCover ...) keep their defaults unless the layer has
// something better to answer.
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVALAYER_EXPORT TERVALayer : public TERVAGeographicFeature {
public:
    // "TERVALayer".
    const char* getClassName() const override;

    // The layer's own copy of the file name it was built from, or null when
    // it has none. Owned by the layer; valid for the layer's lifetime.
    const char* getFileName() const;

// The const on scalar results is part of the family's signatures, which
// overriding classes repeat; it has no other effect.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // Fills `attributes` with the descriptions of the layer's attributes,
    // taken from the database attributes of its textual attributes
    // (TERVATextualAttributes::getDBAttributes):
    // - no database attributes: `attributes` is emptied (count 0; its
    //   storage stays allocated) and the result is 0;
    // - otherwise the array they describe is assigned to `attributes`
    //   (TERVAArray assignment: storage only ever grows) whatever their
    //   status, and their status is returned; on a nonzero status the array
    //   holds what they handed back.
    virtual const long getAttribInfo(TERVAArray<TERVAMetaAttribute>& attributes) const;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // -- Pure operations a concrete layer supplies. -----------------------
    //
    // (The family's layer has one more pure operation, between updateCover
    // and getAttribInfo, that nothing in this library calls; it is not
    // declared here, so a plug-in does not have to supply it.)

    // The layer's name. TERVALayerMap finds a layer by comparing this name
    // with one its caller gives (getAttribInfo: narrow bytes, case-
    // sensitive; setAnnotatorOnMap: Unicode equality), and
    // TERVALayerFeature::getLayerName hands out this very reference. It must
    // stay valid, and the same object, while the layer lives.
    virtual const TERVAUString& getLayerName() const = 0;

    // Switches the layer's annotator on. Returns a status (0 on success),
    // which TERVALayerMap::setAnnotatorOnMap returns unchanged.
    virtual long showAnnotator() = 0;

    // Adds the layer's share of a selection by `geometry`: one
    // TERVASelectionInfo per selected member at the tail of `selection`;
    // when `distances` is given, one distance per added entry at its tail,
    // so that both lists stay in step. Entries already in the lists stay.
    // Returns a status (0 on success), which TERVALayerMap::addSelInfo
    // returns unchanged.
    virtual long addSelInfo(const TERVAGeometry& geometry,
                            TERVADList<TERVASelectionInfo>& selection,
                            TERVADList<double>* distances) const = 0;

    // The ids of the layer's members that meet `cover` (normally tested
    // with each member's intersectXY), in a new collection owned by the
    // caller; an empty holder when there is nothing to add. Sets `status`:
    // 0 on success; any other value makes TERVALayerQuery::execute discard
    // its whole result and report that status (whatever the holder holds is
    // then deleted). The layer query moves the ids into its result and
    // deletes the collection; the ids are reported as they are, so a member
    // named twice enters a non-unique result twice.
    virtual TERVAType<TERVAOIdCol> query(const TERVACover& cover, long& status) const = 0;

    // Switches the layer's annotator off. Returns a status for the layer's
    // own callers; TERVALayerMap::setAnnotatorOnMap ignores it and reports 0.
    virtual long hideAnnotator() = 0;

protected:
    // A layer of `map` (its spatial data set) with a copy of `attributes`,
    // without / with an object id. The layer keeps its own heap copy of
    // `fileName` (null: no file name; "" is kept as an empty name). When
    // the base reports a nonzero status after its construction, the layer
    // keeps that status and no file name.
    TERVALayer(TERVAMap& map, const TERVATextualAttributes& attributes, const char* fileName);
    TERVALayer(TERVAMap& map, const TERVATextualAttributes& attributes, const TERVAObjectId& id,
               const char* fileName);

    // Copies the base (status 0, same map, id, cover and attributes) and
    // keeps a separate copy of the other layer's file name, by the rule
    // above.
    TERVALayer(const TERVALayer& other);
    TERVALayer& operator=(const TERVALayer&) = delete;

    // Releases the file name.
    ~TERVALayer() override;

private:
    std::unique_ptr<char[]> fileName_;
};

}  // namespace TERVAPP_3_12_0
