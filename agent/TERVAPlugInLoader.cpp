#include "TERVAPlugInLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "TERVAHostStatus.h"
#include "TERVAStatusText.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TERVAPP_3_12_0 {

namespace {

using RegisterFunction = long (*)();
using StatusTextFunction = const char* (*)(long);
using StatusDetailFunction = const char* (*)();

constexpr const char* kRegisterName = "terva_plugin_register";
constexpr const char* kStatusTextName = "terva_plugin_status_text";
constexpr const char* kStatusDetailName = "terva_plugin_status_detail";

// ---- The platform's dynamic loader -----------------------------------------

#if defined(_WIN32)
using LibraryHandle = HMODULE;
constexpr const char* kPlugInSuffix = ".dll";
constexpr char kPathListSeparator = ';';

std::string lastSystemError() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length)
                                                         : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

LibraryHandle openLibrary(const char* path, std::string& error) {
    // With a directory in the path, the plug-in's own directory is searched
    // for the libraries it depends on.
    const bool hasDirectory = std::strpbrk(path, "/\\") != nullptr;
    const LibraryHandle handle =
        LoadLibraryExA(path, nullptr, hasDirectory ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (handle == nullptr) error = lastSystemError();
    return handle;
}

template <typename Function>
Function findSymbol(LibraryHandle handle, const char* name) {
    const FARPROC address = GetProcAddress(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address, "function pointers differ in size");
    std::memcpy(&function, &address, sizeof function);
    return function;
}

void closeLibrary(LibraryHandle handle) { FreeLibrary(handle); }

// File rights on Windows are access lists, which the loader does not judge.
long checkTrusted(const std::string&, std::string&) { return 0; }
long checkDirectoryTrusted(const std::string&, std::string&) { return 0; }
#else
using LibraryHandle = void*;
constexpr const char* kPlugInSuffix = ".so";
constexpr char kPathListSeparator = ':';

LibraryHandle openLibrary(const char* path, std::string& error) {
    dlerror();  // forget any earlier message
    // RTLD_LOCAL: a plug-in's symbols stay its own; it reaches the layer
    // library through its own link to it, which is the process's copy.
    LibraryHandle handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "the dynamic loader gave no reason";
        // The loader's message names the file itself, which the caller's
        // message does too.
        const std::string named = std::string(path) + ": ";
        if (error.compare(0, named.size(), named) == 0) error.erase(0, named.size());
    }
    return handle;
}

template <typename Function>
Function findSymbol(LibraryHandle handle, const char* name) {
    void* address = dlsym(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address, "function pointers differ in size");
    std::memcpy(&function, &address, sizeof function);
    return function;
}

void closeLibrary(LibraryHandle handle) { dlclose(handle); }

// Whether `path` (a file or a directory) is one that only the user and root
// can change: 0, or the status with `reason`, a sentence about `subject`.
long checkOwnerAndMode(const std::string& path, bool directory, const std::string& subject,
                       std::string& reason) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        reason = subject + " cannot be examined: " + std::strerror(errno);
        return TERVAPlugInLoader::CANNOT_EXAMINE;
    }
    const uid_t owner = info.st_uid;
    if (owner != 0 && owner != geteuid()) {
        reason = subject + " is owned by user id " + std::to_string(owner) +
                 ", who is neither this user nor root";
        return directory ? TERVAPlugInLoader::DIRECTORY_OWNED_BY_OTHERS
                         : TERVAPlugInLoader::FILE_OWNED_BY_OTHERS;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason =
            subject + " is writable by " + ((info.st_mode & S_IWOTH) != 0 ? "others" : "its group");
        return directory ? TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS
                         : TERVAPlugInLoader::FILE_WRITABLE_BY_OTHERS;
    }
    return 0;
}

// The directory part of a path that holds a '/': "/" for "/name".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rule of the class comment: the directory as named, the file, and for
// a symbolic link the file it leads to and that file's directory.
long checkTrusted(const std::string& path, std::string& reason) {
    if (path.find('/') == std::string::npos) return 0;  // the platform's search decides
    const std::string directory = directoryOf(path);
    struct stat info;
    // Nothing to open; dlopen says so.
    if (stat(directory.c_str(), &info) != 0 && errno == ENOENT) return 0;
    long status = checkOwnerAndMode(directory, true, "its directory " + directory, reason);
    if (status != 0) return status;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return 0;  // nothing to open; dlopen says so
        reason = std::string("the file cannot be examined: ") + std::strerror(errno);
        return TERVAPlugInLoader::CANNOT_EXAMINE;
    }
    if (S_ISLNK(info.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
        if (!real) {
            if (errno == ENOENT) return 0;  // a dangling link: dlopen says so
            reason = std::string("the link's target cannot be found: ") + std::strerror(errno);
            return TERVAPlugInLoader::CANNOT_EXAMINE;
        }
        const std::string target = directoryOf(real.get());
        status = checkOwnerAndMode(target, true, "the directory of its target " + target, reason);
        if (status != 0) return status;
    }
    return checkOwnerAndMode(path, false, "the file", reason);
}

long checkDirectoryTrusted(const std::string& directory, std::string& reason) {
    return checkOwnerAndMode(directory, true, "the directory", reason);
}
#endif

// ---- The process-wide list of loaded plug-ins --------------------------------

constexpr int kKinds = TERVARegistries::KIND_COUNT;

struct LoadedPlugIn {
    LibraryHandle handle;
    std::string path;  // the path it was first loaded under
    long status;       // what its terva_plugin_register returned
    StatusTextFunction statusText;
    StatusDetailFunction statusDetail;
    // The entries [first, end) of each registry that its registration added.
    unsigned int first[kKinds];
    unsigned int end[kKinds];
};

// Never destroyed: the plug-ins stay loaded until the process ends, and the
// registries point into them. A deque, so that a record (and its path) stays
// where it is while others are added, also by a registration that loads
// another plug-in.
std::deque<LoadedPlugIn>& loadedPlugIns() {
    static std::deque<LoadedPlugIn>* const plugIns = new std::deque<LoadedPlugIn>;
    return *plugIns;
}

// The index of the plug-in loaded under `handle`, or the count.
std::size_t findLoaded(LibraryHandle handle) {
    const std::deque<LoadedPlugIn>& plugIns = loadedPlugIns();
    std::size_t index = 0;
    while (index < plugIns.size() && plugIns[index].handle != handle) ++index;
    return index;
}

TERVARegistries::Kind kindAt(int index) { return static_cast<TERVARegistries::Kind>(index); }

// How the registries' entries are called in messages.
const char* const kEntryWords[kKinds] = {"format", "image opener", "database callbacks"};

// The plug-in whose status text function knows `status`, or null.
const LoadedPlugIn* owner(long status, const char** text) {
    for (const LoadedPlugIn& plugIn : loadedPlugIns()) {
        if (plugIn.statusText == nullptr) continue;
        const char* found = plugIn.statusText(status);
        if (found != nullptr) {
            *text = found;
            return &plugIn;
        }
    }
    return nullptr;
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

// ---- The loader ---------------------------------------------------------------

struct TERVAPlugInLoader::Messages {
    std::vector<std::string> errors;
    std::vector<std::string> loaded;
    std::vector<std::string> warnings;
    Listener* listener = nullptr;

    long fail(const std::string& path, long status, const std::string& reason) {
        errors.push_back(path + ": " + reason);
        return status;
    }
};

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr long TERVAPlugInLoader::CANNOT_LOAD;
constexpr long TERVAPlugInLoader::NO_ENTRY_POINT;
constexpr long TERVAPlugInLoader::BAD_PATH;
constexpr long TERVAPlugInLoader::FILE_WRITABLE_BY_OTHERS;
constexpr long TERVAPlugInLoader::FILE_OWNED_BY_OTHERS;
constexpr long TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS;
constexpr long TERVAPlugInLoader::DIRECTORY_OWNED_BY_OTHERS;
constexpr long TERVAPlugInLoader::RELATIVE_PATH_ENTRY;
constexpr long TERVAPlugInLoader::CANNOT_EXAMINE;
constexpr const char* TERVAPlugInLoader::PATH_VARIABLE;

TERVAPlugInLoader::TERVAPlugInLoader() : messages_(new Messages) {}

TERVAPlugInLoader::~TERVAPlugInLoader() = default;

void TERVAPlugInLoader::setListener(Listener* listener) { messages_->listener = listener; }

namespace {

// The warnings for the names that `plugIn`'s registration added although
// they were registered before: each names the library of the entry that
// was in use until then.
void warnAboutRepeatedNames(std::size_t plugIn, std::vector<std::string>& warnings) {
    const LoadedPlugIn& added = loadedPlugIns()[plugIn];
    for (int k = 0; k < kKinds; ++k) {
        const TERVARegistries::Kind kind = kindAt(k);
        const bool lastWins = kind == TERVARegistries::IMAGE_OPENERS;
        for (unsigned int entry = added.first[k]; entry < added.end[k]; ++entry) {
            const std::string name = TERVARegistries::getName(kind, entry);
            // The entry of that name that a look-up found before this one.
            unsigned int before = entry;
            for (unsigned int i = 0; i < entry; ++i) {
                if (name != TERVARegistries::getName(kind, i)) continue;
                before = i;
                if (!lastWins) break;
            }
            if (before == entry) continue;
            const unsigned int owner = TERVAPlugInLoader::getRegistrant(kind, before);
            const std::string other = owner < loadedPlugIns().size()
                                          ? loadedPlugIns()[owner].path
                                          : std::string("the application");
            warnings.push_back(
                added.path + ": " + kEntryWords[k] + " \"" + name + "\" is already registered by " +
                other +
                (lastWins ? "; this one is used from now on" : ", whose entry stays in use"));
        }
    }
}

}  // namespace

long TERVAPlugInLoader::load(const char* path) {
    try {
        if (path == nullptr || *path == '\0')
            return messages_->fail("(no path)", BAD_PATH, TERVAStatusText(BAD_PATH));

        std::string reason;
        const long trust = checkTrusted(path, reason);
        if (trust != 0) return messages_->fail(path, trust, reason);

        if (messages_->listener != nullptr) messages_->listener->opening(path);
        const LibraryHandle handle = openLibrary(path, reason);
        if (handle == nullptr) return messages_->fail(path, CANNOT_LOAD, reason);

        // The same file under any name gives the same handle: its
        // registration ran once, and its answer then stands.
        const std::size_t known = findLoaded(handle);
        if (known < loadedPlugIns().size()) {
            const long status = loadedPlugIns()[known].status;
            closeLibrary(handle);  // drops only the reference just taken
            if (status != 0)
                return messages_->fail(path, status,
                                       "its registration failed: " + statusText(status));
            messages_->loaded.push_back(path);
            if (messages_->listener != nullptr)
                messages_->listener->loaded(path, static_cast<unsigned int>(known), false);
            return 0;
        }

        const RegisterFunction registerPlugIn = findSymbol<RegisterFunction>(handle, kRegisterName);
        if (registerPlugIn == nullptr) {
            closeLibrary(handle);
            return messages_->fail(path, NO_ENTRY_POINT, TERVAStatusText(NO_ENTRY_POINT));
        }
        LoadedPlugIn plugIn{handle,
                            path,
                            0,
                            findSymbol<StatusTextFunction>(handle, kStatusTextName),
                            findSymbol<StatusDetailFunction>(handle, kStatusDetailName),
                            {},
                            {}};
        for (int k = 0; k < kKinds; ++k) plugIn.first[k] = TERVARegistries::getCount(kindAt(k));
        // Kept before the call: whatever the plug-in registered points into
        // it, so it is never unloaded, and it is never registered twice.
        const std::size_t index = loadedPlugIns().size();
        loadedPlugIns().push_back(plugIn);
        const long status = registerPlugIn();
        LoadedPlugIn& registered = loadedPlugIns()[index];
        registered.status = status;
        for (int k = 0; k < kKinds; ++k) registered.end[k] = TERVARegistries::getCount(kindAt(k));
        if (status != 0) {
            std::string text = "its registration failed: " + statusText(status);
            const std::string detail = statusDetail(status);
            if (!detail.empty()) text += " (" + detail + ")";
            return messages_->fail(path, status, text);
        }
        warnAboutRepeatedNames(index, messages_->warnings);
        messages_->loaded.push_back(path);
        if (messages_->listener != nullptr)
            messages_->listener->loaded(path, static_cast<unsigned int>(index), true);
        return 0;
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

long TERVAPlugInLoader::loadDirectory(const char* directory) {
    namespace fs = std::filesystem;
    try {
        if (directory == nullptr || *directory == '\0')
            return messages_->fail("(no directory)", BAD_PATH, TERVAStatusText(BAD_PATH));
        std::error_code error;
        const fs::file_status state = fs::status(directory, error);
        if (state.type() == fs::file_type::not_found) return 0;  // no plug-ins there
        if (error) return messages_->fail(directory, BAD_PATH, error.message());
        if (state.type() != fs::file_type::directory)
            return messages_->fail(directory, BAD_PATH, "not a directory");
        std::string reason;
        const long trust = checkDirectoryTrusted(directory, reason);
        if (trust != 0) return messages_->fail(directory, trust, reason);

        std::vector<std::string> names;
        fs::directory_iterator it(directory, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code kindError;
            if (!it->is_regular_file(kindError)) continue;
            const std::string name = it->path().filename().string();
            if (endsWith(name, kPlugInSuffix)) names.push_back(name);
        }
        if (error) return messages_->fail(directory, BAD_PATH, error.message());
        std::sort(names.begin(), names.end());

        long first = 0;
        for (const std::string& name : names) {
            const std::string path = (fs::path(directory) / name).string();
            const long status = load(path.c_str());
            if (first == 0) first = status;
        }
        return first;
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        // A name the platform cannot convert, for instance.
        return messages_->fail(directory, BAD_PATH, e.what());
    }
}

long TERVAPlugInLoader::loadDefaultDirectories() {
    try {
        long first = 0;
        const auto note = [&first](long status) {
            if (first == 0) first = status;
        };
        if (const char* list = std::getenv(PATH_VARIABLE)) {
            const std::string text = list;
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find(kPathListSeparator, start);
                if (end == std::string::npos) end = text.size();
                const std::string entry = text.substr(start, end - start);
                if (entry.empty()) {
                } else if (!std::filesystem::path(entry).is_absolute()) {
                    note(messages_->fail(entry, RELATIVE_PATH_ENTRY,
                                         TERVAStatusText(RELATIVE_PATH_ENTRY)));
                } else {
                    note(loadDirectory(entry.c_str()));
                }
                start = end + 1;
            }
        }
        const std::string installed = getInstalledDirectory();
        if (!installed.empty()) note(loadDirectory(installed.c_str()));
        return first;
    } catch (const std::bad_alloc&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

std::string TERVAPlugInLoader::getInstalledDirectory() {
    try {
        std::string library;
#if defined(_WIN32)
        HMODULE self = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(&loadedPlugIns), &self)) {
            char name[MAX_PATH];
            const DWORD length = GetModuleFileNameA(self, name, MAX_PATH);
            if (length != 0 && length < MAX_PATH) library.assign(name, length);
        }
#else
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&loadedPlugIns), &info) != 0 &&
            info.dli_fname != nullptr)
            library = info.dli_fname;
#endif
        if (library.empty()) return std::string();
        const std::filesystem::path directory = std::filesystem::path(library).parent_path();
        return (directory / "terva" / "plugins").string();
    } catch (const std::exception&) {
        return std::string();
    }
}

unsigned int TERVAPlugInLoader::getErrorCount() const {
    return static_cast<unsigned int>(messages_->errors.size());
}

const char* TERVAPlugInLoader::getError(unsigned int index) const {
    return index < messages_->errors.size() ? messages_->errors[index].c_str() : "";
}

const char* TERVAPlugInLoader::getError() const {
    return messages_->errors.empty() ? "" : messages_->errors.back().c_str();
}

unsigned int TERVAPlugInLoader::getLoadedCount() const {
    return static_cast<unsigned int>(messages_->loaded.size());
}

const char* TERVAPlugInLoader::getLoaded(unsigned int index) const {
    return index < messages_->loaded.size() ? messages_->loaded[index].c_str() : "";
}

unsigned int TERVAPlugInLoader::getWarningCount() const {
    return static_cast<unsigned int>(messages_->warnings.size());
}

const char* TERVAPlugInLoader::getWarning(unsigned int index) const {
    return index < messages_->warnings.size() ? messages_->warnings[index].c_str() : "";
}

unsigned int TERVAPlugInLoader::getPlugInCount() {
    return static_cast<unsigned int>(loadedPlugIns().size());
}

const char* TERVAPlugInLoader::getPlugInPath(unsigned int plugIn) {
    return plugIn < loadedPlugIns().size() ? loadedPlugIns()[plugIn].path.c_str() : "";
}

long TERVAPlugInLoader::getPlugInStatus(unsigned int plugIn) {
    return plugIn < loadedPlugIns().size() ? loadedPlugIns()[plugIn].status : 0;
}

unsigned int TERVAPlugInLoader::getFirstEntry(unsigned int plugIn, TERVARegistries::Kind kind) {
    if (plugIn >= loadedPlugIns().size() || kind < 0 || kind >= kKinds) return 0;
    return loadedPlugIns()[plugIn].first[kind];
}

unsigned int TERVAPlugInLoader::getEntryEnd(unsigned int plugIn, TERVARegistries::Kind kind) {
    if (plugIn >= loadedPlugIns().size() || kind < 0 || kind >= kKinds) return 0;
    return loadedPlugIns()[plugIn].end[kind];
}

unsigned int TERVAPlugInLoader::getRegistrant(TERVARegistries::Kind kind, unsigned int index) {
    const std::deque<LoadedPlugIn>& plugIns = loadedPlugIns();
    if (kind < 0 || kind >= kKinds) return static_cast<unsigned int>(plugIns.size());
    // From the last: a registration that loads another plug-in holds that
    // plug-in's range within its own, and the inner one added the entry.
    for (std::size_t i = plugIns.size(); i-- > 0;)
        if (index >= plugIns[i].first[kind] && index < plugIns[i].end[kind])
            return static_cast<unsigned int>(i);
    return static_cast<unsigned int>(plugIns.size());
}

std::string TERVAPlugInLoader::statusText(long status) {
    const char* text = nullptr;
    if (status != 0 && owner(status, &text) != nullptr) return text;
    return TERVAStatusText(status);
}

std::string TERVAPlugInLoader::statusDetail(long status) {
    if (status == 0) return std::string();
    const char* text = nullptr;
    if (const LoadedPlugIn* plugIn = owner(status, &text)) {
        const char* detail = plugIn->statusDetail != nullptr ? plugIn->statusDetail() : nullptr;
        return detail != nullptr ? detail : "";
    }
    // A code no plug-in claims, such as a layer library code that a plug-in
    // passed on: whichever plug-in has something to say.
    for (const LoadedPlugIn& plugIn : loadedPlugIns()) {
        const char* detail = plugIn.statusDetail != nullptr ? plugIn.statusDetail() : nullptr;
        if (detail != nullptr && *detail != '\0') return detail;
    }
    return std::string();
}

}  // namespace TERVAPP_3_12_0
