#pragma once

#include <string>

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Labels the objects of a layer with the value of one of their attributes.
// Plug-ins may derive annotators of their own; each copies itself through
// the virtual copy.
class TERVAHOST_EXPORT TERVAAnnotator {
public:
    // Labels with the attribute `attributeName` (null: none yet).
    explicit TERVAAnnotator(const char* attributeName = nullptr);
    TERVAAnnotator(const TERVAAnnotator& other) = default;
    TERVAAnnotator& operator=(const TERVAAnnotator& other) = default;
    virtual ~TERVAAnnotator();

    // Never null; empty when no attribute is named.
    const char* getAttributeName() const { return attributeName_.c_str(); }

    // A heap copy of the same concrete type, owned by the caller.
    virtual TERVAAnnotator* copy() const;

private:
    std::string attributeName_;
};

}  // namespace TERVAPP_3_12_0
