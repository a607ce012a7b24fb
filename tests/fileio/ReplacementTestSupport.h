#pragma once

// What the file replacement's tests share on every platform: a whole
// replacement in one call.

#include <cstdio>
#include <string>

#include "fileio/TERVAFileReplacement.h"

namespace terva_test {

// Replaces the content of `path` by `content`: whether the commit succeeded.
inline bool replaceWith(const std::string& path, const std::string& content) {
    TERVAPP_3_12_0::fileio::FileReplacement out(path.c_str());
    if (!out.isOpen()) return false;
    std::fwrite(content.data(), 1, content.size(), out.stream());
    return out.commit();
}

}  // namespace terva_test
