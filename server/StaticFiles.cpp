/*
 * Fills a table from URL path to content and type, and answers requests from it without touching
 * the disk. The built-in page and the files of a directory are added first, with file names
 * filtered before they become keys; look-ups then decode the path once and search for an exact
 * match. Filling must be finished before threads start to look up, as the table has no lock.
 */
#include "StaticFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "WebPage.h"
#include "WmsParameters.h"

namespace terva_server {

namespace {

// Leaflet's files are a few hundred kilobytes; anything much larger in the
// folder is not part of the page.
constexpr long kLargestFile = 4 * 1024 * 1024;

// Refusing a leading dot also drops "." and "..", so the walk over subdirectories cannot climb out
// of the folder. The characters let through need no percent-escape in a URL.
bool isPlainName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

std::vector<std::string> plainEntries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        if (isPlainName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir gives names in no set order; sorting makes the order of loading repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::string contentTypeOf(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".map", "application/json"},
    };
    for (const auto& type : kTypes) {
        const std::string extension = type.first;
        // Compares the end of the name and is case-sensitive: "leaflet.js.map" is JSON by its last
        // extension, while "logo.PNG" falls through to the general binary type.
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return type.second;
    }
    return "application/octet-stream";
}

void StaticFiles::addPage() {
    files_["/"] = File{"text/html; charset=utf-8", pageHtml()};
    // Copies the entry set just above, so "/" must be filled first.
    files_["/index.html"] = files_["/"];
    files_["/map.js"] = File{"text/javascript; charset=utf-8", pageScript()};
}

unsigned int StaticFiles::addDirectory(const std::string& prefix, const std::string& directory) {
    unsigned int added = 0;
    // Regular files only: links and devices are left out.
    const auto addFiles = [&](const std::string& urlPrefix, const std::string& folder) {
        for (const std::string& name : plainEntries(folder)) {
            const std::string path = folder + "/" + name;
            struct stat info;
            // lstat does not follow links, so a link shows up as a link and fails the regular-file
            // test below. Files that vanish or cannot be read are passed over without being
            // counted.
            if (lstat(path.c_str(), &info) != 0) continue;
            if (S_ISREG(info.st_mode) && info.st_size <= kLargestFile) {
                File file{contentTypeOf(name), {}};
                if (readFile(path, file.content)) {
                    // A file whose URL path is already in the table replaces the earlier entry,
                    // and still adds to the count.
                    files_[urlPrefix + name] = std::move(file);
                    ++added;
                }
            }
        }
    };
    addFiles(prefix, directory);
    // addFiles does not recurse, which keeps the depth at one level. With prefix "/lib/", a folder
    // "images" holding "a.png" is served as "/lib/images/a.png".
    for (const std::string& name : plainEntries(directory)) {
        struct stat info;
        const std::string folder = directory + "/" + name;
        if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            addFiles(prefix + name + "/", folder);
    }
    return added;
}

// "/%6dap.js" finds "/map.js", but a doubly encoded path is decoded only once and does not match.
// The pointer refers to the table's own entry, so it must not be used after that entry is
// replaced.
const StaticFiles::File* StaticFiles::find(const std::string& path) const {
    std::string decoded;
    if (!percentDecode(path, decoded)) return nullptr;
    // "+" is a blank only in queries; paths here have neither.
    const auto found = files_.find(path.find('+') == std::string::npos ? decoded : path);
    return found == files_.end() ? nullptr : &found->second;
}

}  // namespace terva_server
