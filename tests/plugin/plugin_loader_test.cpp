// TERVAPlugInLoader with small plug-ins of the tests' own: loading by path
// and by directory, the default directories, failures with the platform's
// own reason, and a plug-in that is registered once however often and
// under whatever name it is loaded.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TERVAMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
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
