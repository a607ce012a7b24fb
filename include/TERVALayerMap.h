#pragma once

#include <memory>

#include "TERVAAnnotator.h"
#include "TERVAArray.h"
#include "TERVADBAttributes.h"
#include "TERVADefs.h"
#include "TERVALayerExport.h"
#include "TERVAList.h"
#include "TERVAMap.h"
#include "TERVAMapWarnings.h"
#include "TERVAPolygonSymbolizer.h"
#include "TERVASelectionInfo.h"
#include "TERVASession.h"
#include "TERVASpoTType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVAGeometry;

// The abstract map that data-type plug-ins derive their maps from: a
// framework map (TERVAMap) whose members include layers (TERVALayer).
//
// It answers the map-level operations that only make sense for a map made
// of named layers. Layers are found among the objects of the map's
// dictionary (in the order they were added) by a run-time type test: an
// object counts as a layer when its dynamic type is TERVALayer or derived
// from it. A layer that is not in the dictionary is not found by name.
//
// By-name look-ups take constant time on average: the map keeps an index
// of its layers by name beside the dictionary, maintained by its
// addToDictionary and removeFromDictionary and rebuilt (once, in linear
// time) after the dictionary changed behind them (clearDictionary). A
// layer's name (TERVALayer::getLayerName) must therefore stay the same
// while the layer is in the dictionary. The layer found is held while it
// answers, so it may change the dictionary while it is called.
//
// No operation of this class has a status code of its own: each returns 0
// or passes on the status of the look-up table, layer or database
// attributes it delegated to (memory running out in setAnnotatorInTable
// is the one exception).
//
// Writing a concrete map: derive from TERVALayerMap, call the protected
// constructor, and supply the pure operations of the framework map:
// - getObject: the object with an id as a handle, status 0 on success; an
//   empty handle with status 0 means there is no such object. The layer
//   query fetches every id its extents report through it.
// - getDispAttLookUpTable: the map's own table, always present.
// - getExtentManager: the map's own extent manager, always present; the
//   layer query finds its predicates' extents there.
// - addExtent: adds a copy of an extent (the caller destroys its object
//   afterwards), with `replace` as TERVAMap describes; returns a status.
// - updateCover: recomputes the map's cover (the layer query searches
//   within it; a map without a cover finds nothing).
// Put the layers into the dictionary (addToDictionary) so that the
// operations by name find them.
//
// Lifetime and dictionary as for every data set (TERVASpatialDataSet). Not
// thread-safe; the operations run on the caller's thread and take no lock.
class TERVALAYER_EXPORT TERVALayerMap : public TERVAMap {
public:
    // "TERVALayerMap".
    const char* getClassName() const override;

// The const on scalar results is part of the family's signatures, which
// overriding classes repeat; it has no other effect.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // The attribute descriptions of the first layer of the dictionary whose
    // name has the same narrow form as `layerName` (TERVAUString::c_str,
    // compared byte for byte: case matters): that layer's
    // TERVALayer::getAttribInfo into `attributes`, and its status. When no
    // layer has the name: 0, and `attributes` is left untouched.
    const long getAttribInfo(const TERVAUString& layerName,
                             TERVAArray<TERVAMetaAttribute>& attributes) override;

    // With `annotator` null: removes the annotator of `layerName` from the
    // look-up table (its removeAnnotator, given the name's narrow form) and
    // returns the table's status. Otherwise registers a heap copy of the
    // annotator (TERVAAnnotator::copy): the table's setAnnotator gets a
    // holder with the copy, never the caller's annotator, and may take the
    // copy out of it; whatever the holder still owns afterwards is
    // deleted. Returns the table's status. The caller keeps `annotator`.
    // A copy that comes back null is handed to the table as an empty holder
    // (the host's table refuses it); memory running out while copying gives
    // TERVAHostStatus::OUT_OF_MEMORY without calling the table.
    const long setAnnotatorInTable(const TERVAUString& layerName,
                                   const TERVAAnnotator* annotator) override;

    // Switches the annotator of the first layer of the dictionary whose
    // name equals `layerName` as a Unicode string: with `on` true, returns
    // that layer's showAnnotator(); with false, calls its hideAnnotator()
    // and returns 0 whatever it did. No further layer is touched. When no
    // layer has the name: 0, nothing changes.
    const long setAnnotatorOnMap(const TERVAUString& layerName, bool on) override;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // The library's one default polygon symbolizer, whatever the name and
    // whatever the map: created on the first call, destroyed when the
    // library is unloaded. Its creation is thread-safe.
    const TERVAPolygonSymbolizer& getPolySymbolizer(const TERVAUString& layerName) const override;

    // The map's warnings (TERVAMapWarnings): a plug-in adds to them while
    // it builds the map, the application reads them afterwards. The list
    // lives as long as the map and may be used from any thread.
    TERVAMapWarnings& getWarnings() { return warnings_; }
    const TERVAMapWarnings& getWarnings() const { return warnings_; }

protected:
    // Hands all four arguments, in this order, to the TERVAMap constructor;
    // the status is the base's.
    TERVALayerMap(const TERVASession& session, const char* name, TERVA::OPEN_MODE openMode,
                  double referenceScale);
    ~TERVALayerMap() override;

    // Adds the selection entries of `object` (a hook of TERVAMap::query):
    // - a layer: its TERVALayer::addSelInfo with `geometry` and both lists;
    //   its status is returned unchanged;
    // - any other object with a cover: 0.0 at the tail of `distances` when
    //   it is given, then one TERVASelectionInfo (the object's id and its
    //   cover's min x, min y, max x, max y) at the tail of `selection`; 0.
    //   The geometry is not consulted for such an object;
    // - any other object without a cover, or an empty handle: nothing is
    //   added; 0.
    long addSelInfo(const TERVASpoType& object, const TERVAGeometry& geometry,
                    TERVADList<TERVASelectionInfo>& selection,
                    TERVADList<double>* distances) override;

    // As TERVASpatialDataSet's, and keep the index of layers by name: a
    // derived map that overrides them calls these.
    long addToDictionary(TERVASpatialObject& object) override;
    long removeFromDictionary(TERVASpatialObject& object) override;

private:
    class LayerIndex;
    // The index, brought up to date with the dictionary first.
    LayerIndex& layerIndex();

    std::unique_ptr<LayerIndex> index_;
    TERVAMapWarnings warnings_;
};

}  // namespace TERVAPP_3_12_0
