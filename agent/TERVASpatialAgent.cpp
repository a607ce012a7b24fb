/*
 * Loads an agent file, keeps a copy of its format tag and creates a map through the factory
 * registered under that format. Loading failures are kept as the agent's status, which createMap()
 * checks first and passes on. The factory is looked up on each createMap() call, so a plug-in may
 * be registered after the agent is constructed.
 */
#include "TERVASpatialAgent.h"

#include <new>

#include "TERVAHostStatus.h"
#include "TERVAMap.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"
#include "agent/TERVARegistry.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

TERVASpatialAgent::TERVASpatialAgent(const char* fileName) : fileName_(fileName) {
    try {
        fileInterface_.reset(new TERVASpatialAgentFileInterface(fileName));
        // The interface is kept after a failed load, so getFileInterface() still returns the one
        // for this file.
        if (fileInterface_->getStatus() != 0) {
            setStatus(fileInterface_->getStatus());
            return;
        }
        const char* format = fileInterface_->getHeader().getTag("format");
        if (format == nullptr) {
            setStatus(TERVAStatus::NO_FORMAT_TAG);
            return;
        }
        format_.reset(agentfile::copyString(format));
    } catch (const std::bad_alloc&) {
        // Both members are dropped together, so no half-loaded agent remains and
        // getFileInterface() falls back to its shared instance.
        format_.reset();
        fileInterface_.reset();
        setStatus(TERVAHostStatus::OUT_OF_MEMORY);
    }
}

const TERVASpatialAgentFileInterface& TERVASpatialAgent::getFileInterface() const {
    if (fileInterface_) return *fileInterface_;
    // An agent that ran out of memory while loading: an interface without a
    // header or records, made on first use and kept for the library's life.
    static const TERVASpatialAgentFileInterface none(nullptr);
    return none;
}

TERVASpatialAgent::~TERVASpatialAgent() = default;

TERVASpoTType<TERVAMap> TERVASpatialAgent::createMap(const TERVASession& session,
                                                     TERVASpOCol& objects, long& status) {
    status = 0;
    if (getStatus() != 0 || !format_) {
        status = getStatus() != 0 ? getStatus() : TERVAStatus::NO_FORMAT_TAG;
        return TERVASpoTType<TERVAMap>();
    }
    // The first registration of a format wins; a later one under the same name is stored but not
    // chosen here.
    const MapFactory* factory = registry::dataTypePlugIns().findFirst(format_.get());
    if (factory == nullptr) {
        status = TERVAStatus::NO_PLUGIN_FOR_FORMAT;
        return TERVASpoTType<TERVAMap>();
    }
    // The dereference is valid because format_ is set only after the interface has loaded, and
    // both are reset together.
    return (*factory)(session, objects, *fileInterface_, status);
}

void TERVASpatialAgent::addDataTypePlugIn(const char* formatName, MapFactory factory) {
    // add() requires a name that is not null, and a null factory would otherwise be found and
    // called by createMap().
    if (formatName == nullptr || factory == nullptr) return;
    registry::dataTypePlugIns().add(formatName, factory);
}

}  // namespace TERVAPP_3_12_0
