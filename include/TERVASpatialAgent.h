#pragma once

#include <memory>

#include "TERVALayerExport.h"
#include "TERVAObject.h"

namespace TERVAPP_3_12_0 {

// The entry point for an application that holds the path of an agent file
// and wants a map.
class TERVALAYER_EXPORT TERVASpatialAgent : public TERVAObject {
public:
    // One tag/value pair of the agent file, shared by its header and its
    // records.
    //
    // Both strings are owned heap copies. After a successful setTag both are
    // non-empty and carry no leading or trailing whitespace (the C locale's
    // set: blank, tab, LF, VT, FF, CR). The pair does not lower-case
    // anything: the header and the record lower-case names before they call
    // setTag.
    class TERVALAYER_EXPORT tagInfo {
    public:
        // Both strings null.
        tagInfo();
        // Deep copy of both strings (null stays null).
        tagInfo(const tagInfo& other);
        tagInfo& operator=(const tagInfo& other);
        ~tagInfo();

        // Trims copies of both texts and stores them, releasing the old
        // ones. Returns 0, or 100001 when either text is null, empty or
        // whitespace only; the pair then keeps its previous strings.
        long setTag(const char* tagName, const char* tagValue);

        // The stored strings, owned by the pair; null before the first
        // successful setTag. Valid until the next successful setTag or the
        // pair's destruction.
        const char* getTag() const { return tag_.get(); }
        const char* getValue() const { return value_.get(); }

    private:
        std::unique_ptr<char[]> tag_;
        std::unique_ptr<char[]> value_;
    };
};

}  // namespace TERVAPP_3_12_0
