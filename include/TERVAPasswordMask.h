#pragma once

#include <cstddef>
#include <string>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// `text` with the password of every database connection string in it
// replaced by "***", for anything that shows a connection string or a
// message that may hold one (listings, maps, logs, status details). Stored
// files keep the real value: only what is shown is masked.
//
// Masked, wherever they appear in `text`:
//   - a keyword/value pair "password=VALUE" of a libpq connection string
//     (as in GDAL's "PG:host=db password=VALUE"): the keyword at the start
//     of the text or after a blank, ':', ';', '?', '&' or a quote, any
//     letter case, blanks allowed around '='. VALUE is a single-quoted
//     text (with backslash escapes), or runs to the next blank (after '?'
//     or '&', the query of a URI, to the next '&' or '#' or blank);
//     "password=***" or "password='***'" results;
//   - the password of a URI's user information, "postgresql://user:VALUE@"
//     (also "postgres://"), which becomes "user:***@".
// Everything else is kept byte for byte; a text without a password comes
// back unchanged.
//
// Thread-safe.
TERVALAYER_EXPORT std::string TERVAMaskPasswords(const std::string& text);

// The same for the `length` bytes at `text` (which may hold NUL bytes),
// for callers that show many texts and few passwords: a text without a
// password costs no copy. Returns false and leaves `masked` as it was when
// nothing is masked (the text is to be shown as it is); otherwise true,
// with `masked` set to the masked text.
TERVALAYER_EXPORT bool TERVAMaskPasswords(const char* text, std::size_t length,
                                          std::string& masked);

}  // namespace TERVAPP_3_12_0
