// A plug-in for the loader's tests, built twice (TWIN is "first" or
// "second", TWIN_STATUS what its callbacks report): both builds register
// the format, image opener and database callbacks "twin", and each a format
// of its own, "twin-TWIN".

#include "TERVADBAttributes.h"
#include "TERVAMap.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"

using namespace TERVAPP_3_12_0;

namespace {

TERVASpoTType<TERVAMap> buildNothing(const TERVASession&, TERVASpOCol&,
                                     const TERVASpatialAgentFileInterface&, long& status) {
    status = TWIN_STATUS;
    return TERVASpoTType<TERVAMap>();
}

void openNothing(const char*, TERVAImageGeoHeader*&, TERVAFileImage*&, const TERVACoordSystem*) {}

TERVAType<TERVADBConnection> connectNowhere(const char*, const char*, const char*, long& status) {
    status = TWIN_STATUS;
    return TERVAType<TERVADBConnection>();
}

TERVAType<TERVADBAttributes> noAttributes(const char*, const char*, const char*, const char*,
                                          const TERVADBConnection&, long& status) {
    status = TWIN_STATUS;
    return TERVAType<TERVADBAttributes>();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long terva_plugin_register(void) {
    TERVASpatialAgent::addDataTypePlugIn("twin", &buildNothing);
    TERVASpatialAgent::addDataTypePlugIn("twin-" TWIN, &buildNothing);
    TERVASpatialAgentFileInterface::registerImageCallbacks("twin", &openNothing);
    TERVASpatialAgentFileInterface::registerDatabaseCallbacks("twin", &connectNowhere,
                                                              &noAttributes);
    return 0;
}
