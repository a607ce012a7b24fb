#include "TERVARegistry.h"

namespace TERVAPP_3_12_0 {
namespace registry {

Registry<TERVASpatialAgent::MapFactory>& dataTypePlugIns() {
    static Registry<TERVASpatialAgent::MapFactory> instance;
    return instance;
}

Registry<DatabaseCallbacks>& databaseCallbacks() {
    static Registry<DatabaseCallbacks> instance;
    return instance;
}

Registry<TERVASpatialAgentFileInterface::ImageOpener>& imageOpeners() {
    static Registry<TERVASpatialAgentFileInterface::ImageOpener> instance;
    return instance;
}

}  // namespace registry
}  // namespace TERVAPP_3_12_0
