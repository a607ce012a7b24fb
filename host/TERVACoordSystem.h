#pragma once

#include <string>

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Names the coordinate system of a data set (for instance "EPSG:4326").
// A value type: copies are independent. A null or empty name stands for an
// unknown coordinate system.
class TERVAHOST_EXPORT TERVACoordSystem {
public:
    // Keeps a copy of `name`; null gives the empty name.
    TERVACoordSystem(const char* name = nullptr);

    // The name; never null (empty when unknown). Valid until the value is
    // assigned to or destroyed.
    const char* getName() const { return name_.c_str(); }
    bool isUnknown() const { return name_.empty(); }

    // Names are compared byte for byte.
    bool operator==(const TERVACoordSystem& other) const { return name_ == other.name_; }
    bool operator!=(const TERVACoordSystem& other) const { return name_ != other.name_; }

private:
    std::string name_;
};

}  // namespace TERVAPP_3_12_0
