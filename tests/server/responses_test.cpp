// What the service writes beside the maps: exception reports, log paths,
// the page's file table and the server's status texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "server/HttpServer.h"
#include "server/ServerStatus.h"
#include "server/StaticFiles.h"
#include "server/WmsService.h"

using namespace terva_server;

// Checks four helpers by calling them directly, with no server running, and comparing the strings,
// pointers and counts they return. The tests share no state. Only the file table test touches the
// disk: it builds a temporary folder tree, registers it, looks paths up and then deletes the tree.
// In the report test, an empty code drops the code attribute, and the control byte comes out as a
// question mark because XML 1.0 cannot carry it even as a character reference.
TEST(ExceptionReport, VersionsAndEscaping) {
    const std::string v130 = exceptionReport("1.3.0", "InvalidCRS", "CRS <x> & \"y\"");
    EXPECT_NE(v130.find("<ServiceExceptionReport version=\"1.3.0\" "
                        "xmlns=\"http://www.opengis.net/ogc\""),
              std::string::npos);
    EXPECT_NE(v130.find("<ServiceException code=\"InvalidCRS\">CRS &lt;x&gt; &amp; "
                        "&quot;y&quot;</ServiceException>"),
              std::string::npos);
    const std::string v111 = exceptionReport("1.1.1", "", "text\x01");
    EXPECT_NE(v111.find("<ServiceExceptionReport version=\"1.1.1\">"), std::string::npos);
    EXPECT_NE(v111.find("<ServiceException>text?</ServiceException>"), std::string::npos);
}

TEST(LoggedPath, QueryLeftOutControlBytesEscapedLongPathsCut) {
    EXPECT_EQ(loggedPath("/wms?SERVICE=WMS"), "/wms");
    EXPECT_EQ(loggedPath("/a\nb\x1b[31m c\xff"), "/a%0Ab%1B[31m%20c%FF");
    EXPECT_EQ(loggedPath(""), "-");
    const std::string logged = loggedPath("/" + std::string(100000, 'a'));
    // 200 bytes of the path are kept and three dots follow, so 100,001 bytes are logged as 203.
    EXPECT_EQ(logged.size(), 203u);
    EXPECT_EQ(logged.substr(200), "...");
}

TEST(StaticFiles, ExactLookUpOfPlainNamesOnly) {
    // Must be a writable array: mkdtemp replaces the X's in place.
    char folder[] = "/tmp/terva-static-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    ASSERT_EQ(mkdir((root + "/images").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/images/deeper").c_str(), 0700), 0);
    const auto write = [](const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is registered.
        std::ofstream(path, std::ios::binary) << text;
    };
    write(root + "/leaflet.js", "js");
    write(root + "/.hidden", "hidden");
    write(root + "/images/a.png", "png");
    write(root + "/images/deeper/b.png", "deep");
    // The name ends in .js like a served file, so being a link is what keeps it out.
    ASSERT_EQ(symlink("/etc/hostname", (root + "/link.js").c_str()), 0);

    StaticFiles files;
    files.addPage();
    // The two are leaflet.js and images/a.png; the dot file, the link and the file two folders
    // down are not counted.
    EXPECT_EQ(files.addDirectory("/leaflet/", root), 2u);
    ASSERT_NE(files.find("/leaflet/leaflet.js"), nullptr);
    EXPECT_EQ(files.find("/leaflet/leaflet.js")->content, "js");
    EXPECT_EQ(files.find("/leaflet/leaflet.js")->contentType, "text/javascript; charset=utf-8");
    ASSERT_NE(files.find("/leaflet/images/a.png"), nullptr);
    EXPECT_EQ(files.find("/leaflet/images/a.png")->contentType, "image/png");
    EXPECT_NE(files.find("/leaflet/%6Ceaflet.js"), nullptr);  // an encoded letter
    for (const char* path :
         {"/leaflet/.hidden", "/leaflet/link.js", "/leaflet/images/deeper/b.png",
          "/leaflet/images/../leaflet.js", "/leaflet/%2e%2e/leaflet.js", "/leaflet/",
          "/leaflet/leaflet.js%00", "/leaflet/%zz", "/leaflet/leaflet+js"})
        EXPECT_EQ(files.find(path), nullptr) << path;
    ASSERT_NE(files.find("/"), nullptr);
    EXPECT_NE(files.find("/")->content.find("/leaflet/leaflet.js"), std::string::npos);
    EXPECT_NE(files.find("/map.js"), nullptr);
    EXPECT_EQ(files.addDirectory("/x/", root + "/missing"), 0u);

    // Files go first and the inner folder before the outer, since rmdir removes only empty
    // directories.
    for (const char* name :
         {"/leaflet.js", "/.hidden", "/images/a.png", "/images/deeper/b.png", "/link.js"})
        std::remove((root + name).c_str());
    rmdir((root + "/images/deeper").c_str());
    rmdir((root + "/images").c_str());
    rmdir(folder);
}

TEST(ServerStatus, EveryCodeHasAText) {
    // The input that produces each code, as the tool's tests reach it.
    const struct {
        long code;
        const char* input;
    } codes[] = {
        {kServerCannotListen, "--bind 192.0.2.1 (an address of no interface here)"},
        {kServerUnknownCrs, "a map whose data has no coordinate system"},
        {kServerNoLeaflet, "--leaflet naming a folder that does not exist"},
        {kServerDuplicateName, "a/town.agent and b/town.agent served together"},
    };
    // One below the first code, so the four rows must be 109200 to 109203 in this order.
    long previous = 109199;
    for (const auto& c : codes) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.code, previous + 1);  // in order, none left out
        previous = c.code;
        // Stops here on null, which std::string below must not be given.
        ASSERT_NE(serverStatusText(c.code), nullptr);
        EXPECT_GT(std::string(serverStatusText(c.code)).size(), 10u);
    }
    EXPECT_EQ(serverStatusText(109299), nullptr);
    EXPECT_EQ(serverStatusText(0), nullptr);
}
