/*
 * Adds textual attributes to a spatial object and tests whether its shape meets a rectangle. The
 * test compares bounding covers first and fetches the geometry only when they overlap. A false
 * result means "no intersection" only while the status is 0.
 */
#include "TERVAGeographicFeature.h"

#include <ostream>
#include <string>

#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

TERVAGeographicFeature::TERVAGeographicFeature(TERVASpatialDataSet& dataSet,
                                               const TERVATextualAttributes& attributes)
    : TERVASpatialObject(&dataSet), attributes_(attributes) {}

TERVAGeographicFeature::TERVAGeographicFeature(TERVASpatialDataSet& dataSet,
                                               const TERVATextualAttributes& attributes,
                                               const TERVAObjectId& id)
    : TERVASpatialObject(&dataSet, id), attributes_(attributes) {}

TERVAGeographicFeature::TERVAGeographicFeature(const TERVAGeographicFeature& other)
    : TERVASpatialObject(other), attributes_(other.attributes_) {}

TERVAGeographicFeature::~TERVAGeographicFeature() = default;

void TERVAGeographicFeature::print(std::ostream& out, unsigned int indent) const {
    TERVASpatialObject::print(out, indent);
    const char* name = attributes_.getName();
    // The name line is indented two spaces deeper than the object: indent 4 gives 6. A null name
    // is replaced because streaming a null char pointer is undefined.
    out << std::string(indent + 2, ' ') << "name " << (name != nullptr ? name : "(none)")
        << " number " << attributes_.getNumber() << '\n';
}

bool TERVAGeographicFeature::intersectXY(const TERVACover& cover, long& status) const {
    status = 0;
    const TERVACover* own = getCover();
    if (own == nullptr) return false;
    const TERVACover common = own->intersect(cover, status);
    // A cover that merely touches gives a degenerate common part, which is not null and goes on to
    // the exact test.
    if (status != 0 || common.isNull()) return false;
    TERVAType<TERVAGeometry> rectangle = TERVAGeometry::create(common, status);
    if (status != 0) return false;
    TERVAType<TERVAGeometry> shape = getGeometry(status);
    if (status != 0) return false;
    if (shape == nullptr) {
        status = TERVAHostStatus::NO_COVER;
        return false;
    }
    // Overlapping covers do not prove that the shapes meet: a line from (0,0) to (10,10) has the
    // cover 0..10 on both axes, yet misses the rectangle x 8..9, y 1..2.
    const bool disjoint = rectangle->relate(*shape, TERVA::DISJOINT, status);
    // The status is tested too, so a failed relate is not reported as an intersection.
    return status == 0 && !disjoint;
}

const char* TERVAGeographicFeature::getClassName() const { return "TERVAGeographicFeature"; }

}  // namespace TERVAPP_3_12_0
