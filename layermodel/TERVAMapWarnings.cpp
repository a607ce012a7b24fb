/*
 * Collects warnings in order of arrival under one mutex, which adding, reading, summing and
 * clearing each take. Readers get copies, so what they hold stays valid when another thread adds
 * or clears.
 */
#include "TERVAMapWarnings.h"

#include <utility>

namespace TERVAPP_3_12_0 {

void TERVAMapWarnings::add(const char* layerName, KIND kind, long code, const char* text,
                           unsigned long count) {
    Warning warning;
    warning.layerName = layerName != nullptr ? layerName : "";
    warning.kind = kind;
    warning.code = code;
    warning.text = text != nullptr ? text : "";
    warning.count = count;
    add(std::move(warning));
}

void TERVAMapWarnings::add(Warning warning) {
    // A kind outside the known range is filed as OTHER, so countOf() finds it there.
    if (warning.kind < INVALID_GEOMETRY || warning.kind > OTHER) warning.kind = OTHER;
    const std::lock_guard<std::mutex> lock(mutex_);
    warnings_.push_back(std::move(warning));
}

std::size_t TERVAMapWarnings::getCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return warnings_.size();
}

TERVAMapWarnings::Warning TERVAMapWarnings::get(std::size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // An index past the end gives a default Warning; the list may have been cleared since
    // getCount() was asked.
    return index < warnings_.size() ? warnings_[index] : Warning();
}

std::vector<TERVAMapWarnings::Warning> TERVAMapWarnings::getAll() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return warnings_;
}

unsigned long TERVAMapWarnings::countOf(const char* layerName, KIND kind) const {
    const char* name = layerName != nullptr ? layerName : "";
    const std::lock_guard<std::mutex> lock(mutex_);
    // Sums the counts, not the entries: two matching warnings with counts 3 and 4 give 7. A null
    // layer name matches those added with null or "".
    unsigned long sum = 0;
    for (const Warning& warning : warnings_)
        if (warning.kind == kind && warning.layerName == name) sum += warning.count;
    return sum;
}

void TERVAMapWarnings::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    warnings_.clear();
}

// OTHER and values outside the enum share the last return.
const char* TERVAMapWarnings::kindName(KIND kind) {
    switch (kind) {
        case INVALID_GEOMETRY:
            return "invalid geometry";
        case NO_COORD_SYSTEM:
            return "no coordinate system";
        case LAYER_LEFT_OUT:
            return "layer left out";
        case OTHER:
            break;
    }
    return "warning";
}

}  // namespace TERVAPP_3_12_0
