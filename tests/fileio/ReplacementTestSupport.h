#pragma once

// What the file replacement's tests share on every platform: the names in
// a directory and a whole replacement in one call.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/TERVAFileReplacement.h"

namespace terva_test {

// The names in `directory` (hidden ones included), sorted.
inline std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the content of `path` by `content`: whether the commit succeeded.
inline bool replaceWith(const std::string& path, const std::string& content) {
    TERVAPP_3_12_0::fileio::FileReplacement out(path.c_str());
    if (!out.isOpen()) return false;
    std::fwrite(content.data(), 1, content.size(), out.stream());
    return out.commit();
}

}  // namespace terva_test
