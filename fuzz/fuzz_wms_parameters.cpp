// The request-parameter reader of the map server on arbitrary query text,
// then every value reader on every value found.
//
// Properties:
//  - parse either succeeds, or fails with a reason and keeps nothing;
//  - every name found is looked up again by its lower-case form, and no
//    value holds a NUL byte;
//  - a size or pixel accepted lies in its range; a box accepted has four
//    finite numbers, each minimum below its maximum.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "server/WmsParameters.h"

using namespace terva_server;
using terva_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    WmsParameters parameters;
    std::string error;
    if (!parameters.parse(query, error)) {
        if (error.empty() || parameters.size() != 0) fail("a refusal without a reason");
        return 0;
    }
    // The names, read back from the query the way the reader splits it.
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        std::string name;
        if (!percentDecode(item.substr(0, item.find('=')), name))
            fail("an accepted name does not decode");
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const std::string* value = parameters.find(lower);
        if (value == nullptr) fail("a name is not found in lower case");
        if (value->find('\0') != std::string::npos) fail("a value holds a NUL byte");

        unsigned int number = 0;
        if (parseSize(*value, 4096, number) && (number < 1 || number > 4096))
            fail("a size outside its range");
        if (parsePixel(*value, 100, number) && number >= 100) fail("a pixel outside its range");
        std::array<double, 4> box{};
        if (parseBbox(*value, box)) {
            for (double v : box)
                if (!std::isfinite(v)) fail("a box with a number that is not finite");
            if (!(box[0] < box[2] && box[1] < box[3])) fail("an inverted box");
        }
        std::uint32_t rgb = 0;
        if (parseColour(*value, rgb) && rgb > 0xffffff) fail("a colour above 0xFFFFFF");
        bool flag = false;
        parseBoolean(*value, flag);
        for (const std::string& item2 : splitList(*value))
            if (item2.find(',') != std::string::npos) fail("a list item with a comma");
    }
    return 0;
}
