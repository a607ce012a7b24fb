// A plug-in for the loader's tests whose registration loads another plug-in
// (NESTED_PLUGIN) through a loader of its own, registers the format
// "nesting" and then fails with 4300.

#include "TERVAMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASpatialAgent.h"
#include "TERVASpoTType.h"

using namespace TERVAPP_3_12_0;

namespace {

TERVASpoTType<TERVAMap> buildNothing(const TERVASession&, TERVASpOCol&,
                                     const TERVASpatialAgentFileInterface&, long& status) {
    status = 4300;
    return TERVASpoTType<TERVAMap>();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long terva_plugin_register(void) {
    TERVAPlugInLoader inner;
    if (inner.load(NESTED_PLUGIN) != 0) return 4301;
    TERVASpatialAgent::addDataTypePlugIn("nesting", &buildNothing);
    return 4300;
}
