#pragma once

// The files of the web map page, held in memory: the page itself (built
// into the program) and Leaflet's files, read once from the installed
// package.
//
// A request path selects a file by an exact look-up in the table, after
// percent-decoding; it never becomes part of a file-system path, so no
// form of "..", encoded or not, reaches a file outside the table.
//
// Thread-safety: find may be called from many threads once the table is
// filled.

#include <map>
#include <string>

namespace terva_server {

class StaticFiles {
public:
    struct File {
        std::string contentType;
        std::string content;
    };

    // Adds the built-in page at "/" ("/index.html" too) and its script.
    void addPage();

    // Adds the regular files of `directory` whose names are plain (letters,
    // digits, ".", "-", "_", not starting with "."), and those of its
    // plain-named subdirectories one level down, under `prefix` (which
    // begins and ends with "/"). Returns the number added (0 when the
    // directory cannot be read).
    unsigned int addDirectory(const std::string& prefix, const std::string& directory);

    // The file of a request path (the target without its query), or null.
    const File* find(const std::string& path) const;

private:
    std::map<std::string, File> files_;
};

// The content type of a file name, by its extension.
std::string contentTypeOf(const std::string& name);

}  // namespace terva_server
