/*
 * Stores pairs of functions by name in the shared database-callback registry and forwards later
 * requests for connections and attributes to them. A pair must be registered before a request
 * names it; otherwise the request gets an empty result and a status that tells which kind of
 * callback was lacking. The agent class passes its registrations straight on to the file
 * interface, so both classes fill the same registry.
 */
#include "TERVADBAttributes.h"
#include "agent/TERVARegistry.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

void TERVASpatialAgentFileInterface::registerDatabaseCallbacks(const char* name,
                                                               ConnectionGetter connectionGetter,
                                                               AttributeGetter attributeGetter) {
    // Either getter may be null, but not both; the look-ups below each test the half they need.
    if (name == nullptr || (connectionGetter == nullptr && attributeGetter == nullptr)) return;
    registry::databaseCallbacks().add(name, {connectionGetter, attributeGetter});
}

TERVAType<TERVADBConnection> TERVASpatialAgentFileInterface::getConnection(
    const char* name, const char* text1, const char* text2, const char* text3, long& status) const {
    // The earliest registration under a name answers, so a later one does not supply a getter that
    // the first left null.
    const registry::DatabaseCallbacks* found = registry::databaseCallbacks().findFirst(name);
    if (found == nullptr || found->connection == nullptr) {
        status = TERVAStatus::NO_CONNECTION_CALLBACKS;
        return TERVAType<TERVADBConnection>();
    }
    return found->connection(text1, text2, text3, status);
}

TERVAType<TERVADBAttributes> TERVASpatialAgentFileInterface::getdbAttribute(
    const char* name, const char* text1, const char* text2, const char* text3, const char* text4,
    const TERVADBConnection& connection, long& status) {
    const registry::DatabaseCallbacks* found = registry::databaseCallbacks().findFirst(name);
    if (found == nullptr || found->attributes == nullptr) {
        status = TERVAStatus::NO_ATTRIBUTE_CALLBACKS;
        return TERVAType<TERVADBAttributes>();
    }
    // Past the checks, status is left to the callback; nothing here clears it first.
    return found->attributes(text1, text2, text3, text4, connection, status);
}

void TERVASpatialAgent::registerDatabaseCallbacks(
    const char* name, TERVASpatialAgentFileInterface::ConnectionGetter connectionGetter,
    TERVASpatialAgentFileInterface::AttributeGetter attributeGetter) {
    TERVASpatialAgentFileInterface::registerDatabaseCallbacks(name, connectionGetter,
                                                              attributeGetter);
}

}  // namespace TERVAPP_3_12_0
