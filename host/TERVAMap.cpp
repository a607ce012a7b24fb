/*
 * Answers a map's scale, display attribute, extent and selection requests by passing them to the
 * look-up table and extent manager that a derived class supplies. A selection runs in two stages.
 * query first turns every name into an extent, then asks each extent for the ids whose boxes meet
 * the geometry's cover. Each id is fetched as an object and passed to addSelInfo, which tests the
 * real shape before adding a result. A status other than 0 ends the query at once.
 */
#include "TERVAMap.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVASpatialQuery.h"

// The const on scalar results is part of the family's signatures.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace TERVAPP_3_12_0 {

namespace {

// A scale denominator as the look-up table stores it; false for a value it
// cannot stand for.
bool toTableScale(double scale, unsigned int& stored) {
    // Written as a negated comparison because NaN fails every comparison, so it is refused
    // together with the negative values.
    if (!(scale >= 0.0)) return false;  // negative or NaN
    // The limit is tested before the cast, since converting a double too large for unsigned int is
    // undefined. So 5000000000.0 is stored as NO_MAX_SCALE, while 25000.9 becomes 25000.
    if (scale >= static_cast<double>(TERVADispAttLookUpTable::NO_MAX_SCALE))
        stored = TERVADispAttLookUpTable::NO_MAX_SCALE;
    else
        stored = static_cast<unsigned int>(scale);
    return true;
}

}  // namespace

TERVAMap::TERVAMap(const TERVASession& /*session*/, const char* name, TERVA::OPEN_MODE openMode,
                   double referenceScale)
    : name_(name != nullptr ? name : ""), openMode_(openMode), referenceScale_(referenceScale) {
    // A refused scale is replaced by 0 so that getReferenceScale never returns a negative value or
    // NaN; the caller learns of it only through the status.
    if (!(referenceScale >= 0.0)) {
        referenceScale_ = 0.0;
        setStatus(TERVAHostStatus::INVALID_ARGUMENT);
    }
}

TERVAMap::~TERVAMap() = default;

void TERVAMap::print(std::ostream& out, unsigned int indent) const {
    out << std::string(indent, ' ') << "map \"" << name_ << "\", " << getDictionaryCount()
        << " objects in the dictionary\n";
    TERVASpatialDataSet::print(out, indent + 2);
}

const char* TERVAMap::getClassName() const { return "TERVAMap"; }

const long TERVAMap::getAllExtentInfo(TERVAArray<const char*>& names,
                                      TERVAArray<unsigned int>& numbers,
                                      TERVAArray<const char*>& kinds,
                                      TERVAArray<TERVAExtentManager::EXTENTSTATE>& states) const {
    // Reading the manager changes nothing; the accessor is not const only
    // because the map hands out the manager for changes too.
    return const_cast<TERVAMap*>(this)->getExtentManager().getAllExtentInfo(names, numbers, kinds,
                                                                            states);
}

const TERVADisplayAttributes* TERVAMap::getDispAtts(const char* name) const {
    return const_cast<TERVAMap*>(this)->getDispAttLookUpTable().getDispAtts(name);
}

const bool TERVAMap::getDisplayScales(const char* name, double& min, double& max) const {
    unsigned int low = 0, high = 0;
    if (!const_cast<TERVAMap*>(this)->getDispAttLookUpTable().getScales(name, low, high))
        return false;
    // Written only after the look-up succeeded, which leaves the caller's values alone when there
    // is no entry.
    min = low;
    max = high;
    return true;
}

const bool TERVAMap::setDisplayAtts(const char* name, const TERVADisplayAttributes& attributes,
                                    long& status) {
    status = getDispAttLookUpTable().setDispAtts(name, attributes);
    return status == 0;
}

const bool TERVAMap::setDisplayScales(const char* name, double min, double max, long& status) {
    unsigned int low = 0, high = 0;
    // Both limits are converted before the table is touched, so one bad value leaves the stored
    // range as it was.
    if (!toTableScale(min, low) || !toTableScale(max, high)) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return false;
    }
    status = getDispAttLookUpTable().setScales(name, low, high);
    return status == 0;
}

const long TERVAMap::query(const TERVAGeometry& geometry, const TERVADList<TERVAUString>& names,
                           TERVADList<TERVASelectionInfo>& selection,
                           TERVADList<double>* distances) {
    if (geometry.getStatus() != 0) return geometry.getStatus();
    const TERVACover cover = geometry.getCover();

    TERVAExtentManager& manager = getExtentManager();
    // These are plain pointers into the manager, so the extents must stay in place until the loop
    // below ends, also during getObject and addSelInfo overrides.
    std::vector<const TERVASpatialExtent*> extents;
    extents.reserve(names.getCount());
    for (const TERVAUString& text : names) {
        TERVAUString name;
        unsigned int number = 0;
        const long status = TERVASpatialQuery::parsePredicate(text.c_str(), name, number);
        if (status != 0) return status;
        const TERVASpatialExtent* extent = manager.getExtent(0, name.c_str(), number);
        if (extent == nullptr) return TERVAHostStatus::NOT_FOUND;
        extents.push_back(extent);
    }

    for (const TERVASpatialExtent* extent : extents) {
        long status = 0;
        TERVAType<TERVAOIdCol> ids(extent->query(cover, status));
        if (status != 0) return status;
        // An extent may answer null with status 0 when nothing meets the cover; that is an empty
        // result, not a failure.
        if (ids == nullptr) continue;
        // Ids are not compared across extents: an object found through two names is passed to
        // addSelInfo twice.
        for (const TERVAObjectId& id : *ids) {
            TERVASpoType object = getObject(id, status);
            if (status != 0) return status;
            if (object == nullptr) return TERVAHostStatus::NOT_FOUND;
            status = addSelInfo(object, geometry, selection, distances);
            if (status != 0) return status;
        }
    }
    return 0;
}

long TERVAMap::addSelInfo(const TERVASpoType& object, const TERVAGeometry& geometry,
                          TERVADList<TERVASelectionInfo>& selection,
                          TERVADList<double>* distances) {
    if (object == nullptr) return TERVAHostStatus::INVALID_ARGUMENT;
    const TERVACover* cover = object->getCover();
    if (cover == nullptr) return 0;
    long status = 0;
    TERVAType<TERVAGeometry> shape = object->getGeometry(status);
    // An object that reports NO_COVER here is treated as having no shape, and is then selected on
    // its cover alone.
    if (status == TERVAHostStatus::NO_COVER) status = 0;
    if (status != 0) return status;
    if (shape != nullptr) {
        // The extent compared boxes only. A diagonal line from (0,0) to (10,10) has a box
        // containing the point (9,1), yet the line misses it, so this test drops it.
        const bool disjoint = shape->relate(geometry, TERVA::DISJOINT, status);
        if (status != 0) return status;
        if (disjoint) return 0;
    }
    selection.add(TERVASelectionInfo(object->getId(), cover->getMinX(), cover->getMinY(),
                                     cover->getMaxX(), cover->getMaxY()),
                  TERVA::TAIL);
    // Added in step with the selection entry, so lists that start out equally long keep matching
    // positions.
    if (distances != nullptr) distances->add(0.0, TERVA::TAIL);
    return 0;
}

}  // namespace TERVAPP_3_12_0
