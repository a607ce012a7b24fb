#include "TERVAPlugInLoader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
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
#endif

// ---- The process-wide list of loaded plug-ins --------------------------------

struct LoadedPlugIn {
    LibraryHandle handle;
    long status;  // what its terva_plugin_register returned
    StatusTextFunction statusText;
    StatusDetailFunction statusDetail;
};

// Never destroyed: the plug-ins stay loaded until the process ends, and the
// registries point into them.
std::vector<LoadedPlugIn>& loadedPlugIns() {
    static std::vector<LoadedPlugIn>* const plugIns = new std::vector<LoadedPlugIn>;
    return *plugIns;
}

const LoadedPlugIn* findLoaded(LibraryHandle handle) {
    for (const LoadedPlugIn& plugIn : loadedPlugIns())
        if (plugIn.handle == handle) return &plugIn;
    return nullptr;
}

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
constexpr const char* TERVAPlugInLoader::PATH_VARIABLE;

TERVAPlugInLoader::TERVAPlugInLoader() : messages_(new Messages) {}

TERVAPlugInLoader::~TERVAPlugInLoader() = default;

long TERVAPlugInLoader::load(const char* path) {
    try {
        if (path == nullptr || *path == '\0')
            return messages_->fail("(no path)", BAD_PATH, TERVAStatusText(BAD_PATH));

        std::string reason;
        const LibraryHandle handle = openLibrary(path, reason);
        if (handle == nullptr) return messages_->fail(path, CANNOT_LOAD, reason);

        // The same file under any name gives the same handle: its
        // registration ran once, and its answer then stands.
        if (const LoadedPlugIn* known = findLoaded(handle)) {
            const long status = known->status;
            closeLibrary(handle);  // drops only the reference just taken
            if (status != 0)
                return messages_->fail(path, status,
                                       "its registration failed: " + statusText(status));
            messages_->loaded.push_back(path);
            return 0;
        }

        const RegisterFunction registerPlugIn = findSymbol<RegisterFunction>(handle, kRegisterName);
        if (registerPlugIn == nullptr) {
            closeLibrary(handle);
            return messages_->fail(path, NO_ENTRY_POINT, TERVAStatusText(NO_ENTRY_POINT));
        }
        LoadedPlugIn plugIn{handle, 0, findSymbol<StatusTextFunction>(handle, kStatusTextName),
                            findSymbol<StatusDetailFunction>(handle, kStatusDetailName)};
        // Kept before the call: whatever the plug-in registered points into
        // it, so it is never unloaded, and it is never registered twice.
        loadedPlugIns().push_back(plugIn);
        const long status = registerPlugIn();
        loadedPlugIns().back().status = status;
        if (status != 0) {
            std::string text = "its registration failed: " + statusText(status);
            const std::string detail = statusDetail(status);
            if (!detail.empty()) text += " (" + detail + ")";
            return messages_->fail(path, status, text);
        }
        messages_->loaded.push_back(path);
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
                if (end > start) note(loadDirectory(text.substr(start, end - start).c_str()));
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
