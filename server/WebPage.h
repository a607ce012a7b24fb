#pragma once

// The web map page served at "/": its HTML and its script, built into the
// program from server/page/ (see server/CMakeLists.txt).

#include <string>

namespace terva_server {

const std::string& pageHtml();
const std::string& pageScript();

}  // namespace terva_server
