#pragma once

#include "TERVAArray.h"
#include "TERVAAttributeSource.h"
#include "TERVACoordSystem.h"
#include "TERVACover.h"
#include "TERVADataItem.h"
#include "TERVAGeometry.h"
#include "TERVALayerExport.h"
#include "TERVAObjectId.h"
#include "TERVASpatialObject.h"
#include "TERVAType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVADisplayAttributes;
class TERVALayer;
class TERVASpatialDataSet;

// The abstract base of the features that live inside a layer (TERVALayer)
// of a layer map, one per item of the plug-in's data.
//
// A layer feature is a plain spatial object (no textual attributes of its
// own). It answers attribute questions by asking the attribute sources that
// the concrete feature hands out, answers the XY test by comparing its own
// geometry with the rectangle, knows its layer (and through it the layer's
// name) and the coordinate system of its data set, and refuses the two
// framework operations that would change it.
//
// Status codes of this class: 700028 (the operation is not supported for a
// layer feature); everything else is passed on from the sources, the
// geometry library or the concrete feature.
//
// Lifetime as for every spatial object (TERVASpatialObject): the data set
// must outlive the feature, and so must the feature's layer.
//
// Writing a concrete feature: derive from TERVALayerFeature, call one of the
// protected constructors (normally with the layer's map as the data set),
// give the feature its cover (TERVASpatialObject::setCover), and supply
// getGeometry, getAttributeSources and getLayer (contracts below).
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVALAYER_EXPORT TERVALayerFeature : public TERVASpatialObject {
public:
    // Public, as for the family's features; the feature is still normally
    // destroyed through release() (see TERVASpatialObject). Nothing of its
    // own to release.
    ~TERVALayerFeature() override;

    // The value of the attribute `name`, asked of the attribute sources in
    // the order getAttributeSources gives them. Only the first source whose
    // hasAttribute answers true is asked for the value; no further source is
    // asked, even when that value turns out empty or fails. Null entries of
    // the array are skipped.
    // - No source holds the name (or there are none): empty, `found`
    //   false, `status` 0.
    // - The source's getAttribute sets a nonzero status: empty, `found`
    //   true, that status; a value it handed back anyway is deleted.
    // - The source hands back an empty holder with status 0: empty,
    //   `found` true, status 0.
    // - Otherwise: a copy of the value made by its own virtual copy
    //   (TERVADataItem::copy), owned by the caller; the source's value is
    //   deleted. `found` true, status 0. A copy that comes back empty gives
    //   an empty result with TERVAHostStatus::COPY_FAILED.
    TERVAType<TERVADataItem> getAttribute(const TERVAUString& name, bool& found,
                                          long& status) const override;

    // Does nothing and returns 700028: a layer feature takes its display
    // attributes from its layer.
    long setDisplayAttributes(const TERVADisplayAttributes* attributes) override;

    // True when the feature's geometry meets `cover` in the XY plane.
    // `status` is 0 first. Steps:
    // - no cover of its own (getCover() null): false, status 0;
    // - its cover cut by `cover` (TERVACover::intersect): a failure gives
    //   false with its status; a null intersection gives false, status 0,
    //   and no geometry is built or fetched;
    // - a rectangle geometry of the intersection (TERVAGeometry::create)
    //   and the feature's own geometry (getGeometry): a failure of either
    //   gives false with its status; an empty geometry with status 0 meets
    //   nothing: false, status 0;
    // - the rectangle's relation test against the feature's geometry with
    //   operator 3 (TERVA::DISJOINT): the answer is its negation. When the
    //   test fails (nonzero status) the answer is false with that status.
    // Both geometries are released before returning.
    bool intersectXY(const TERVACover& cover, long& status) const override;

    // "TERVALayerFeature".
    const char* getClassName() const override;

    // The name of the feature's layer: getLayer().getLayerName(). The
    // reference belongs to the layer, so two features of one layer hand out
    // the same string object.
    const TERVAUString& getLayerName() const;

    // -- Virtual operations in their slot order: after the base's
    // (getGeometry is the base's slot, made pure here) this class adds
    // getAttributeSources (pure), getCoSys and getLayer (pure), in that
    // order. The family's feature has one more pure operation, between
    // getAttributeSources and getCoSys, that nothing in this library calls;
    // it is not declared here, so a plug-in does not have to supply it.

    // The feature's geometry, in a holder owned by the caller; `status` 0 on
    // success. intersectXY relies on a non-empty holder whenever the status
    // is 0, and on the geometry lying within the feature's cover.
    TERVAType<TERVAGeometry> getGeometry(long& status) const override = 0;

    // The feature's attribute sources, in the order they are to be asked,
    // as plain pointers in an array owned by the caller. The sources are
    // not the caller's: they must stay valid at least until the caller's
    // call of getAttribute returns.
    virtual TERVAArray<const TERVAAttributeSource*> getAttributeSources() const = 0;

    // The coordinate system of the data set the feature belongs to
    // (TERVASpatialDataSet::getCoordSystem). A feature whose data set is
    // gone (getDataSet() null) answers an unknown coordinate system that
    // lives as long as the library. Valid while the data set lives.
    virtual const TERVACoordSystem& getCoSys() const;

    // The layer the feature belongs to. It must outlive the feature and
    // every reference handed out by getLayerName.
    virtual const TERVALayer& getLayer() const = 0;

protected:
    // A feature of `dataSet` (normally its layer's map), without / with an
    // object id. No cover yet; status 0.
    explicit TERVALayerFeature(TERVASpatialDataSet& dataSet);
    TERVALayerFeature(TERVASpatialDataSet& dataSet, const TERVAObjectId& id);
    // The base's copy: same data set, id, cover and scale limits; status 0.
    TERVALayerFeature(const TERVALayerFeature& other);
    TERVALayerFeature& operator=(const TERVALayerFeature&) = delete;

    // Does nothing and returns 700028: the cover of a layer feature is
    // given by the plug-in that builds it, not recomputed.
    long updateCover() override;
};

}  // namespace TERVAPP_3_12_0
