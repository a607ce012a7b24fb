#pragma once

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// A read-only view of the library's three process-wide registries, for
// applications that show what is registered (a list of formats, a report of
// what a plug-in added):
//   DATA_TYPE_PLUGINS   map factories, TERVASpatialAgent::addDataTypePlugIn;
//   IMAGE_OPENERS       TERVASpatialAgentFileInterface::registerImageCallbacks;
//   DATABASE_CALLBACKS  TERVASpatialAgentFileInterface::registerDatabaseCallbacks.
// Each registry holds its entries in registration order, index 0 first; it
// only grows (one entry per registration) and is never reordered, so an
// index names the same entry for the life of the process. A name may be
// registered more than once: the look-ups of formats and database callbacks
// use the first entry of a name, image layer creation the last one
// (isInUse tells which).
//
// TERVAPlugInLoader::getRegistrant tells which plug-in added an entry.
//
// Reading does not change a registry. Like the registries themselves these
// functions take no lock: they must not overlap a registration.
class TERVALAYER_EXPORT TERVARegistries {
public:
    enum Kind { DATA_TYPE_PLUGINS = 0, IMAGE_OPENERS = 1, DATABASE_CALLBACKS = 2 };
    static constexpr int KIND_COUNT = 3;

    TERVARegistries() = delete;

    // The number of entries of the registry `kind` (0 for a value that is no
    // Kind).
    static unsigned int getCount(Kind kind);

    // The name under which entry `index` of `kind` was registered, whole and
    // as given; "" for an index out of range. The text stays valid until the
    // next registration into that registry.
    static const char* getName(Kind kind, unsigned int index);

    // True when a look-up of entry `index`'s name finds this entry: it is
    // the first of its name (data-type plug-ins, database callbacks) or the
    // last (image openers). False for an index out of range.
    static bool isInUse(Kind kind, unsigned int index);

    // The index of the entry that a look-up of `name` in `kind` finds, or
    // getCount(kind) when there is none (also for a null name).
    static unsigned int find(Kind kind, const char* name);
};

}  // namespace TERVAPP_3_12_0
