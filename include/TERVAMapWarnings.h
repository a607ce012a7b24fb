#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// The warnings of one map: what a data-type plug-in noticed while it built
// the map and did not fail it for, for the application to show (or not).
// Every layer map carries one list (TERVALayerMap::getWarnings).
//
// A warning names the layer it is about, says what kind of thing happened,
// carries a status code that tells it exactly (a plug-in's own code; 0 when
// the plug-in has none for it), a text for a person and the number of
// items it is about (for instance how many geometries of the layer are not
// valid). Warnings stay in the order they were added.
//
// Thread-safety: add, getCount, getAll and clear may be called from several
// threads at once (a plug-in may build layers in parallel); get returns a
// copy for the same reason.
class TERVALAYER_EXPORT TERVAMapWarnings {
public:
    enum KIND : int {
        // Geometries of the layer are not valid; they are kept (the plug-in
        // documents how relations treat them). `count` is how many.
        INVALID_GEOMETRY = 0,
        // The layer's data names no coordinate reference system; it is taken
        // as the map's.
        NO_COORD_SYSTEM = 1,
        // The layer is not in the map (its data could not be read); the text
        // says why.
        LAYER_LEFT_OUT = 2,
        // Anything else; the text says what.
        OTHER = 3,
    };

    struct Warning {
        std::string layerName;  // UTF-8; "" for the map as a whole
        KIND kind = OTHER;
        long code = 0;
        std::string text;  // UTF-8, one line, no layer name in front
        unsigned long count = 1;
    };

    TERVAMapWarnings() = default;
    TERVAMapWarnings(const TERVAMapWarnings&) = delete;
    TERVAMapWarnings& operator=(const TERVAMapWarnings&) = delete;

    // Adds a warning at the end. A null `layerName` or `text` counts as "";
    // a kind outside KIND becomes OTHER.
    void add(const char* layerName, KIND kind, long code, const char* text,
             unsigned long count = 1);
    void add(Warning warning);

    std::size_t getCount() const;
    // A copy of warning `index` (below getCount()); a default Warning when
    // the index is out of range.
    Warning get(std::size_t index) const;
    // A copy of all warnings, in order.
    std::vector<Warning> getAll() const;
    // The sum of `count` over the warnings of `kind` about `layerName` (byte
    // for byte): for instance how many invalid geometries a layer holds.
    unsigned long countOf(const char* layerName, KIND kind) const;

    void clear();

    // "invalid geometry", "no coordinate system", "layer left out" or
    // "warning" (OTHER and any other value). Static text.
    static const char* kindName(KIND kind);

private:
    mutable std::mutex mutex_;
    std::vector<Warning> warnings_;
};

}  // namespace TERVAPP_3_12_0
