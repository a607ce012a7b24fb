#include "TERVASpOCol.h"

namespace TERVAPP_3_12_0 {

TERVASpOCol::TERVASpOCol() = default;
TERVASpOCol::TERVASpOCol(const TERVASpOCol& other) = default;
TERVASpOCol& TERVASpOCol::operator=(const TERVASpOCol& other) = default;
TERVASpOCol::~TERVASpOCol() = default;

void TERVASpOCol::append(const TERVASpoType& object) {
    if (object == nullptr) return;
    objects_.push_back(object);
}

void TERVASpOCol::clear() {
    // Released from a local so that an object dying here may look at this
    // collection safely.
    std::vector<TERVASpoType> gone;
    gone.swap(objects_);
}

}  // namespace TERVAPP_3_12_0
