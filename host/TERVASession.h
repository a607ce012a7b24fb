#pragma once

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// The context an application opens its maps in. Maps are constructed with a
// session; this stand-in carries no state of its own, and a map keeps no
// reference to it, so a session may die before the maps opened in it.
class TERVAHOST_EXPORT TERVASession {
public:
    TERVASession() = default;
    TERVASession(const TERVASession&) = default;
    TERVASession& operator=(const TERVASession&) = default;
    virtual ~TERVASession();
};

}  // namespace TERVAPP_3_12_0
