#pragma once

#include <memory>

#include "TERVADefs.h"
#include "TERVAGeometry.h"
#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// One geometry made ready to be tested against many others: GEOS indexes
// its segments on the first tests, so that each further test of the same
// geometry costs far less than TERVAGeometry::relate. For a query window
// tested against every candidate of a layer.
//
// The prepared geometry shares the shape of the geometry it was made from
// (which may go away meanwhile). Its answers are those of relate.
//
// Thread-safety: none. A prepared geometry keeps indexes that it builds
// while it is used; use it on one thread at a time (make one per thread or
// per query; never share one between threads that use it at once).
class TERVAHOST_EXPORT TERVAPreparedGeometry {
public:
    // Prepares `geometry`. Status 0; the status of a geometry that is not
    // valid; TERVAHostStatus::UNSUPPORTED for a geometry class without a
    // shape of the library's; TERVAHostStatus::GEOMETRY_FAILURE when GEOS
    // fails. A prepared geometry whose status is not 0 relates to nothing.
    explicit TERVAPreparedGeometry(const TERVAGeometry& geometry);
    ~TERVAPreparedGeometry();
    TERVAPreparedGeometry(const TERVAPreparedGeometry&) = delete;
    TERVAPreparedGeometry& operator=(const TERVAPreparedGeometry&) = delete;

    long getStatus() const { return status_; }

    // Tests `prepared <op> other`, with the answers and statuses of
    // TERVAGeometry::relate (this prepared geometry's own status first).
    bool relate(const TERVAGeometry& other, TERVA::GEOM_OPERATOR op, long& status) const;

private:
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
    long status_ = 0;
};

}  // namespace TERVAPP_3_12_0
