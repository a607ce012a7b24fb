#pragma once

// Image layer creation helpers. Internal.

#include "TERVAColour.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {
namespace imagelayers {

// Reads a colour token "(r,g,b)" or "(r,g,b,a)" into `colour`. r, g and b
// are integers 0..255; a is a fraction 0..1, or a value above 1 up to 255
// that is scaled by 1/255; without a readable fourth value alpha is 1.0.
// Anything after the fourth value is ignored. Returns 0 or
//   108923  the token does not begin with "(" or does not end with ")";
//   108924  the token cannot be read at all;
//   108925 / 108926 / 108927  red / green / blue cannot be read (a negative
//           component counts as unreadable: components are unsigned);
//   108928  alpha below 0 or above 255;
//   108929 / 108930 / 108931  red / green / blue above 255.
// The colour is changed only when the whole token is accepted.
long parseColourToken(const TERVAUString& token, TERVARGBColour& colour);

}  // namespace imagelayers
}  // namespace TERVAPP_3_12_0
