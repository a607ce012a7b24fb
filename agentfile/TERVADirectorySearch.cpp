#include "agentfile/TERVADirectorySearch.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

namespace TERVAPP_3_12_0 {
namespace agentfile {

namespace {

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The length in bytes of the character starting at `s`: a UTF-8 lead byte
// with its continuation bytes (at most four bytes in all), or one byte.
size_t characterLength(const char* s) {
    size_t length = 1;
    if (static_cast<unsigned char>(s[0]) >= 0xC0) {
        while (length < 4 && (static_cast<unsigned char>(s[length]) & 0xC0) == 0x80) ++length;
    }
    return length;
}

}  // namespace

bool matchesWildcard(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    const char* p = pattern;
    const char* n = name;
    // Where the last "*" seen resumes in the pattern, and the start of the
    // run of the name it covers. Only the last star ever needs to move: an
    // earlier star's run can always be kept as it is (the greedy rule), so
    // each mismatch just widens the last star's run by one character.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            while (*p == '*') ++p;
            starPattern = p;
            starName = n;
        } else if (*p == '?') {
            ++p;
            n += characterLength(n);
        } else if (*p != '\0' && *p == *n) {
            ++p;
            ++n;
        } else if (starPattern != nullptr) {
            starName += characterLength(starName);
            p = starPattern;
            n = starName;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

void splitSearchPattern(const char* pattern, std::string& directory, std::string& lastComponent) {
    const std::string text = pattern != nullptr ? pattern : "";
    const size_t separator = text.find_last_of("/\\");
    if (separator == std::string::npos) {
        directory = ".";
        lastComponent = text;
        return;
    }
    directory = text.substr(0, separator);
    for (char& c : directory)
        if (c == '\\') c = '/';
    if (directory.empty()) directory = "/";
    lastComponent = text.substr(separator + 1);
}

#ifdef _WIN32

std::string platformPath(const std::string& path) { return path; }

char platformSeparator() { return '\\'; }

struct DirectorySearch::Backend {
    // Owns a find handle and closes it with FindClose.
    class FindHandle {
    public:
        FindHandle() = default;
        explicit FindHandle(HANDLE handle) : handle_(handle) {}
        ~FindHandle() { reset(); }
        FindHandle(const FindHandle&) = delete;
        FindHandle& operator=(const FindHandle&) = delete;
        bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
        HANDLE get() const { return handle_; }
        void reset() {
            if (isOpen()) FindClose(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }

    private:
        HANDLE handle_ = INVALID_HANDLE_VALUE;
    };

    // `data` is declared before `handle`, so it is set up before the first
    // search fills it.
    explicit Backend(const char* pattern)
        : handle(pattern != nullptr ? FindFirstFileA(pattern, &data) : INVALID_HANDLE_VALUE),
          unreported(handle.isOpen()) {}

    // Moves to the next entry other than "." and ".."; null at the end.
    const char* next() {
        while (handle.isOpen()) {
            if (!unreported && !FindNextFileA(handle.get(), &data)) {
                handle.reset();
                break;
            }
            unreported = false;
            if (!isDotOrDotDot(data.cFileName)) return data.cFileName;
        }
        return nullptr;
    }

    WIN32_FIND_DATAA data{};
    FindHandle handle;
    bool unreported;  // `data` holds the first entry, not yet reported
};

#else

std::string platformPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

char platformSeparator() { return '/'; }

struct DirectorySearch::Backend {
    struct DirCloser {
        void operator()(DIR* dir) const { closedir(dir); }
    };

    explicit Backend(const char* pattern) {
        if (pattern == nullptr) return;
        std::string directory;
        splitSearchPattern(pattern, directory, lastComponent);
        dir.reset(opendir(directory.c_str()));
    }

    // Moves to the next matching entry other than "." and ".."; null at the
    // end.
    const char* next() {
        while (dir) {
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                dir.reset();
                break;
            }
            if (isDotOrDotDot(entry->d_name)) continue;
            if (matchesWildcard(lastComponent.c_str(), entry->d_name)) return entry->d_name;
        }
        return nullptr;
    }

    std::unique_ptr<DIR, DirCloser> dir;
    std::string lastComponent;
};

#endif

DirectorySearch::DirectorySearch(const char* pattern) : backend_(new Backend(pattern)) {}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::next() {
    const char* found = backend_->next();
    if (found == nullptr) {
        current_.clear();
        return false;
    }
    current_ = found;
    return true;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
