/*
 * Defines the session's virtual destructor, which has no state to release.
 */
#include "TERVASession.h"

namespace TERVAPP_3_12_0 {

TERVASession::~TERVASession() = default;

}  // namespace TERVAPP_3_12_0
