#pragma once

#include <vector>

#include "TERVAHostExport.h"
#include "TERVASpoTType.h"

namespace TERVAPP_3_12_0 {

// An ordered collection of spatial objects. The collection holds its own
// reference to each object it holds (a TERVASpoType), so an object stays
// alive while it is in the collection, whatever happens to the handle it was
// appended from.
//
// Not thread-safe.
class TERVAHOST_EXPORT TERVASpOCol {
public:
    TERVASpOCol();
    TERVASpOCol(const TERVASpOCol& other);  // the copy holds references of its own
    TERVASpOCol& operator=(const TERVASpOCol& other);
    ~TERVASpOCol();

    // Appends the object at the end, adding a reference of the collection's
    // own. An empty handle is not appended. Amortised constant time.
    void append(const TERVASpoType& object);

    unsigned int getCount() const { return static_cast<unsigned int>(objects_.size()); }
    // The handle at `index` (below getCount()), first appended first.
    const TERVASpoType& operator[](unsigned int index) const { return objects_[index]; }

    // Releases every reference and empties the collection.
    void clear();

    std::vector<TERVASpoType>::const_iterator begin() const { return objects_.begin(); }
    std::vector<TERVASpoType>::const_iterator end() const { return objects_.end(); }

private:
    std::vector<TERVASpoType> objects_;
};

}  // namespace TERVAPP_3_12_0
