#pragma once

#include "TERVAHostExport.h"
#include "TERVAType.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

// One attribute value of a spatial object. Abstract: a value is copied
// through its own virtual copy, so a caller can keep a value without knowing
// its concrete type.
class TERVAHOST_EXPORT TERVADataItem {
public:
    virtual ~TERVADataItem();

    // A heap copy of the value of the same concrete type, owned by the
    // caller. Never empty for the items of this library.
    virtual TERVAType<TERVADataItem> copy() const = 0;

protected:
    TERVADataItem() = default;
    TERVADataItem(const TERVADataItem&) = default;
    TERVADataItem& operator=(const TERVADataItem&) = default;
};

// A text value.
class TERVAHOST_EXPORT TERVATextItem : public TERVADataItem {
public:
    explicit TERVATextItem(const TERVAUString& text) : text_(text) {}

    const TERVAUString& getText() const { return text_; }
    TERVAType<TERVADataItem> copy() const override;

private:
    TERVAUString text_;
};

// A number value.
class TERVAHOST_EXPORT TERVANumberItem : public TERVADataItem {
public:
    explicit TERVANumberItem(double value) : value_(value) {}

    double getValue() const { return value_; }
    TERVAType<TERVADataItem> copy() const override;

private:
    double value_;
};

}  // namespace TERVAPP_3_12_0
