#pragma once

#include <iosfwd>

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Base of every class of the family that reports a status.
//
// The status is a signed 32-bit value (held in a long): 0 means success, any
// other value names a failure. Constructors that can fail store their result
// here; callers read it right after construction.
//
// Copy construction starts the copy with status 0: a status describes how an
// object came to be, not its contents. Copy assignment keeps the target's
// status for the same reason.
class TERVAHOST_EXPORT TERVAObject {
public:
    TERVAObject() = default;
    TERVAObject(const TERVAObject&) : status_(0) {}
    TERVAObject& operator=(const TERVAObject&) { return *this; }
    virtual ~TERVAObject();

    // Writes a short description of the object to `out`, indented by
    // `indent` blanks. The default prints the status.
    virtual void print(std::ostream& out, unsigned int indent = 0) const;

    long getStatus() const { return status_; }

protected:
    void setStatus(long status) { status_ = status; }

private:
    long status_ = 0;
};

}  // namespace TERVAPP_3_12_0
