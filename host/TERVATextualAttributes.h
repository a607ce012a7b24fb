#pragma once

#include <memory>

#include "TERVADBAttributes.h"
#include "TERVAHostExport.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// The descriptive attributes of a geographic feature: a name, a label, a
// description (each a narrow text, absent when given null), a number the
// creator attaches (for a layer of an agent file, the number it was given;
// this library does not interpret it), and optional database attributes.
//
// Copies share the database attributes: they are reachable read-only
// (getDBAttributes is const), so sharing is safe, and the last copy that
// holds them destroys them. Changing them with setDBAttributes affects only
// the attributes object it is called on.
//
// Not thread-safe; copies may be used on separate threads.
class TERVAHOST_EXPORT TERVATextualAttributes {
public:
    // Keeps copies of the three texts (null stays null). No database
    // attributes.
    TERVATextualAttributes(const char* name, const char* label, const char* description,
                           unsigned int number);
    TERVATextualAttributes(const TERVATextualAttributes& other);
    TERVATextualAttributes& operator=(const TERVATextualAttributes& other);
    virtual ~TERVATextualAttributes();

    // The texts as given, or null; owned by the attributes, valid until they
    // are assigned to or destroyed.
    const char* getName() const { return name_.get(); }
    const char* getLabel() const { return label_.get(); }
    const char* getDescription() const { return description_.get(); }
    unsigned int getNumber() const { return number_; }

    // The database attributes, or null when there are none. Valid while
    // this object (or a copy sharing them) holds them.
    const TERVADBAttributes* getDBAttributes() const { return dbAttributes_.get(); }

    // Takes the database attributes over from the holder (an empty holder
    // removes them).
    void setDBAttributes(TERVAType<TERVADBAttributes> attributes);

private:
    std::unique_ptr<char[]> name_;
    std::unique_ptr<char[]> label_;
    std::unique_ptr<char[]> description_;
    unsigned int number_;
    std::shared_ptr<const TERVADBAttributes> dbAttributes_;
};

}  // namespace TERVAPP_3_12_0
