#pragma once

// The map factory of the format "gdal" (see TervaGdalPlugIn.h for what it
// builds and the status codes it reports).

#include "TERVAMap.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVAMap;
using TERVAPP_3_12_0::TERVASession;
using TERVAPP_3_12_0::TERVASpatialAgentFileInterface;
using TERVAPP_3_12_0::TERVASpOCol;
using TERVAPP_3_12_0::TERVASpoTType;

TERVASpoTType<TERVAMap> createGdalMap(const TERVASession& session, TERVASpOCol& objects,
                                      const TERVASpatialAgentFileInterface& agentFile,
                                      long& status);

}  // namespace terva_gdal
