#pragma once

#include <atomic>

#include "TERVACover.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"
#include "TERVAObjectId.h"
#include "TERVAType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVADataItem;
class TERVADisplayAttributes;
class TERVAGeometry;
class TERVASpatialDataSet;

// Base of every object of a map: layers, features, images, and the data sets
// and maps themselves.
//
// A spatial object knows the data set it belongs to (a plain pointer, no
// reference: the data set must outlive the object), its id (0 when it has
// none), an optional cover, and the scale range in which its data is meant to
// be shown.
//
// Lifetime: spatial objects are reference-counted and live on the heap. The
// count starts at 0; every handle (TERVASpoTType) and every data set
// dictionary that holds the object adds one reference, and release() deletes
// the object when the last reference goes. The destructor is protected so
// that nobody deletes an object behind its handles; derived classes keep it
// protected too unless they have a reason not to. An object that nobody ever
// referenced is deleted by a single release() (its creator's implicit
// reference). Never take a handle to an object that does not live on the
// heap.
//
// The reference count is atomic; everything else is not thread-safe. An
// object may be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVASpatialObject : public TERVAObject {
public:
    // No data scale limits: the minimum is 0 and the maximum is this value,
    // the family's "no upper limit".
    static constexpr double NO_MAX_SCALE = 4294967295.0;

    explicit TERVASpatialObject(TERVASpatialDataSet* dataSet);
    TERVASpatialObject(TERVASpatialDataSet* dataSet, const TERVAObjectId& id);
    // Copies data set, id, cover and scale limits. The copy is a new object:
    // its reference count is 0 and its status 0; it is in no dictionary.
    TERVASpatialObject(const TERVASpatialObject& other);
    TERVASpatialObject& operator=(const TERVASpatialObject&) = delete;

    // The data set the object belongs to; null for a top-level data set such
    // as a map, and for an object whose data set was destroyed while the
    // object was in its dictionary and still referenced elsewhere.
    TERVASpatialDataSet* getDataSet() const { return dataSet_; }
    const TERVAObjectId& getId() const { return id_; }

    // The cover, or null when the object has none. The pointer stays valid
    // until the cover is set again or the object dies.
    const TERVACover* getCover() const { return hasCover_ ? &cover_ : nullptr; }

    // Reference counting; see the class comment.
    void addRef() const;
    void release() const;
    unsigned long getRefCount() const { return refs_.load(std::memory_order_relaxed); }

    // Data scale limits (scale denominators). Any value is kept as given.
    void setMinDataScale(double scale) { minScale_ = scale; }
    void setMaxDataScale(double scale) { maxScale_ = scale; }
    double getMinDataScale() const { return minScale_; }
    double getMaxDataScale() const { return maxScale_; }
    // True when min <= scale <= max.
    bool isInDataScale(double scale) const { return minScale_ <= scale && scale <= maxScale_; }

    void print(std::ostream& out, unsigned int indent = 0) const override;

    // -- Virtual operations, in this order in every derived class. ---------

    // The value of the attribute `name`. `found` tells whether the object
    // has such an attribute; `status` is 0 unless the value could not be
    // fetched. The default has no attributes: found false, status 0, empty.
    virtual TERVAType<TERVADataItem> getAttribute(const TERVAUString& name, bool& found,
                                                  long& status) const;

    // The object's shape, owned by the caller. The default is the rectangle
    // of the cover; without a cover: empty, status TERVAHostStatus::NO_COVER.
    virtual TERVAType<TERVAGeometry> getGeometry(long& status) const;

    // Gives the object display attributes (null: none). The default does not
    // keep any: nothing changes, TERVAHostStatus::UNSUPPORTED.
    virtual long setDisplayAttributes(const TERVADisplayAttributes* attributes);

    // True when the object meets `cover` in the XY plane. Status 0. The
    // default compares covers (closed rectangles: touching counts); an
    // object without a cover meets nothing.
    virtual bool intersectXY(const TERVACover& cover, long& status) const;

    // The name of the object's class ("TERVASpatialObject").
    virtual const char* getClassName() const;

protected:
    ~TERVASpatialObject() override;

    // Recomputes the cover from the object's contents. The default has
    // nothing to recompute: the cover stays, 0.
    virtual long updateCover();

    // Sets the cover; a null cover (TERVACover::isNull) removes it.
    void setCover(const TERVACover& cover);
    void clearCover() { hasCover_ = false; }

private:
    friend class TERVASpatialDataSet;  // detaches objects from a dying data set

    TERVASpatialDataSet* dataSet_;
    TERVAObjectId id_;
    TERVACover cover_;
    bool hasCover_ = false;
    double minScale_ = 0.0;
    double maxScale_ = NO_MAX_SCALE;
    mutable std::atomic<unsigned long> refs_{0};
};

}  // namespace TERVAPP_3_12_0
