// A plug-in for the loader's tests: registers a map factory under the
// format "counting" that builds no map and reports 4242, and counts how
// often its registration ran.

#include "TERVAMap.h"
#include "TERVASpatialAgent.h"
#include "TERVASpoTType.h"

using namespace TERVAPP_3_12_0;

namespace {

int registrations = 0;

TERVASpoTType<TERVAMap> buildNothing(const TERVASession&, TERVASpOCol&,
                                     const TERVASpatialAgentFileInterface&, long& status) {
    status = 4242;
    return TERVASpoTType<TERVAMap>();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long terva_plugin_register(void) {
    ++registrations;
    TERVASpatialAgent::addDataTypePlugIn("counting", &buildNothing);
    return 0;
}

__attribute__((visibility("default"))) const char* terva_plugin_status_text(long status) {
    return status == 4242 ? "the counting plug-in builds no map" : nullptr;
}

__attribute__((visibility("default"))) const char* terva_plugin_status_detail(void) {
    return "counting detail";
}

__attribute__((visibility("default"))) int counting_plugin_registrations(void) {
    return registrations;
}

}  // extern "C"
