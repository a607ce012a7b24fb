#pragma once

// What the test programs need from the operating system, for POSIX systems
// and for Windows: private temporary directories, the environment, the null
// device, plug-in file names, symbols of loaded libraries, and running a
// program with its standard streams in files. The tests themselves stay
// free of platform conditionals; behaviour that differs by design is stated
// once, here, as a constant the tests compare against.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace terva_test {

#if defined(_WIN32)
constexpr bool kWindows = true;
constexpr const char* kPlugInSuffix = ".dll";
constexpr const char* kNullDevice = "NUL";
// TERVA_PLUGIN_PATH and similar lists.
constexpr char kPathListSeparator = ';';
// Part of the system's message for a library that is not there (Windows:
// "The specified module could not be found.", Wine: "Module not found.")
// and for a file that is no library (Windows: "%1 is not a valid Win32
// application.", Wine: "Bad EXE format for %1."; the insert stays).
constexpr const char* kMissingLibraryReason = "found.";
constexpr const char* kNotALibraryReason = "%1";
// How the system joins a directory and a name.
constexpr char kDirectorySeparator = '\\';
// The exit code of a program that called abort().
constexpr int kAbortExitCode = 3;
// The C runtime's reason when a directory is opened as a file.
constexpr const char* kDirectoryOpenReason = "Permission denied";
// A DLL of the system's own that is no plug-in.
constexpr const char* kSystemLibrary = "kernel32.dll";
// "\u00FC" as narrow text: the ANSI code page (Windows-1252 here).
#define TERVA_NARROW_U_UMLAUT "\xFC"
#else
constexpr bool kWindows = false;
constexpr const char* kPlugInSuffix = ".so";
constexpr const char* kNullDevice = "/dev/null";
constexpr char kPathListSeparator = ':';
constexpr const char* kMissingLibraryReason = "cannot open shared object file";
constexpr const char* kNotALibraryReason = "";
constexpr char kDirectorySeparator = '/';
constexpr int kAbortExitCode = 128 + 6;  // killed by SIGABRT
constexpr const char* kDirectoryOpenReason = "Is a directory";
constexpr const char* kSystemLibrary = "libm.so.6";
// "\u00FC" as narrow text: UTF-8.
#define TERVA_NARROW_U_UMLAUT "\xC3\xBC"
#endif

// Behaviour that differs by design between the platforms.
//
// A directory text beginning with "/" is absolute on POSIX; on Windows only
// a drive (a ":" in the text) makes it absolute, and it is joined to the
// root directory.
constexpr bool kRootedIsAbsolute = !kWindows;
// Files keep POSIX permission bits (Windows has none to keep).
constexpr bool kHasFileModes = !kWindows;
// A name may hold any byte but "/" and NUL (Windows refuses control
// characters, and the ANSI code page may not hold a character).
constexpr bool kAnyByteInNames = !kWindows;
// The directory search compares names letter case aside, and "?" in a last
// ".???" also matches longer extensions (FindFirstFileA's rules); one file
// then answers to "East.des" and "east.des" alike.
constexpr bool kSearchIgnoresCase = kWindows;
// Patterns longer than MAX_PATH (260 bytes) find nothing: FindFirstFileA
// refuses them.
constexpr bool kLongPathsSearched = !kWindows;

// Skips the rest of the test on Windows, saying why.
#define TERVA_SKIP_ON_WINDOWS(reason) \
    if (::terva_test::kWindows) GTEST_SKIP() << "POSIX only: " << (reason)

#if defined(_WIN32)
// Makes a new entry under the user's temporary folder with `create(path)`,
// which must fail with ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS on a name
// that is taken; returns the path, "" when it cannot.
template <typename Create>
std::string createInTemporaryFolder(const char* prefix, Create create) {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) return std::string();
    static unsigned counter = 0;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = std::string(base, length) + prefix +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++counter) + "-" + std::to_string(GetTickCount());
        if (create(path)) return path;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    return std::string();
}
#endif

// A fresh directory only the caller's user can use, under $TMPDIR (POSIX,
// default /tmp) or the user's temporary folder (Windows).
inline std::string makeTempDirectory() {
#if defined(_WIN32)
    const std::string path = createInTemporaryFolder("terva-test-", [](const std::string& p) {
        return CreateDirectoryA(p.c_str(), nullptr) != 0;
    });
    if (path.empty()) throw std::runtime_error("cannot create a temporary directory");
    return path;
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/terva-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
#endif
}

// An anonymous read/write binary stream in a temporary file, gone when it
// is closed; nullptr when none can be made. (The Windows C runtime's
// tmpfile picks names that concurrent processes share.)
inline FILE* openTemporaryStream() {
#if defined(_WIN32)
    HANDLE handle = INVALID_HANDLE_VALUE;
    createInTemporaryFolder("terva-stream-", [&](const std::string& p) {
        handle = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "w+b");
    if (stream == nullptr) _close(fd);
    return stream;
#else
    return std::tmpfile();
#endif
}

inline void setEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

// The address of `symbol` in the library at `path` if that library is
// loaded in this process, else nullptr; the library is not loaded by this.
inline void* symbolOfLoadedLibrary(const char* path, const char* symbol) {
#if defined(_WIN32)
    const HMODULE module = GetModuleHandleA(path);
    if (module == nullptr) return nullptr;
    const FARPROC address = GetProcAddress(module, symbol);
    void* result = nullptr;
    std::memcpy(&result, &address, sizeof result);
    return result;
#else
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* result = dlsym(handle, symbol);
    dlclose(handle);  // still loaded: the NOLOAD open only counted a reference
    return result;
#endif
}

// An anonymous pipe: ends[0] reads, ends[1] writes. (Windows has no
// /dev/fd/N to name its ends by.)
inline bool makePipe(int ends[2]) {
#if defined(_WIN32)
    return _pipe(ends, 1 << 16, _O_BINARY) == 0;
#else
    return pipe(ends) == 0;
#endif
}

// Makes a FIFO at `path` (POSIX only: false on Windows).
inline bool makeFifo(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Whether the library at `path` is loaded in this process (it is not
// loaded by this).
inline bool isLibraryLoaded(const char* path) {
#if defined(_WIN32)
    return GetModuleHandleA(path) != nullptr;
#else
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
#endif
}

// Whether the process may do what only the superuser may (never on Windows:
// the tests that need it are POSIX's).
inline bool isSuperuser() {
#if defined(_WIN32)
    return false;
#else
    return geteuid() == 0;
#endif
}

// Gives `path` to the user and group `id`; 0 on success (always -1 on
// Windows, which has no such owners).
inline int changeOwner(const std::string& path, unsigned id) {
#if defined(_WIN32)
    (void)path;
    (void)id;
    return -1;
#else
    return chown(path.c_str(), static_cast<uid_t>(id), static_cast<gid_t>(id));
#endif
}

#if defined(_WIN32)
// One argument quoted as the C runtime's command-line parser reads it back.
inline std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
};
#endif

// Runs `argv[0]` with the arguments `argv`, its environment that of this
// process with the "NAME=value" entries of `environment` added or replacing,
// standard input from the null device and standard output and error into
// the files named (created or truncated). Returns the exit code; on POSIX
// 128 + the signal number when the program was killed.
inline int spawnAndWait(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, const std::string& outPath,
                        const std::string& errPath) {
    auto keptFromHere = [&](const std::string& entry) {
        for (const std::string& extra : environment) {
            const std::string key = extra.substr(0, extra.find('=') + 1);  // "NAME="
            if (entry.compare(0, key.size(), key) == 0) return false;
        }
        return true;
    };
#if defined(_WIN32)
    std::string block;
    if (char* strings = GetEnvironmentStringsA()) {
        for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1)
            if (keptFromHere(entry)) block.append(entry).push_back('\0');
        FreeEnvironmentStringsA(strings);
    }
    for (const std::string& extra : environment) block.append(extra).push_back('\0');
    block.push_back('\0');

    std::string commandLine;
    for (const std::string& arg : argv)
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::string& path, bool write) {
        return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HandleCloser in{open(kNullDevice, false)}, out{open(outPath, true)}, err{open(errPath, true)};
    if (in.handle == INVALID_HANDLE_VALUE || out.handle == INVALID_HANDLE_VALUE ||
        err.handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the standard streams for " + argv.at(0));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.handle;
    startup.hStdOutput = out.handle;
    startup.hStdError = err.handle;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv.at(0).c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, &block[0],
                        nullptr, &startup, &process))
        throw std::runtime_error("cannot run " + argv.at(0) + ": error " +
                                 std::to_string(GetLastError()));
    HandleCloser thread{process.hThread}, child{process.hProcess};
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, kNullDevice, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<std::string> argStrings = argv;
    std::vector<char*> args;
    for (std::string& arg : argStrings) args.push_back(&arg[0]);
    args.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (keptFromHere(*entry)) envStrings.push_back(*entry);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv.at(0) + ": " + std::strerror(spawned));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

}  // namespace terva_test
