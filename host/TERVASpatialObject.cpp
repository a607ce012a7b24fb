/*
 * Implements the base behaviour of map objects: intrusive reference counting, cover bookkeeping
 * and default answers for the virtual operations. A flag beside the cover decides whether
 * printing, geometry and intersection have a rectangle to work with.
 */
#include "TERVASpatialObject.h"

#include <ostream>
#include <string>

#include "TERVADataItem.h"
#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr double TERVASpatialObject::NO_MAX_SCALE;

TERVASpatialObject::TERVASpatialObject(TERVASpatialDataSet* dataSet) : dataSet_(dataSet) {}

TERVASpatialObject::TERVASpatialObject(TERVASpatialDataSet* dataSet, const TERVAObjectId& id)
    : dataSet_(dataSet), id_(id) {}

// refs_ is not listed, so it starts at 0: handles to the source hold no reference to the copy.
TERVASpatialObject::TERVASpatialObject(const TERVASpatialObject& other)
    : TERVAObject(other),
      dataSet_(other.dataSet_),
      id_(other.id_),
      cover_(other.cover_),
      hasCover_(other.hasCover_),
      minScale_(other.minScale_),
      maxScale_(other.maxScale_) {}

TERVASpatialObject::~TERVASpatialObject() = default;

void TERVASpatialObject::addRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }

void TERVASpatialObject::release() const {
    // A count of 0 is the creator's implicit reference: the object goes.
    unsigned long refs = refs_.load(std::memory_order_acquire);
    // fetch_sub returns the count before the decrement: with two references, the first release
    // sees 2 and keeps the object, the second sees 1 and deletes it. Testing 0 first keeps the
    // unsigned count from wrapping. The acquire-release order makes writes by other releasing
    // threads visible before the destructor runs.
    if (refs == 0 || refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void TERVASpatialObject::setCover(const TERVACover& cover) {
    cover_ = cover;
    // A null cover is stored as well, so readers must test the flag before using cover_.
    hasCover_ = !cover.isNull();
}

void TERVASpatialObject::print(std::ostream& out, unsigned int indent) const {
    out << std::string(indent, ' ') << getClassName() << " id " << id_.getValue();
    if (hasCover_)
        out << " cover (" << cover_.getMinX() << ',' << cover_.getMinY() << ")-("
            << cover_.getMaxX() << ',' << cover_.getMaxY() << ')';
    else
        out << " no cover";
    out << " status " << getStatus() << '\n';
}

TERVAType<TERVADataItem> TERVASpatialObject::getAttribute(const TERVAUString& /*name*/, bool& found,
                                                          long& status) const {
    found = false;
    status = 0;
    return TERVAType<TERVADataItem>();
}

TERVAType<TERVAGeometry> TERVASpatialObject::getGeometry(long& status) const {
    if (!hasCover_) {
        status = TERVAHostStatus::NO_COVER;
        return TERVAType<TERVAGeometry>();
    }
    return TERVAGeometry::create(cover_, status);
}

long TERVASpatialObject::setDisplayAttributes(const TERVADisplayAttributes* /*attributes*/) {
    return TERVAHostStatus::UNSUPPORTED;
}

bool TERVASpatialObject::intersectXY(const TERVACover& cover, long& status) const {
    status = 0;
    // The flag comes first because clearCover() leaves the old rectangle in cover_.
    return hasCover_ && cover_.intersects(cover);
}

const char* TERVASpatialObject::getClassName() const { return "TERVASpatialObject"; }

long TERVASpatialObject::updateCover() { return 0; }

}  // namespace TERVAPP_3_12_0
