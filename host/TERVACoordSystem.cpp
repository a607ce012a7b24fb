/*
 * Stores a coordinate system's name, mapping null to empty because std::string needs a non-null
 * pointer.
 */
#include "TERVACoordSystem.h"

namespace TERVAPP_3_12_0 {

TERVACoordSystem::TERVACoordSystem(const char* name) : name_(name != nullptr ? name : "") {}

}  // namespace TERVAPP_3_12_0
