#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVADBAttributes.h"
#include "TERVAMap.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

std::string agentText(const std::string& headerTags) {
    return "Version:1.0\n" + headerTags + "\nLayerName:roads\n\tdirectory:/data\n\t\tFile:r1\n\n";
}

struct FactoryCall {
    const TERVASession* session;
    TERVASpOCol* objects;
    const TERVASpatialAgentFileInterface* file;
};
std::vector<FactoryCall> calls;
std::vector<std::string> whoBuilt;

TERVASpoTType<TERVAMap> firstFactory(const TERVASession& session, TERVASpOCol& objects,
                                     const TERVASpatialAgentFileInterface& file, long& status) {
    calls.push_back({&session, &objects, &file});
    whoBuilt.push_back("first");
    status = 42;
    return TERVASpoTType<TERVAMap>();
}

TERVASpoTType<TERVAMap> secondFactory(const TERVASession&, TERVASpOCol&,
                                      const TERVASpatialAgentFileInterface&, long& status) {
    whoBuilt.push_back("second");
    status = 0;
    return TERVASpoTType<TERVAMap>();
}

}  // namespace

TEST(SpatialAgentTest, ConstructionStatuses) {
    TempDir dir;
    writeFile(dir.file("ok.agent"), agentText("Format:Raster\n"));
    writeFile(dir.file("noformat.agent"), agentText("title:x\n"));
    writeFile(dir.file("bad.agent"), "Version:1.0\nbad line\n");

    TERVASpatialAgent ok(dir.file("ok.agent").c_str());
    EXPECT_EQ(0, ok.getStatus());
    EXPECT_STREQ("Raster", ok.getFormat()) << "the name is case-blind, the value keeps its case";
    EXPECT_STREQ(dir.file("ok.agent").c_str(), ok.getFileName().c_str());

    TERVASpatialAgent noFormat(dir.file("noformat.agent").c_str());
    EXPECT_EQ(108851, noFormat.getStatus());
    EXPECT_EQ(nullptr, noFormat.getFormat());
    EXPECT_STREQ(dir.file("noformat.agent").c_str(), noFormat.getFileName().c_str());

    TERVASpatialAgent bad(dir.file("bad.agent").c_str());
    EXPECT_EQ(108921, bad.getStatus());
    EXPECT_EQ(108921, bad.getFileInterface().getStatus());

    TERVASpatialAgent missing(dir.file("absent").c_str());
    EXPECT_EQ(108853, missing.getStatus());
}

TEST(SpatialAgentTest, CreateMapUsesTheFirstFactoryOfTheFormat) {
    TempDir dir;
    writeFile(dir.file("a.agent"), agentText("format:agent-test-raster\n"));
    writeFile(dir.file("b.agent"), agentText("format:Agent-Test-Raster\n"));
    TERVASpatialAgent agent(dir.file("a.agent").c_str());
    TERVASession session;
    TERVASpOCol objects;
    long status = -1;

    calls.clear();
    whoBuilt.clear();
    TERVASpoTType<TERVAMap> none = agent.createMap(session, objects, status);
    EXPECT_EQ(108852, status) << "nothing registered yet";
    EXPECT_TRUE(none == nullptr);

    TERVASpatialAgent::addDataTypePlugIn("agent-test-raster", &firstFactory);
    TERVASpatialAgent::addDataTypePlugIn("agent-test-raster", &secondFactory);
    TERVASpatialAgent::addDataTypePlugIn("agent-test-raster ", &secondFactory);

    agent.createMap(session, objects, status);
    agent.createMap(session, objects, status);
    EXPECT_EQ(42, status) << "the factory's status reaches the caller";
    ASSERT_EQ(2u, calls.size()) << "one factory call per createMap";
    EXPECT_EQ(&session, calls[0].session);
    EXPECT_EQ(&objects, calls[0].objects);
    EXPECT_EQ(&agent.getFileInterface(), calls[0].file);
    EXPECT_EQ((std::vector<std::string>{"first", "first"}), whoBuilt);

    TERVASpatialAgent otherCase(dir.file("b.agent").c_str());
    otherCase.createMap(session, objects, status);
    EXPECT_EQ(108852, status) << "format names are compared case-sensitively";
}

TEST(SpatialAgentTest, CreateMapOnAFailedAgentCallsNoFactory) {
    TempDir dir;
    writeFile(dir.file("noformat.agent"), agentText(""));
    TERVASpatialAgent::addDataTypePlugIn("", &firstFactory);
    TERVASpatialAgent agent(dir.file("noformat.agent").c_str());
    ASSERT_EQ(108851, agent.getStatus());
    TERVASession session;
    TERVASpOCol objects;
    long status = 0;
    calls.clear();
    EXPECT_TRUE(agent.createMap(session, objects, status) == nullptr);
    EXPECT_EQ(108851, status);
    EXPECT_TRUE(calls.empty());

    TERVASpatialAgent missing(dir.file("absent").c_str());
    EXPECT_TRUE(missing.createMap(session, objects, status) == nullptr);
    EXPECT_EQ(108853, status);
}

TEST(SpatialAgentTest, LongFormatNamesAreKeptWhole) {
    const std::string longName(300, 'f');
    TempDir dir;
    writeFile(dir.file("long.agent"), agentText("format:" + longName + "\n"));
    writeFile(dir.file("prefix.agent"), agentText("format:" + longName.substr(0, 255) + "\n"));
    TERVASpatialAgent::addDataTypePlugIn(longName.c_str(), &firstFactory);
    TERVASession session;
    TERVASpOCol objects;
    long status = -1;
    TERVASpatialAgent agent(dir.file("long.agent").c_str());
    agent.createMap(session, objects, status);
    EXPECT_EQ(42, status);
    TERVASpatialAgent prefix(dir.file("prefix.agent").c_str());
    prefix.createMap(session, objects, status);
    EXPECT_EQ(108852, status) << "a name is never cut to fit";
}

// ----- database callbacks -------------------------------------------------

namespace {

struct TestConnection : TERVADBConnection {
    std::string which;
};

std::vector<std::vector<std::string>> seenTexts;

std::string show(const char* text) { return text ? text : "(null)"; }

TERVAType<TERVADBConnection> firstConnection(const char* a, const char* b, const char* c, long&) {
    seenTexts.push_back({show(a), show(b), show(c)});
    auto* connection = new TestConnection;
    connection->which = "first";
    return TERVAType<TERVADBConnection>(connection);
}

TERVAType<TERVADBConnection> secondConnection(const char*, const char*, const char*, long&) {
    auto* connection = new TestConnection;
    connection->which = "second";
    return TERVAType<TERVADBConnection>(connection);
}

TERVAType<TERVADBConnection> failingConnection(const char*, const char*, const char*,
                                               long& status) {
    status = 7;
    return TERVAType<TERVADBConnection>();
}

struct TestAttributes : TERVADBAttributes {
    TERVAArray<TERVAMetaAttribute> getAttribInfo(long& status) const override {
        status = 0;
        return TERVAArray<TERVAMetaAttribute>();
    }
    std::string connection;
};

TERVAType<TERVADBAttributes> firstAttributes(const char* a, const char* b, const char* c,
                                             const char* d, const TERVADBConnection& connection,
                                             long&) {
    seenTexts.push_back({show(a), show(b), show(c), show(d)});
    auto* attributes = new TestAttributes;
    attributes->connection = static_cast<const TestConnection&>(connection).which;
    return TERVAType<TERVADBAttributes>(attributes);
}

TERVAType<TERVADBAttributes> untouchedAttributes(const char*, const char*, const char*, const char*,
                                                 const TERVADBConnection&, long&) {
    return TERVAType<TERVADBAttributes>();
}

}  // namespace

TEST(DatabaseCallbacksTest, UnknownNamesBeforeAndAfterRegistration) {
    TERVASpatialAgentFileHeader header;
    TERVASpatialAgentFileInterface file(header, TERVAArray<TERVASpatialAgentFileRecord*>());
    TestConnection connection;
    long status = 0;
    EXPECT_TRUE(file.getConnection("db-test-unknown", "a", "b", "c", status) == nullptr);
    EXPECT_EQ(108855, status);
    status = 0;
    EXPECT_TRUE(TERVASpatialAgentFileInterface::getdbAttribute("db-test-unknown", "a", "b", "c",
                                                               "d", connection, status) == nullptr);
    EXPECT_EQ(108856, status);

    TERVASpatialAgent::registerDatabaseCallbacks("db-test-Case", &firstConnection,
                                                 &firstAttributes);
    status = 0;
    EXPECT_TRUE(file.getConnection("db-test-case", "a", "b", "c", status) == nullptr);
    EXPECT_EQ(108855, status) << "names are case-sensitive";

    // Null names and empty registrations are ignored, as for data types.
    TERVASpatialAgent::registerDatabaseCallbacks(nullptr, &firstConnection, &firstAttributes);
    TERVASpatialAgent::registerDatabaseCallbacks("db-test-empty", nullptr, nullptr);
    for (const char* name : {"", "db-test-empty"}) {
        status = 0;
        EXPECT_TRUE(file.getConnection(name, "a", "b", "c", status) == nullptr);
        EXPECT_EQ(108855, status) << name;
    }
}

TEST(DatabaseCallbacksTest, FirstRegistrationWinsAndTextsPassThrough) {
    TERVASpatialAgentFileInterface::registerDatabaseCallbacks("db-test", &firstConnection,
                                                              &firstAttributes);
    TERVASpatialAgentFileInterface::registerDatabaseCallbacks("db-test", &secondConnection,
                                                              &untouchedAttributes);
    TERVASpatialAgentFileHeader header;
    TERVASpatialAgentFileInterface file(header, TERVAArray<TERVASpatialAgentFileRecord*>());

    seenTexts.clear();
    long status = 99;
    TERVAType<TERVADBConnection> connection =
        file.getConnection("db-test", "file.db", nullptr, "", status);
    ASSERT_TRUE(connection != nullptr);
    EXPECT_EQ("first", static_cast<TestConnection*>(connection.ptr())->which);
    EXPECT_EQ(99, status) << "the library does not write the status on a hit";

    TERVAType<TERVADBAttributes> attributes = TERVASpatialAgentFileInterface::getdbAttribute(
        "db-test", "t1", "t2", nullptr, "t4", *connection, status);
    ASSERT_TRUE(attributes != nullptr);
    EXPECT_EQ("first", static_cast<TestAttributes*>(attributes.ptr())->connection);
    const std::vector<std::vector<std::string>> expected = {{"file.db", "(null)", ""},
                                                            {"t1", "t2", "(null)", "t4"}};
    EXPECT_EQ(expected, seenTexts);
}

TEST(DatabaseCallbacksTest, CallbackStatusReachesTheCaller) {
    TERVASpatialAgentFileInterface::registerDatabaseCallbacks("db-test-failing", &failingConnection,
                                                              &untouchedAttributes);
    TERVASpatialAgentFileHeader header;
    TERVASpatialAgentFileInterface file(header, TERVAArray<TERVASpatialAgentFileRecord*>());
    long status = 0;
    EXPECT_TRUE(file.getConnection("db-test-failing", "a", "b", "c", status) == nullptr);
    EXPECT_EQ(7, status);
    TestConnection connection;
    status = 3;
    EXPECT_TRUE(TERVASpatialAgentFileInterface::getdbAttribute("db-test-failing", "a", "b", "c",
                                                               "d", connection, status) == nullptr);
    EXPECT_EQ(3, status) << "a callback that does not write the status keeps the caller's";
}
