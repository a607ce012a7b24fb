/*
 * Prints an object's status on one indented line and defines the base's virtual destructor.
 */
#include "TERVAObject.h"

#include <ostream>
#include <string>

namespace TERVAPP_3_12_0 {

TERVAObject::~TERVAObject() = default;

void TERVAObject::print(std::ostream& out, unsigned int indent) const {
    out << std::string(indent, ' ') << "status " << status_ << '\n';
}

}  // namespace TERVAPP_3_12_0
