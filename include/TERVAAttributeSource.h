#pragma once

#include "TERVADataItem.h"
#include "TERVALayerExport.h"
#include "TERVAType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

// One place a layer feature takes attribute values from: a database row, a
// record of the plug-in's data file, a set of computed values ...
//
// A concrete feature hands its sources out through
// TERVALayerFeature::getAttributeSources, in the order they are to be asked;
// TERVALayerFeature::getAttribute asks them by name. Sources belong to the
// feature (or to whatever the feature borrows them from): the library never
// deletes one and keeps no pointer to one beyond the call it was handed out
// for.
//
// Abstract; a plug-in derives its own sources. Thread-safety is the
// plug-in's; the library calls a source only on the thread that called the
// feature.
class TERVALAYER_EXPORT TERVAAttributeSource {
public:
    virtual ~TERVAAttributeSource();

    // True when the source holds an attribute named `name` (the plug-in
    // decides how names compare). Must not fail; a source that cannot tell
    // answers false.
    virtual bool hasAttribute(const TERVAUString& name) const = 0;

    // The value of the attribute `name`, in a holder owned by the caller.
    // Sets `status`: 0 on success, any other value when the value could not
    // be fetched (the holder is then normally empty; whatever it holds is
    // discarded by TERVALayerFeature::getAttribute). An empty holder with
    // status 0 stands for an attribute without a value. Only called for a
    // name that hasAttribute answered true for.
    virtual TERVAType<TERVADataItem> getAttribute(const TERVAUString& name, long& status) const = 0;

protected:
    TERVAAttributeSource() = default;
    TERVAAttributeSource(const TERVAAttributeSource&) = default;
    TERVAAttributeSource& operator=(const TERVAAttributeSource&) = default;
};

}  // namespace TERVAPP_3_12_0
