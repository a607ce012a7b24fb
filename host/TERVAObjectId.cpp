/*
 * Adds to and merges id collections, and walks them by index.
 */
#include "TERVAObjectId.h"

#include <iterator>

namespace TERVAPP_3_12_0 {

void TERVAOIdCol::add(const TERVAObjectId& id, TERVA::WHICH_END end) {
    if (end == TERVA::HEAD)
        ids_.push_front(id);
    else
        ids_.push_back(id);
}

void TERVAOIdCol::takeOver(TERVAOIdCol& other) {
    // Without this check, the final clear would empty the collection itself.
    if (&other == this) return;
    if (ids_.empty()) {
        ids_.swap(other.ids_);
    } else {
        ids_.insert(ids_.end(), other.ids_.begin(), other.ids_.end());
    }
    other.ids_.clear();
}

bool TERVAOIdColIter::head() {
    position_ = 0;
    return collection_.getCount() > 0;
}

bool TERVAOIdColIter::next() {
    // Stops at the count, so further calls past the end keep returning false.
    if (position_ < collection_.getCount()) ++position_;
    return position_ < collection_.getCount();
}

}  // namespace TERVAPP_3_12_0
