/*
 * Builds annotators that own their attribute name, and clones them.
 */
#include "TERVAAnnotator.h"

namespace TERVAPP_3_12_0 {

TERVAAnnotator::TERVAAnnotator(const char* attributeName)
    : attributeName_(attributeName != nullptr ? attributeName : "") {}

TERVAAnnotator::~TERVAAnnotator() = default;

// Slices a derived object whose class does not override this.
TERVAAnnotator* TERVAAnnotator::copy() const { return new TERVAAnnotator(*this); }

}  // namespace TERVAPP_3_12_0
