/*
 * Holds the three process-wide registries and answers count, name and lookup queries about them
 * for callers that pass a Kind. Each query goes through withRegistry, which picks the registry and
 * runs a generic lambda on it, so one body serves registries with different callback types. A kind
 * outside the switch gives the fallback value its caller supplied.
 */
#include "agent/TERVARegistry.h"

#include "TERVARegistries.h"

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

namespace {

// Calls `read` with the registry of `kind` and returns its answer, or
// `none` for a value that is no kind.
template <typename Result, typename Read>
Result withRegistry(TERVARegistries::Kind kind, Result none, Read read) {
    switch (kind) {
        case TERVARegistries::DATA_TYPE_PLUGINS:
            return read(registry::dataTypePlugIns());
        case TERVARegistries::IMAGE_OPENERS:
            return read(registry::imageOpeners());
        case TERVARegistries::DATABASE_CALLBACKS:
            return read(registry::databaseCallbacks());
    }
    return none;
}

}  // namespace

unsigned int TERVARegistries::getCount(Kind kind) {
    return withRegistry(kind, 0u, [](const auto& entries) { return entries.getCount(); });
}

const char* TERVARegistries::getName(Kind kind, unsigned int index) {
    // The pointer refers to the string inside the registry's entry, not to a copy, so it should
    // not be kept across a later registration, which resizes that array.
    return withRegistry(kind, "", [index](const auto& entries) {
        return index < entries.getCount() ? entries.getName(index).c_str() : "";
    });
}

unsigned int TERVARegistries::find(Kind kind, const char* name) {
    // An unmatched name gives the registry's count, so callers must compare the result with
    // getCount().
    return withRegistry(kind, 0u, [kind, name](const auto& entries) {
        // Image layer creation takes the opener registered last.
        return kind == IMAGE_OPENERS ? entries.indexOfLast(name) : entries.indexOfFirst(name);
    });
}

bool TERVARegistries::isInUse(Kind kind, unsigned int index) {
    // The range test comes first because find() reports a miss as the count, which an index equal
    // to the count would match. With the same name at 0 and 1, index 0 is in use for plug-ins but
    // index 1 for image openers.
    return index < getCount(kind) && find(kind, getName(kind, index)) == index;
}

}  // namespace TERVAPP_3_12_0
