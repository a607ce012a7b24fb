#pragma once

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// What a layer whose members cost a full read to count (one that stays in
// its source) knows about their number without reading them. A layer
// derives from it beside TERVALayer; an application finds it with a
// run-time type test (dynamic_cast), also across plug-in boundaries.
//
// A layer without it answers the count by a query over its cover
// (TERVALayerQuery), which is exact and cheap for a layer in memory.
class TERVALAYER_EXPORT TERVAMemberCount {
public:
    // The number the layer knows, in `count`: true when it knows one,
    // false (count left untouched) when only a full read would tell. The
    // number need not be the exact member count: `exact` is set to true
    // when it is, false when it counts what the source counts (for example
    // its features, where the layer splits a feature into several members
    // or leaves one without a geometry out). Cheap; no status.
    virtual bool knownMemberCount(unsigned long& count, bool& exact) const = 0;

protected:
    TERVAMemberCount() = default;
    TERVAMemberCount(const TERVAMemberCount&) = default;
    TERVAMemberCount& operator=(const TERVAMemberCount&) = default;
    virtual ~TERVAMemberCount();
};

}  // namespace TERVAPP_3_12_0
