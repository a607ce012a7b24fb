#pragma once

#include "TERVAArray.h"
#include "TERVAHostExport.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

// The description of one attribute of a data source: its name, the name of
// its type (as the source calls it, for instance "varchar") and its size (in
// the source's units; 0 when it has none). A value type.
class TERVAHOST_EXPORT TERVAMetaAttribute {
public:
    // Empty name and type name, size 0.
    TERVAMetaAttribute() = default;
    TERVAMetaAttribute(const TERVAUString& name, const TERVAUString& typeName, unsigned int size)
        : name_(name), typeName_(typeName), size_(size) {}

    const TERVAUString& getName() const { return name_; }
    const TERVAUString& getTypeName() const { return typeName_; }
    unsigned int getSize() const { return size_; }

    // Equal when name, type name and size are all equal.
    bool operator==(const TERVAMetaAttribute& other) const {
        return name_ == other.name_ && typeName_ == other.typeName_ && size_ == other.size_;
    }
    bool operator!=(const TERVAMetaAttribute& other) const { return !(*this == other); }

private:
    TERVAUString name_;
    TERVAUString typeName_;
    unsigned int size_ = 0;
};

// A connection to a database, as a database plug-in opens it. Abstract: the
// plug-in derives its own connection.
class TERVAHOST_EXPORT TERVADBConnection {
public:
    virtual ~TERVADBConnection();

protected:
    TERVADBConnection() = default;
    TERVADBConnection(const TERVADBConnection&) = default;
    TERVADBConnection& operator=(const TERVADBConnection&) = default;
};

// The attributes a database holds for a set of objects. Abstract: a plug-in
// derives the attributes of its own source.
class TERVAHOST_EXPORT TERVADBAttributes {
public:
    virtual ~TERVADBAttributes();

    // The descriptions of the attributes, by value (the caller's). `status`
    // is 0 on success; on failure the array holds what could be described.
    virtual TERVAArray<TERVAMetaAttribute> getAttribInfo(long& status) const = 0;

protected:
    TERVADBAttributes() = default;
    TERVADBAttributes(const TERVADBAttributes&) = default;
    TERVADBAttributes& operator=(const TERVADBAttributes&) = default;
};

// Database attributes given by a fixed list of descriptions, for plug-ins
// whose attributes are known up front.
class TERVAHOST_EXPORT TERVAFixedDBAttributes : public TERVADBAttributes {
public:
    TERVAFixedDBAttributes() = default;
    explicit TERVAFixedDBAttributes(const TERVAArray<TERVAMetaAttribute>& attributes)
        : attributes_(attributes) {}

    // Adds one description at the end.
    void add(const TERVAMetaAttribute& attribute) { attributes_.append(attribute); }

    // A copy of the list; status 0.
    TERVAArray<TERVAMetaAttribute> getAttribInfo(long& status) const override;

private:
    TERVAArray<TERVAMetaAttribute> attributes_;
};

}  // namespace TERVAPP_3_12_0
