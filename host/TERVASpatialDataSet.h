#pragma once

#include <memory>

#include "TERVACoordSystem.h"
#include "TERVAHostExport.h"
#include "TERVAList.h"
#include "TERVASelectionInfo.h"
#include "TERVASpatialObject.h"
#include "TERVASpoTType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

// A set of spatial objects in one coordinate system, with a dictionary of
// the objects it holds. Abstract: fetching objects by id, the map-level
// query and the cover are answered by derived data sets (maps).
//
// The dictionary:
// - holds a reference (a TERVASpoType) to every object in it, so an object
//   added with no handle of its own lives as long as it stays there;
// - finds an object by id in constant time, lists its objects in the order
//   they were added, and adds and removes in constant time;
// - takes only objects of this data set (getDataSet() == this), each at most
//   once, and at most one object per id other than 0. Objects with id 0 are
//   held and listed but cannot be looked up by id.
//
// Ownership and cycles: an object points to its data set by a plain pointer
// and must never hold a handle to it, or the two would keep each other
// alive. The data set must outlive its objects. When a data set is
// destroyed, its dictionary releases every object in it; an object that is
// still referenced elsewhere survives, with getDataSet() null from then on.
// By then the derived parts of the data set are gone: a derived data set
// whose objects need it while they die calls clearDictionary() in its own
// destructor.
//
// Not thread-safe; may be read from several threads when nobody changes it.
class TERVAHOST_EXPORT TERVASpatialDataSet : public TERVASpatialObject {
public:
    TERVASpatialDataSet(const TERVASpatialDataSet&) = delete;
    TERVASpatialDataSet& operator=(const TERVASpatialDataSet&) = delete;

    const TERVACoordSystem& getCoordSystem() const { return coordSystem_; }

    // The number of objects in the dictionary.
    unsigned long getDictionaryCount() const;

    // -- Virtual operations, after those of TERVASpatialObject. ------------

    // The object with id `id` as a handle; status 0 and an empty handle when
    // there is none. A derived data set may fetch objects it does not keep
    // in the dictionary.
    virtual TERVASpoType getObject(const TERVAObjectId& id, long& status) = 0;

    // The object of the dictionary with id `id`, or an empty handle (always
    // for id 0). Constant time.
    virtual TERVASpoType checkDictionary(const TERVAObjectId& id) const;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    // Selects the objects named by `names` that meet `geometry`, adding one
    // selection entry per object to `selection` and, when `distances` is
    // given, one distance per entry. Answered by maps (TERVAMap).
    virtual const long query(const TERVAGeometry& geometry, const TERVADList<TERVAUString>& names,
                             TERVADList<TERVASelectionInfo>& selection,
                             TERVADList<double>* distances) = 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    virtual bool isDictionaryEmpty() const;

protected:
    // An empty dictionary; no cover; no data set of its own. Status 0.
    explicit TERVASpatialDataSet(const TERVACoordSystem& coordSystem = TERVACoordSystem());
    ~TERVASpatialDataSet() override;

    // A data set's cover is computed from its contents by the derived class.
    long updateCover() override = 0;

    // Puts `object` into the dictionary, adding the dictionary's reference.
    // Returns 0, or
    //   TERVAHostStatus::WRONG_DATA_SET  object.getDataSet() is not this;
    //   TERVAHostStatus::DUPLICATE       the object is already in it, or
    //                                    another object has the same id;
    //   TERVAHostStatus::OUT_OF_MEMORY.
    // On failure the dictionary is unchanged.
    virtual long addToDictionary(TERVASpatialObject& object);

    // Takes `object` out of the dictionary and drops the dictionary's
    // reference: when that was the last one, the object is deleted before
    // this returns. Returns 0, or TERVAHostStatus::NOT_FOUND when it is not
    // in the dictionary.
    virtual long removeFromDictionary(TERVASpatialObject& object);

    // Empties `objects`, then fills it with a handle to every object now in
    // the dictionary, in the order they were added.
    void getAllFromDictionary(TERVASList<TERVASpoType>& objects) const;

    // Releases every object of the dictionary (see the class comment).
    void clearDictionary();

    void setCoordSystem(const TERVACoordSystem& coordSystem) { coordSystem_ = coordSystem; }

private:
    struct Dictionary;
    TERVACoordSystem coordSystem_;
    std::unique_ptr<Dictionary> dictionary_;
};

}  // namespace TERVAPP_3_12_0
