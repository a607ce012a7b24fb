#pragma once

// The map factory of the format "gdal" (see TervaGdalPlugIn.h for what it
// builds and the status codes it reports).

#include "TERVAMap.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"

namespace terva_gdal {

using namespace TERVAPP_3_12_0;

TERVASpoTType<TERVAMap> createGdalMap(const TERVASession& session, TERVASpOCol& objects,
                                      const TERVASpatialAgentFileInterface& agentFile,
                                      long& status);

}  // namespace terva_gdal
