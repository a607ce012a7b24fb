#pragma once

// The platform's directory search, behind one small interface, for the
// expansion of wildcard File entries. Internal: not part of the library's
// exported surface.
//
// A pattern is a directory and a last component holding the wildcards "*"
// and "?", such as "C:\data\roads\*.des". The search reports the names
// (without directory) of the matching entries of that directory, files and
// subdirectories alike, in the order the platform gives them; "." and ".."
// are never reported.
//
// Windows: FindFirstFileA / FindNextFileA with the platform's own matching
// rules (letter case does not matter there).
//
// POSIX: both "/" and "\" separate directories, because the agent file
// joins its directories with a backslash on every platform; a directory
// whose name holds a backslash therefore cannot be searched. The directory
// is read with opendir / readdir and each name is matched against the
// pattern's last component with matchesWildcard. A pattern without any
// separator searches the current directory.
//
// The directory handle is closed when the search object is destroyed or
// when the last entry has been reported, whichever comes first.

#include <memory>
#include <string>

namespace TERVAPP_3_12_0 {
namespace agentfile {

class DirectorySearch {
public:
    // Starts the search; a pattern whose directory cannot be opened (or a
    // null pattern) reports nothing.
    explicit DirectorySearch(const char* pattern);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Moves to the next matching entry (the first one on the first call).
    // Returns false when there is none left.
    bool next();

    // The name of the entry that next() moved to; valid until the next call
    // of next() or the end of the search.
    const char* name() const { return current_.c_str(); }

private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
    std::string current_;
};

// Matching of the POSIX backend: the whole of `name` must match `pattern`,
// byte for byte and case-sensitively, where "*" stands for any run of
// characters (the empty run included) and "?" for exactly one character. A
// character is one byte, or one UTF-8 sequence (a lead byte with its
// continuation bytes), so that "?" matches the "ü" of "Zürich". At most
// length(pattern) x length(name) steps, never exponential backtracking.
bool matchesWildcard(const char* pattern, const char* name);

// Splits a pattern the way the POSIX backend does: `directory` is
// everything before the last "/" or "\", with every "\" turned into "/"
// ("/" when that is empty, "." when there is no separator at all), and
// `lastComponent` everything after it.
void splitSearchPattern(const char* pattern, std::string& directory, std::string& lastComponent);

// `path`, joined with backslashes as the agent file writes its directories,
// with the platform's directory separator: every "\" becomes "/" on POSIX
// systems; Windows takes it as it stands.
std::string platformPath(const std::string& path);

// The platform's directory separator: "\" on Windows, "/" elsewhere.
char platformSeparator();

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
