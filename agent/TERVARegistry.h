#pragma once

// The process-wide registries of the library: data-type plug-ins, database
// callbacks and image openers. Internal.
//
// Each registry is an array of entries in registration order that grows by
// exactly one entry per registration and never shrinks. Names are kept
// whole (any length) and compared exactly and case-sensitively. Each
// registry is created on first use (a function-local static, so there is no
// static-initialisation-order hazard) and released when the library is
// unloaded. No locks: registration must not overlap other use.

#include <cstring>
#include <new>
#include <string>

#include "TERVAArray.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"

namespace TERVAPP_3_12_0 {
namespace registry {

template <typename Callbacks>
struct Entry {
    std::string name;
    Callbacks callbacks{};
};

template <typename Callbacks>
class Registry {
public:
    // Appends an entry; `name` must not be null. All or nothing: when
    // memory runs out the registry stays as it was and false comes back.
    bool add(const char* name, const Callbacks& callbacks) noexcept {
        try {
            Entry<Callbacks> entry{name, callbacks};
            const unsigned int count = entries_.getCount();
            entries_.resize(count + 1);
            entries_[count].name.swap(entry.name);
            entries_[count].callbacks = callbacks;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The first entry named `name`, or null.
    const Callbacks* findFirst(const char* name) const {
        const unsigned int index = indexOfFirst(name);
        return index < getCount() ? &entries_[index].callbacks : nullptr;
    }

    // The last entry named `name`, or null.
    const Callbacks* findLast(const char* name) const {
        const unsigned int index = indexOfLast(name);
        return index < getCount() ? &entries_[index].callbacks : nullptr;
    }

    // The index of the first / last entry named `name`, or getCount().
    unsigned int indexOfFirst(const char* name) const {
        const unsigned int count = getCount();
        if (name == nullptr) return count;
        for (unsigned int i = 0; i < count; ++i)
            if (entries_[i].name == name) return i;
        return count;
    }
    unsigned int indexOfLast(const char* name) const {
        const unsigned int count = getCount();
        if (name == nullptr) return count;
        for (unsigned int i = count; i-- > 0;)
            if (entries_[i].name == name) return i;
        return count;
    }

    // The name of entry `index`, which must be below getCount().
    const std::string& getName(unsigned int index) const { return entries_[index].name; }

    bool isEmpty() const { return entries_.getCount() == 0; }
    unsigned int getCount() const { return entries_.getCount(); }

private:
    TERVAArray<Entry<Callbacks>> entries_;
};

struct DatabaseCallbacks {
    TERVASpatialAgentFileInterface::ConnectionGetter connection = nullptr;
    TERVASpatialAgentFileInterface::AttributeGetter attributes = nullptr;
};

Registry<TERVASpatialAgent::MapFactory>& dataTypePlugIns();
Registry<DatabaseCallbacks>& databaseCallbacks();
Registry<TERVASpatialAgentFileInterface::ImageOpener>& imageOpeners();

}  // namespace registry
}  // namespace TERVAPP_3_12_0
