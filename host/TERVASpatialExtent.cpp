/*
 * Stores an extent's identifying texts and number, turning null texts into empty ones.
 */
#include "TERVASpatialExtent.h"

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

TERVASpatialExtent::TERVASpatialExtent(const char* kind, const char* name, unsigned int number)
    : kind_(kind != nullptr ? kind : ""), name_(name != nullptr ? name : ""), number_(number) {
    // Construction still completes, so only the status reports this.
    if (name_.empty()) setStatus(TERVAHostStatus::INVALID_ARGUMENT);
}

TERVASpatialExtent::~TERVASpatialExtent() = default;

}  // namespace TERVAPP_3_12_0
