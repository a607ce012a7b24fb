// TERVAPlugInLoader with small plug-ins of the tests' own: loading by path
// and by directory, the default directories, failures with the platform's
// own reason, and a plug-in that is registered once however often and
// under whatever name it is loaded.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

// How often the counting plug-in's registration ran in this process (0
// when it was never loaded).
int countingRegistrations() {
    void* handle = dlopen(COUNTING_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return 0;
    using Count = int (*)();
    const auto count = reinterpret_cast<Count>(dlsym(handle, "counting_plugin_registrations"));
    const int result = count != nullptr ? count() : -1;
    dlclose(handle);
    return result;
}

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
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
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
    const std::string link = dir.file("alias.so");
    ASSERT_EQ(0, symlink(COUNTING_PLUGIN, link.c_str()));

    TERVAPlugInLoader first, second;
    ASSERT_EQ(0, first.load(COUNTING_PLUGIN)) << first.getError();
    ASSERT_EQ(0, first.load(COUNTING_PLUGIN)) << first.getError();
    ASSERT_EQ(0, second.load(link.c_str())) << second.getError();
    ASSERT_EQ(0, second.loadDirectory(dir.path().c_str())) << second.getError();
    EXPECT_EQ(1, countingRegistrations());
    EXPECT_EQ(2u, first.getLoadedCount());
    EXPECT_EQ(2u, second.getLoadedCount());
}

TEST(PlugInLoaderTest, FailuresCarryTheirCodeAndTheLoadersOwnReason) {
    TempDir dir;
    writeFile(dir.file("junk.so"), "this is not a shared library\n");
    const std::string missing = dir.file("missing.so");

    struct Case {
        std::string path;
        long status;
        std::string reason;  // part of the message after "PATH: "
    };
    const Case cases[] = {
        // dlerror's own words, not a paraphrase.
        {missing, TERVAPlugInLoader::CANNOT_LOAD, "cannot open shared object file"},
        {dir.file("junk.so"), TERVAPlugInLoader::CANNOT_LOAD, "junk.so"},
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
    copyFile(COUNTING_PLUGIN, dir.file("b_counting.so"));
    copyFile(NOT_A_PLUGIN, dir.file("a_not_a_plugin.so"));
    writeFile(dir.file("c_junk.so"), "junk");
    writeFile(dir.file("readme.txt"), "not looked at");
    copyFile(NOT_A_PLUGIN, dir.file("d_skipped.so.1"));  // does not end in .so
    ASSERT_EQ(0, mkdir(dir.file("e_directory.so").c_str(), 0755));

    TERVAPlugInLoader loader;
    // The first failure in name order gives the status; the others still
    // load and every failure has its message.
    EXPECT_EQ(TERVAPlugInLoader::NO_ENTRY_POINT, loader.loadDirectory(dir.path().c_str()));
    ASSERT_EQ(1u, loader.getLoadedCount());
    EXPECT_EQ(dir.file("b_counting.so"), loader.getLoaded(0));
    ASSERT_EQ(2u, loader.getErrorCount());
    EXPECT_EQ(0u, std::string(loader.getError(0)).find(dir.file("a_not_a_plugin.so")));
    EXPECT_EQ(0u, std::string(loader.getError(1)).find(dir.file("c_junk.so")));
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
    copyFile(COUNTING_PLUGIN, first.file("counting_copy.so"));
    copyFile(NOT_A_PLUGIN, second.file("not_a_plugin.so"));
    // Empty entries and a directory that does not exist are skipped.
    const ScopedEnvironment path(
        TERVAPlugInLoader::PATH_VARIABLE,
        ":" + first.path() + "::" + first.file("gone") + ":" + second.path());
    TERVAPlugInLoader loader;
    EXPECT_EQ(TERVAPlugInLoader::NO_ENTRY_POINT, loader.loadDefaultDirectories());
    ASSERT_LE(1u, loader.getLoadedCount());
    EXPECT_EQ(first.file("counting_copy.so"), loader.getLoaded(0));
    ASSERT_LE(1u, loader.getErrorCount());
    EXPECT_EQ(0u, std::string(loader.getError(0)).find(second.file("not_a_plugin.so")));
}

TEST(PlugInLoaderTest, InstalledDirectoryLiesBesideTheLayerLibrary) {
    EXPECT_EQ(std::string(LAYER_LIBRARY_DIR) + "/terva/plugins",
              TERVAPlugInLoader::getInstalledDirectory());
}

TEST(PlugInLoaderTest, StatusTextsFallBackToTheLoaderAndTheLibrary) {
    EXPECT_EQ("success", TERVAPlugInLoader::statusText(0));
    EXPECT_EQ("the library exports no terva_plugin_register: it is not a plug-in",
              TERVAPlugInLoader::statusText(TERVAPlugInLoader::NO_ENTRY_POINT));
    EXPECT_EQ("the agent file cannot be opened for reading", TERVAPlugInLoader::statusText(108853));
    EXPECT_EQ("unknown status 123", TERVAPlugInLoader::statusText(123));
    EXPECT_EQ("", TERVAPlugInLoader::statusDetail(0));
}
