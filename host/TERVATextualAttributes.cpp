/*
 * Owns private copies of three texts, beside a number and a shared pointer to database attributes.
 * Copying and assigning duplicate the texts through copyText but only share the database
 * attributes.
 */
#include "TERVATextualAttributes.h"

#include <cstring>

namespace TERVAPP_3_12_0 {

namespace {

std::unique_ptr<char[]> copyText(const char* text) {
    if (text == nullptr) return nullptr;
    // The extra byte holds the terminator, so an empty text becomes a one-byte buffer and stays
    // distinct from null.
    const size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

}  // namespace

TERVATextualAttributes::TERVATextualAttributes(const char* name, const char* label,
                                               const char* description, unsigned int number)
    : name_(copyText(name)),
      label_(copyText(label)),
      description_(copyText(description)),
      number_(number) {}

TERVATextualAttributes::TERVATextualAttributes(const TERVATextualAttributes& other)
    : name_(copyText(other.name_.get())),
      label_(copyText(other.label_.get())),
      description_(copyText(other.description_.get())),
      number_(other.number_),
      dbAttributes_(other.dbAttributes_) {}

TERVATextualAttributes& TERVATextualAttributes::operator=(const TERVATextualAttributes& other) {
    if (this != &other) {
        name_ = copyText(other.name_.get());
        label_ = copyText(other.label_.get());
        description_ = copyText(other.description_.get());
        number_ = other.number_;
        dbAttributes_ = other.dbAttributes_;
    }
    return *this;
}

TERVATextualAttributes::~TERVATextualAttributes() = default;

void TERVATextualAttributes::setDBAttributes(TERVAType<TERVADBAttributes> attributes) {
    // Only this object's pointer is replaced, so copies keep the earlier attributes. reset deletes
    // the released object if allocating its control block throws, so it cannot leak.
    dbAttributes_.reset(attributes.release());
}

}  // namespace TERVAPP_3_12_0
