// TERVAPlugInLoader with small plug-ins of the tests' own: loading by path
// and by directory, the default directories, failures with the platform's
// own reason, and a plug-in that is registered once however often and
// under whatever name it is loaded.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVARegistries.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::kPathListSeparator;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

// How often the counting plug-in's registration ran in this process (0
// when it was never loaded).
int countingRegistrations() {
    void* symbol =
        terva_test::symbolOfLoadedLibrary(COUNTING_PLUGIN, "counting_plugin_registrations");
    if (symbol == nullptr) return 0;
    using Count = int (*)();
    Count count = nullptr;
    std::memcpy(&count, &symbol, sizeof count);
    return count();
}

// A plug-in file name: the stem and the platform's suffix.
std::string plugIn(const std::string& stem) { return stem + terva_test::kPlugInSuffix; }

void copyFile(const std::string& from, const std::string& to) {
    writeFile(to, terva_test::readFile(from));
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        terva_test::setEnvironment(name, value);
    }
    ~ScopedEnvironment() {
        if (had_)
            terva_test::setEnvironment(name_, old_);
        else
            terva_test::unsetEnvironment(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(PlugInLoaderTest, LoadedPlugInRegistersItsFactoryBeforeUse) {
    TERVAPlugInLoader loader;
    ASSERT_EQ(0, loader.load(COUNTING_PLUGIN)) << loader.getError();
    EXPECT_EQ(1u, loader.getLoadedCount());
    EXPECT_STREQ(COUNTING_PLUGIN, loader.getLoaded(0));
    EXPECT_EQ(0u, loader.getErrorCount());
    EXPECT_STREQ("", loader.getError());

    // The agent finds the factory the plug-in registered: the program and
    // the plug-in share the shared library's registry.
    TempDir dir;
    writeFile(dir.file("a.agent"), "Version:1.0\nformat:counting\n");
    TERVASpatialAgent agent(dir.file("a.agent").c_str());
    ASSERT_EQ(0, agent.getStatus());
    TERVASpOCol objects;
    long status = 0;
    const TERVASpoTType<TERVAMap> map = agent.createMap(TERVASession(), objects, status);
    EXPECT_EQ(4242, status);
    EXPECT_TRUE(map == nullptr);

    // Its own code has its own text, through the loader.
    EXPECT_EQ("the counting plug-in builds no map", TERVAPlugInLoader::statusText(4242));
    EXPECT_EQ("counting detail", TERVAPlugInLoader::statusDetail(4242));
    // A code that no plug-in claims: whichever plug-in has a detail.
    EXPECT_EQ("counting detail", TERVAPlugInLoader::statusDetail(108852));
}

TEST(PlugInLoaderTest, SamePlugInUnderAnyNameRegistersOnce) {
    TempDir dir;
    // Another name for the same file, loaded by path and again: on POSIX a
    // symbolic link, the second time found in its directory; on Windows
    // the path with backslashes (one module however it is spelt).
    std::string alias = COUNTING_PLUGIN;
    if (terva_test::kWindows)
        std::replace(alias.begin(), alias.end(), '/', '\\');
    else
        std::filesystem::create_symlink(COUNTING_PLUGIN, alias = dir.file(plugIn("alias")));

    TERVAPlugInLoader first, second;
    ASSERT_EQ(0, first.load(COUNTING_PLUGIN)) << first.getError();
    ASSERT_EQ(0, first.load(COUNTING_PLUGIN)) << first.getError();
    ASSERT_EQ(0, second.load(alias.c_str())) << second.getError();
    ASSERT_EQ(0, terva_test::kWindows ? second.load(alias.c_str())
                                      : second.loadDirectory(dir.path().c_str()))
        << second.getError();
    EXPECT_EQ(1, countingRegistrations());
    EXPECT_EQ(2u, first.getLoadedCount());
    EXPECT_EQ(2u, second.getLoadedCount());
}

TEST(PlugInLoaderTest, FailuresCarryTheirCodeAndTheLoadersOwnReason) {
    TempDir dir;
    writeFile(dir.file(plugIn("junk")), "this is not a shared library\n");
    const std::string missing = dir.file(plugIn("missing"));

    struct Case {
        std::string path;
        long status;
        std::string reason;  // part of the message after "PATH: "
    };
    const Case cases[] = {
        // The system's own words, not a paraphrase.
        {missing, TERVAPlugInLoader::CANNOT_LOAD, terva_test::kMissingLibraryReason},
        {dir.file(plugIn("junk")), TERVAPlugInLoader::CANNOT_LOAD,
         terva_test::kWindows ? terva_test::kNotALibraryReason : plugIn("junk")},
        {NOT_A_PLUGIN, TERVAPlugInLoader::NO_ENTRY_POINT, "terva_plugin_register"},
        {FAILING_PLUGIN, 777001, "the failing plug-in needs a licence"},
    };
    for (const Case& c : cases) {
        TERVAPlugInLoader loader;
        EXPECT_EQ(c.status, loader.load(c.path.c_str())) << c.path;
        ASSERT_EQ(1u, loader.getErrorCount()) << c.path;
        const std::string message = loader.getError();
        EXPECT_EQ(0u, message.find(c.path + ": ")) << message;
        EXPECT_TRUE(contains(message, c.reason)) << message;
        EXPECT_EQ(0u, loader.getLoadedCount());
    }

    // A failed registration is not run again: the second load reports it.
    TERVAPlugInLoader again;
    EXPECT_EQ(777001, again.load(FAILING_PLUGIN));
    EXPECT_TRUE(contains(again.getError(), "needs a licence")) << again.getError();

    TERVAPlugInLoader empty;
    EXPECT_EQ(TERVAPlugInLoader::BAD_PATH, empty.load(""));
    EXPECT_EQ(TERVAPlugInLoader::BAD_PATH, empty.load(nullptr));
    EXPECT_EQ(2u, empty.getErrorCount());
}

TEST(PlugInLoaderTest, DirectoryLoadsItsPlugInFilesAndReportsEachFailure) {
    TempDir dir;
    copyFile(COUNTING_PLUGIN, dir.file(plugIn("b_counting")));
    copyFile(NOT_A_PLUGIN, dir.file(plugIn("a_not_a_plugin")));
    writeFile(dir.file(plugIn("c_junk")), "junk");
    writeFile(dir.file("readme.txt"), "not looked at");
    copyFile(NOT_A_PLUGIN, dir.file(plugIn("d_skipped") + ".1"));  // not the plug-in suffix
    ASSERT_TRUE(terva_test::makeDirectory(dir.file(plugIn("e_directory"))));

    TERVAPlugInLoader loader;
    // The first failure in name order gives the status; the others still
    // load and every failure has its message.
    EXPECT_EQ(TERVAPlugInLoader::NO_ENTRY_POINT, loader.loadDirectory(dir.path().c_str()));
    ASSERT_EQ(1u, loader.getLoadedCount());
    EXPECT_EQ(dir.file(plugIn("b_counting")), loader.getLoaded(0));
    ASSERT_EQ(2u, loader.getErrorCount());
    EXPECT_EQ(0u, std::string(loader.getError(0)).find(dir.file(plugIn("a_not_a_plugin"))));
    EXPECT_EQ(0u, std::string(loader.getError(1)).find(dir.file(plugIn("c_junk"))));
}

TEST(PlugInLoaderTest, MissingDirectoryHoldsNoPlugInsButAFileIsNoDirectory) {
    TempDir dir;
    TERVAPlugInLoader loader;
    EXPECT_EQ(0, loader.loadDirectory(dir.file("nothing-here").c_str()));
    EXPECT_EQ(0u, loader.getErrorCount());

    writeFile(dir.file("plain"), "");
    EXPECT_EQ(TERVAPlugInLoader::BAD_PATH, loader.loadDirectory(dir.file("plain").c_str()));
    EXPECT_EQ(TERVAPlugInLoader::BAD_PATH, loader.loadDirectory(""));
    EXPECT_EQ(2u, loader.getErrorCount());
}

TEST(PlugInLoaderTest, DefaultDirectoriesComeFromTheEnvironmentThenTheInstallation) {
    TempDir first, second;
    copyFile(COUNTING_PLUGIN, first.file(plugIn("counting_copy")));
    copyFile(NOT_A_PLUGIN, second.file(plugIn("not_a_plugin")));
    // Empty entries and a directory that does not exist are skipped.
    const ScopedEnvironment path(TERVAPlugInLoader::PATH_VARIABLE,
                                 kPathListSeparator + first.path() + kPathListSeparator +
                                     kPathListSeparator + first.file("gone") + kPathListSeparator +
                                     second.path());
    TERVAPlugInLoader loader;
    EXPECT_EQ(TERVAPlugInLoader::NO_ENTRY_POINT, loader.loadDefaultDirectories());
    ASSERT_LE(1u, loader.getLoadedCount());
    EXPECT_EQ(first.file(plugIn("counting_copy")), loader.getLoaded(0));
    ASSERT_LE(1u, loader.getErrorCount());
    EXPECT_EQ(0u, std::string(loader.getError(0)).find(second.file(plugIn("not_a_plugin"))));
}

TEST(PlugInLoaderTest, InstalledDirectoryLiesBesideTheLayerLibrary) {
    const std::filesystem::path installed = TERVAPlugInLoader::getInstalledDirectory();
    EXPECT_EQ("plugins", installed.filename());
    EXPECT_EQ("terva", installed.parent_path().filename());
    EXPECT_TRUE(
        std::filesystem::equivalent(installed.parent_path().parent_path(), LAYER_LIBRARY_DIR))
        << installed;
}

TEST(PlugInLoaderTest, StatusTextsFallBackToTheLoaderAndTheLibrary) {
    EXPECT_EQ("success", TERVAPlugInLoader::statusText(0));
    EXPECT_EQ("the library exports no terva_plugin_register: it is not a plug-in",
              TERVAPlugInLoader::statusText(TERVAPlugInLoader::NO_ENTRY_POINT));
    EXPECT_EQ("the agent file cannot be opened for reading", TERVAPlugInLoader::statusText(108853));
    EXPECT_EQ("unknown status 123", TERVAPlugInLoader::statusText(123));
    EXPECT_EQ("", TERVAPlugInLoader::statusDetail(0));
}

// ---- Which files are trusted ----------------------------------------------

namespace {

// A copy of the counting plug-in at `dir`/`name`, the directory 0755 and the
// file 0644: a file only its owner can change.
std::string trustedCopy(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    copyFile(COUNTING_PLUGIN, path);
    EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
    EXPECT_EQ(0, chmod(path.c_str(), 0644));
    return path;
}

bool isOpen(const std::string& path) { return terva_test::isLibraryLoaded(path.c_str()); }

// Loads `path`, expects it refused with `status` and a message that starts
// with the path and holds `reason`, and the file never opened.
void expectRefused(const std::string& path, long status, const std::string& reason) {
    SCOPED_TRACE(path);
    TERVAPlugInLoader loader;
    EXPECT_EQ(status, loader.load(path.c_str()));
    ASSERT_EQ(1u, loader.getErrorCount());
    EXPECT_EQ(0u, std::string(loader.getError()).find(path + ": ")) << loader.getError();
    EXPECT_TRUE(contains(loader.getError(), reason)) << loader.getError();
    EXPECT_EQ(0u, loader.getLoadedCount());
    EXPECT_FALSE(isOpen(path));
}

}  // namespace

TEST(PlugInLoaderTest, FilesThatGroupOrOthersCanChangeAreRefusedUnopened) {
    TERVA_SKIP_ON_WINDOWS("permission bits and symbolic links");
    struct Case {
        const char* name;
        bool directory;  // the mode is the directory's, else the file's
        mode_t mode;
        long status;
        const char* reason;
    };
    const Case cases[] = {
        {"group.so", false, 0664, TERVAPlugInLoader::FILE_WRITABLE_BY_OTHERS,
         "the file is writable by its group"},
        {"others.so", false, 0646, TERVAPlugInLoader::FILE_WRITABLE_BY_OTHERS,
         "the file is writable by others"},
        {"group_dir.so", true, 0775, TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS,
         "is writable by its group"},
        // The sticky bit keeps others from replacing the file, not from
        // adding plug-ins beside it.
        {"sticky_dir.so", true, 01777, TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS,
         "is writable by others"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = trustedCopy(dir, c.name);
        ASSERT_EQ(0, chmod(c.directory ? dir.path().c_str() : path.c_str(), c.mode));
        expectRefused(path, c.status, c.reason);
    }

    // Through a symbolic link in a trusted directory the file it leads to
    // is judged, and so is that file's directory.
    TempDir trusted, loose;
    const std::string target = trustedCopy(loose, "target.so");
    ASSERT_EQ(0, chmod(loose.path().c_str(), 0777));
    ASSERT_EQ(0, chmod(trusted.path().c_str(), 0755));
    const std::string link = trusted.file("link.so");
    std::filesystem::create_symlink(target, link);
    expectRefused(link, TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS,
                  "the directory of its target " + loose.path() + " is writable by others");

    // The same file once nobody else can change it loads.
    ASSERT_EQ(0, chmod(loose.path().c_str(), 0755));
    TERVAPlugInLoader loader;
    EXPECT_EQ(0, loader.load(link.c_str())) << loader.getError();

    // A directory that others can write loads none of its files.
    TempDir shared;
    trustedCopy(shared, "a.so");
    ASSERT_EQ(0, chmod(shared.path().c_str(), 0777));
    TERVAPlugInLoader directory;
    EXPECT_EQ(TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS,
              directory.loadDirectory(shared.path().c_str()));
    ASSERT_EQ(1u, directory.getErrorCount());
    EXPECT_EQ(shared.path() + ": the directory is writable by others", directory.getError());
    EXPECT_FALSE(isOpen(shared.file("a.so")));
}

TEST(PlugInLoaderTest, FilesOfAnotherUserAreRefusedUnopened) {
    TERVA_SKIP_ON_WINDOWS("file owners");
    if (!terva_test::isSuperuser()) GTEST_SKIP() << "only root can give a file to the user nobody";
    const unsigned nobody = 65534;
    {
        TempDir dir;
        const std::string path = trustedCopy(dir, "foreign.so");
        ASSERT_EQ(0, terva_test::changeOwner(path, nobody));
        expectRefused(path, TERVAPlugInLoader::FILE_OWNED_BY_OTHERS,
                      "the file is owned by user id 65534, who is neither this user nor root");
    }
    TempDir dir;
    const std::string path = trustedCopy(dir, "foreign_dir.so");
    ASSERT_EQ(0, terva_test::changeOwner(dir.path(), nobody));
    expectRefused(path, TERVAPlugInLoader::DIRECTORY_OWNED_BY_OTHERS,
                  "its directory " + dir.path() + " is owned by user id 65534");
}

TEST(PlugInLoaderTest, RelativePathEntriesAreRefusedAndTheOthersStillSearched) {
    TempDir dir;
    copyFile(NOT_A_PLUGIN, dir.file(plugIn("not_a_plugin")));
    const ScopedEnvironment path(TERVAPlugInLoader::PATH_VARIABLE,
                                 std::string("plugins") + kPathListSeparator + "." +
                                     kPathListSeparator + dir.path() + kPathListSeparator +
                                     "../up");
    TERVAPlugInLoader loader;
    EXPECT_EQ(TERVAPlugInLoader::RELATIVE_PATH_ENTRY, loader.loadDefaultDirectories());
    ASSERT_LE(4u, loader.getErrorCount());
    const std::string refused =
        ": a relative entry of TERVA_PLUGIN_PATH is not searched (it would load from the working "
        "directory)";
    EXPECT_EQ("plugins" + refused, loader.getError(0));
    EXPECT_EQ("." + refused, loader.getError(1));
    EXPECT_EQ(0u, std::string(loader.getError(2)).find(dir.file(plugIn("not_a_plugin"))));
    EXPECT_EQ("../up" + refused, loader.getError(3));
}

// ---- What each plug-in registered ------------------------------------------

namespace {

class RecordingListener : public TERVAPlugInLoader::Listener {
public:
    std::vector<std::string> events;
    void opening(const char* path) override { events.push_back(std::string("opening ") + path); }
    void loaded(const char* path, unsigned int plugIn, bool registeredNow) override {
        events.push_back(std::string(registeredNow ? "registered " : "again ") + path + " as " +
                         TERVAPlugInLoader::getPlugInPath(plugIn));
    }
};

unsigned int plugInIndex(const char* path) {
    for (unsigned int i = 0; i < TERVAPlugInLoader::getPlugInCount(); ++i)
        if (std::string(TERVAPlugInLoader::getPlugInPath(i)) == path) return i;
    return TERVAPlugInLoader::getPlugInCount();
}

// The names plug-in `plugIn` added to `kind`, each with its in-use flag.
std::vector<std::string> addedNames(unsigned int plugIn, TERVARegistries::Kind kind) {
    std::vector<std::string> names;
    for (unsigned int i = TERVAPlugInLoader::getFirstEntry(plugIn, kind);
         i < TERVAPlugInLoader::getEntryEnd(plugIn, kind); ++i) {
        EXPECT_EQ(plugIn, TERVAPlugInLoader::getRegistrant(kind, i));
        names.push_back(std::string(TERVARegistries::getName(kind, i)) +
                        (TERVARegistries::isInUse(kind, i) ? " (in use)" : ""));
    }
    return names;
}

}  // namespace

TEST(PlugInLoaderTest, EachPlugInsRegistrationsAreRecordedAndRepeatedNamesWarn) {
    RecordingListener listener;
    TERVAPlugInLoader loader;
    loader.setListener(&listener);
    ASSERT_EQ(0, loader.load(TWIN_FIRST)) << loader.getError();
    EXPECT_EQ(0u, loader.getWarningCount());
    ASSERT_EQ(0, loader.load(TWIN_SECOND)) << loader.getError();
    ASSERT_EQ(0, loader.load(TWIN_FIRST)) << loader.getError();  // registers nothing now

    const std::string first = TWIN_FIRST, second = TWIN_SECOND;
    EXPECT_EQ(
        (std::vector<std::string>{"opening " + first, "registered " + first + " as " + first,
                                  "opening " + second, "registered " + second + " as " + second,
                                  "opening " + first, "again " + first + " as " + first}),
        listener.events);

    // Formats and database callbacks: the first entry of a name stays in
    // use; image openers: the last one is used.
    ASSERT_EQ(3u, loader.getWarningCount());
    EXPECT_EQ(second + ": format \"twin\" is already registered by " + first +
                  ", whose entry stays in use",
              loader.getWarning(0));
    EXPECT_EQ(second + ": image opener \"twin\" is already registered by " + first +
                  "; this one is used from now on",
              loader.getWarning(1));
    EXPECT_EQ(second + ": database callbacks \"twin\" is already registered by " + first +
                  ", whose entry stays in use",
              loader.getWarning(2));

    const unsigned int a = plugInIndex(TWIN_FIRST), b = plugInIndex(TWIN_SECOND);
    ASSERT_LT(a, b);
    ASSERT_LT(b, TERVAPlugInLoader::getPlugInCount());
    EXPECT_EQ(0, TERVAPlugInLoader::getPlugInStatus(a));
    EXPECT_EQ((std::vector<std::string>{"twin (in use)", "twin-first (in use)"}),
              addedNames(a, TERVARegistries::DATA_TYPE_PLUGINS));
    EXPECT_EQ((std::vector<std::string>{"twin", "twin-second (in use)"}),
              addedNames(b, TERVARegistries::DATA_TYPE_PLUGINS));
    EXPECT_EQ(std::vector<std::string>{"twin"}, addedNames(a, TERVARegistries::IMAGE_OPENERS));
    EXPECT_EQ(std::vector<std::string>{"twin (in use)"},
              addedNames(b, TERVARegistries::IMAGE_OPENERS));
    EXPECT_EQ(std::vector<std::string>{"twin (in use)"},
              addedNames(a, TERVARegistries::DATABASE_CALLBACKS));
    EXPECT_EQ(std::vector<std::string>{"twin"}, addedNames(b, TERVARegistries::DATABASE_CALLBACKS));

    // What the enumeration calls in use is what the look-ups take.
    TempDir dir;
    writeFile(dir.file("a.agent"), "Version:1.0\nformat:twin\n");
    TERVASpatialAgent agent(dir.file("a.agent").c_str());
    TERVASpOCol objects;
    long status = 0;
    agent.createMap(TERVASession(), objects, status);
    EXPECT_EQ(4201, status);
    EXPECT_EQ(TERVAPlugInLoader::getFirstEntry(a, TERVARegistries::DATA_TYPE_PLUGINS),
              TERVARegistries::find(TERVARegistries::DATA_TYPE_PLUGINS, "twin"));
    status = 0;
    agent.getFileInterface().getConnection("twin", "", "", "", status);
    EXPECT_EQ(4201, status);
    EXPECT_EQ(TERVAPlugInLoader::getFirstEntry(b, TERVARegistries::IMAGE_OPENERS),
              TERVARegistries::find(TERVARegistries::IMAGE_OPENERS, "twin"));

    // Out of range.
    const unsigned int count = TERVAPlugInLoader::getPlugInCount();
    EXPECT_STREQ("", TERVAPlugInLoader::getPlugInPath(count));
    EXPECT_EQ(0u, TERVAPlugInLoader::getEntryEnd(count, TERVARegistries::IMAGE_OPENERS));
    EXPECT_EQ(count, TERVAPlugInLoader::getRegistrant(TERVARegistries::IMAGE_OPENERS, 1000));
    EXPECT_STREQ("", TERVARegistries::getName(TERVARegistries::IMAGE_OPENERS, 1000));
    EXPECT_FALSE(TERVARegistries::isInUse(TERVARegistries::IMAGE_OPENERS, 1000));
    EXPECT_EQ(TERVARegistries::getCount(TERVARegistries::IMAGE_OPENERS),
              TERVARegistries::find(TERVARegistries::IMAGE_OPENERS, "no such opener"));
}

// A registration that loads another plug-in: each library keeps its own
// record, status and entries.
TEST(PlugInLoaderTest, PlugInLoadedDuringAnotherOnesRegistrationKeepsItsOwnRecord) {
    TERVAPlugInLoader loader;
    EXPECT_EQ(4300, loader.load(NESTING_PLUGIN));
    const unsigned int outer = plugInIndex(NESTING_PLUGIN), inner = plugInIndex(TWIN_SECOND);
    ASSERT_LT(outer, TERVAPlugInLoader::getPlugInCount());
    ASSERT_LT(inner, TERVAPlugInLoader::getPlugInCount());
    EXPECT_EQ(4300, TERVAPlugInLoader::getPlugInStatus(outer));
    EXPECT_EQ(0, TERVAPlugInLoader::getPlugInStatus(inner));

    const TERVARegistries::Kind formats = TERVARegistries::DATA_TYPE_PLUGINS;
    const unsigned int nesting = TERVARegistries::find(formats, "nesting");
    const unsigned int twin = TERVARegistries::find(formats, "twin-second");
    ASSERT_LT(nesting, TERVARegistries::getCount(formats));
    EXPECT_EQ(outer, TERVAPlugInLoader::getRegistrant(formats, nesting));
    EXPECT_EQ(inner, TERVAPlugInLoader::getRegistrant(formats, twin));

    // Its failure stands for later loads.
    TERVAPlugInLoader again;
    EXPECT_EQ(4300, again.load(NESTING_PLUGIN));
}
