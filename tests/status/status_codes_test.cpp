// Every status code the library can return, each with an input that
// produces it through the public interface. A second test holds the table
// to the library's list of codes (TERVAIsKnownStatus), so that a code can
// neither be added without a row nor lose its row.

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LayerModelFixtures.h"
#include "TERVADBAttributes.h"
#include "TERVAImage.h"
#include "TERVALayerLook.h"
#include "TERVALayerQuery.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileHeader.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAStatusText.h"
#include "TERVAVectorDisplayAttributes.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::ListExtent;
using terva_test::newLayerMap;
using terva_test::streamWith;
using terva_test::TempDir;
using terva_test::writeFile;
using Record = TERVASpatialAgentFileRecord;

// What a producer returns for an input that only POSIX systems can make
// (a FIFO, permission bits, owners); its row then skips.
constexpr long kPosixOnly = -2;

namespace {

// ---- Producers: each runs its input through the public interface and
// returns the status that comes back.

long loadFile(const char* text) {
    TempDir dir;
    writeFile(dir.file("layers.agent"), text);
    TERVASpatialAgentFileInterface file(dir.file("layers.agent").c_str());
    return file.getStatus();
}

long loadAgent(const char* text) {
    TempDir dir;
    writeFile(dir.file("layers.agent"), text);
    TERVASpatialAgent agent(dir.file("layers.agent").c_str());
    return agent.getStatus();
}

long createMap(const char* text) {
    TempDir dir;
    writeFile(dir.file("layers.agent"), text);
    TERVASpatialAgent agent(dir.file("layers.agent").c_str());
    if (agent.getStatus() != 0) return -1;
    TERVASpOCol objects;
    long status = -1;
    agent.createMap(TERVASession(), objects, status);
    return status;
}

long loadPath(const char* name) {
    TempDir dir;
    TERVASpatialAgentFileInterface file(dir.file(name).c_str());
    return file.getStatus();
}

long createFileAt(const char* name) {
    TempDir dir;
    TERVASpatialAgentFileInterface file(dir.file(name).c_str(), TERVASpatialAgentFileHeader(),
                                        TERVAArray<TERVASpatialAgentFileRecord>());
    return file.getStatus();
}

long saveTo(const char* name) {
    TempDir dir;
    const TERVASpatialAgentFileHeader header;
    const TERVAArray<TERVASpatialAgentFileRecord*> none;
    TERVASpatialAgentFileInterface file(header, none);
    return file.save(dir.file(name).c_str());
}

// Loads `text` followed by a NUL byte and a line feed.
long loadFileEndingInNul(const char* text) {
    TempDir dir;
    writeFile(dir.file("layers.agent"), std::string(text) + std::string("\0\n", 2));
    TERVASpatialAgentFileInterface file(dir.file("layers.agent").c_str());
    return file.getStatus();
}

// Saves an interface whose load failed (no header) to a new file `name`.
long saveUnread(const char* name) {
    TempDir dir;
    TERVASpatialAgentFileInterface file(dir.file("missing.agent").c_str());
    return file.save(dir.file(name).c_str());
}

// Saves to a FIFO `name` that no process reads.
long saveToFifo(const char* name) {
    if (terva_test::kWindows) return kPosixOnly;
    TempDir dir;
    if (!terva_test::makeFifo(dir.file(name))) return -1;
    const TERVASpatialAgentFileHeader header;
    const TERVAArray<TERVASpatialAgentFileRecord*> none;
    TERVASpatialAgentFileInterface file(header, none);
    return file.save(dir.file(name).c_str());
}

long getConnection(const char* name) {
    const TERVASpatialAgentFileHeader header;
    const TERVAArray<TERVASpatialAgentFileRecord*> none;
    const TERVASpatialAgentFileInterface file(header, none);
    long status = -1;
    file.getConnection(name, "server", "user", "password", status);
    return status;
}

struct Connection : TERVADBConnection {};

long getAttributes(const char* name) {
    long status = -1;
    TERVASpatialAgentFileInterface::getdbAttribute(name, "a", "b", "c", "d", Connection(), status);
    return status;
}

long parseRes(const char* text) {
    double a = 0, b = 0, c = 0;
    return TERVASpatialAgentFileHeader::parseRes(text, a, b, c);
}

long writeHeaderTo(const char* command) {
    TERVASpatialAgentFileHeader header;
    FILE* pipe = popen(command, "w");  // a stream that cannot be positioned
    if (pipe == nullptr) return -1;
    const long status = header.write(pipe);
    pclose(pipe);
    return status;
}

// appendTag("format", value) on a header.
long appendHeaderTag(const char* value) {
    TERVASpatialAgentFileHeader header;
    return header.appendTag("format", value);
}

long appendRecordTag(const char* name) { return Record().appendTag(name, "x"); }
long changeRecordTag(const char* name) { return Record().changeTag(name, "x"); }
long removeRecordTag(const char* name) { return Record().removeTag(name); }

// The input names what the record holds: "layername", "files", "directory".
long writeRecord(const char* holds) {
    Record record;
    const std::string parts = holds;
    if (parts.find("layername") != std::string::npos) record.appendTag("layername", "roads");
    if (parts.find("files") != std::string::npos) {
        TERVAArray<char*> files;
        char name[] = "r1";
        files.append(name);
        record.setFileList(files);
    }
    if (parts.find("directory") != std::string::npos) record.setDirAbsolute("/data");
    auto out = streamWith("");
    return record.write(out.get());
}

// A record that is complete but holds `name` as its only file name.
long writeRecordWithFile(const char* name) {
    Record record;
    record.appendTag("layername", "roads");
    record.setDirAbsolute("/data");
    TERVAArray<char*> files;
    std::string copy = name;
    files.append(&copy[0]);
    record.setFileList(files);
    auto out = streamWith("");
    return record.write(out.get());
}

long reorderWith(const char* names) {
    TERVAArray<const char*> layerNames;
    layerNames.append(names);
    TERVAArray<Record> records;  // none: the counts differ
    return Record::reorderRecords(layerNames, records);
}

long parseMinMax(const char* token) {
    unsigned int min = 0, max = 0;
    return Record::parseMinMaxToken(token, min, max);
}

long lineFromText(const char* text) {
    long status = -1;
    Record::StringToLineStyle(text, status);
    return status;
}
long capFromText(const char* text) {
    long status = -1;
    Record::StringToCapStyle(text, status);
    return status;
}
long joinFromText(const char* text) {
    long status = -1;
    Record::StringToJoinStyle(text, status);
    return status;
}
long fillFromText(const char* text) {
    long status = -1;
    Record::StringToFillStyle(text, status);
    return status;
}
long lineFromValue(const char* value) {
    long status = -1;
    Record::LineStyleToString(static_cast<TERVAPen::LineStyle>(std::atoi(value)), status);
    return status;
}
long capFromValue(const char* value) {
    long status = -1;
    Record::CapStyleToString(static_cast<TERVAPen::CapStyle>(std::atoi(value)), status);
    return status;
}
long joinFromValue(const char* value) {
    long status = -1;
    Record::JoinStyleToString(static_cast<TERVAPen::JoinStyle>(std::atoi(value)), status);
    return status;
}
long fillFromValue(const char* value) {
    long status = -1;
    Record::FillStyleToString(static_cast<TERVABrush::FillStyle>(std::atoi(value)), status);
    return status;
}

// The record reader on a stream that has already been read to its end.
long readRecordAtEnd(const char* text) {
    auto in = streamWith(text);
    while (std::fgetc(in.get()) != EOF) {
    }
    return Record(in.get(), TERVAUString(), 64).getStatus();
}

// The record and header readers on a stream, with a line buffer of 8 bytes.
long readRecordSmallBuffer(const char* text) {
    auto in = streamWith(text);
    return Record(in.get(), TERVAUString(), 8).getStatus();
}
long readHeaderSmallBuffer(const char* text) {
    auto in = streamWith(text);
    return TERVASpatialAgentFileHeader(in.get(), 8).getStatus();
}

// A layer query on a map with a cover and the extent "orphans", which
// names the id 999 that the map does not have.
long queryPredicate(const char* predicate) {
    auto map = newLayerMap();
    map->setCover(TERVACover(0, 0, 100, 100));
    ListExtent orphans("orphans");
    orphans.insert(999, TERVACover(0, 0, 100, 100));
    if (map->addExtent(&orphans, false) != 0) return -1;
    TERVALayerQuery query(*map);
    query.appendPredicate(predicate);
    long status = -1;
    query.execute(status, false, TERVAQuery::INDEXED, nullptr);
    return status;
}

long queryByGeometry(const char* predicate) {
    auto map = newLayerMap();
    TERVALayerQuery query(*map);
    query.appendPredicate(predicate);
    TERVAType<TERVAGeometry> geometry = terva_test::pointAt(1, 1);
    long status = -1;
    query.execute(status, geometry, TERVA::INTERSECTS, 0);
    return status;
}

// Image layers: a record "images" with the directory /images and the file
// tile.tif, given to createImages on a small layer map with the opener that
// is registered under "status-table" (it hands back a header and an image),
// or under "status-table-nothing" (it hands back neither).
void openImage(const char* path, TERVAImageGeoHeader*& header, TERVAFileImage*& image,
               const TERVACoordSystem*) {
    header = new TERVAImageGeoHeader(4, 4, 0.0, 4.0, 1.0, -1.0);
    image = new TERVAFileImage(path, 3);
}
void openNothing(const char*, TERVAImageGeoHeader*&, TERVAFileImage*&, const TERVACoordSystem*) {}

// `holds` names the parts the record has: "layername", "directory".
Record imageRecord(const std::string& holds) {
    Record record;
    if (holds.find("layername") != std::string::npos) record.appendTag("layername", "images");
    if (holds.find("directory") != std::string::npos) record.setDirAbsolute("/images");
    TERVAArray<char*> files;
    char name[] = "tile.tif";
    files.append(name);
    record.setFileList(files);
    return record;
}

long createImages(const char* format, const Record& record) {
    TERVASpatialAgentFileInterface::registerImageCallbacks("status-table", &openImage);
    TERVASpatialAgentFileInterface::registerImageCallbacks("status-table-nothing", &openNothing);
    auto map = newLayerMap();
    TERVASpOCol images;
    return TERVASpatialAgentFileInterface::createImages(format, *map, record, 1, images);
}

long imagesForFormat(const char* format) {
    return createImages(format, imageRecord("layername directory"));
}
long imagesForRecord(const char* holds) { return createImages("status-table", imageRecord(holds)); }
long imagesWithColour(const char* token) {
    Record record = imageRecord("layername directory");
    record.appendTag("colour", token);
    return createImages("status-table", record);
}
long imagesWithScale(const char* token) {
    Record record = imageRecord("layername directory");
    record.appendTag("display scale", token);
    return createImages("status-table", record);
}

long imagesWithNumber(const char* number) {
    auto map = newLayerMap();
    TERVASpOCol images;
    TERVASpatialAgentFileInterface::registerImageCallbacks("status-table", &openImage);
    return TERVASpatialAgentFileInterface::createImages("status-table", *map,
                                                        imageRecord("layername directory"),
                                                        std::strtoul(number, nullptr, 10), images);
}

// `tag` is "name=value": one style tag of a vector record, read by the kit.
long vectorStyle(const char* tag) {
    const std::string text(tag);
    const std::size_t equals = text.find('=');
    Record record;
    record.appendTag(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str());
    TERVAVectorDisplayAttributes look;
    return TERVALayerLook::readVectorStyle(record, look);
}

long publishLayerNamed(const char* name) {
    const TERVASpoTType<TERVAMemoryMap> map(new TERVAMemoryMap(TERVASession(), "m"));
    const TERVASpoTType<TERVAMemoryLayer> layer(new TERVAMemoryLayer(
        *map, TERVATextualAttributes(name, nullptr, nullptr, 0), map->nextId(), nullptr, name));
    map->add(*layer);
    return map->publishLayer(*layer);
}

long loadPlugIn(const char* path) {
    TERVAPlugInLoader loader;
    return loader.load(path);
}

// Loads "p.so" from a fresh directory (0755, the file 0644) after `change`:
// "file MODE" or "directory MODE" (octal) sets a mode, "file nobody" or
// "directory nobody" gives it to the user nobody (as root only), "below a
// file" names it under a regular file instead.
long loadChangedPlugIn(const char* change) {
    TempDir dir;
    const std::string file = dir.file("p.so");
    writeFile(file, "refused before it is opened\n");
    if (chmod(dir.path().c_str(), 0755) != 0 || chmod(file.c_str(), 0644) != 0) return -1;
    // The loader examines no file before loading it on Windows (no
    // permission bits or owners there to judge).
    if (terva_test::kWindows) return kPosixOnly;
    const std::string what = change;
    if (what == "below a file") {
        TERVAPlugInLoader loader;
        return loader.load((file + "/p.so").c_str());
    }
    const std::string target = what.rfind("file", 0) == 0 ? file : dir.path();
    const std::string argument = what.substr(what.find(' ') + 1);
    const int changed = argument == "nobody"
                            ? terva_test::changeOwner(target, 65534)
                            : chmod(target.c_str(), std::strtoul(argument.c_str(), nullptr, 8));
    if (changed != 0) return -1;
    TERVAPlugInLoader loader;
    return loader.load(file.c_str());
}

long loadFromPluginPath(const char* list) {
    const char* old = std::getenv(TERVAPlugInLoader::PATH_VARIABLE);
    const std::string kept = old != nullptr ? old : "";
    terva_test::setEnvironment(TERVAPlugInLoader::PATH_VARIABLE, list);
    TERVAPlugInLoader loader;
    const long status = loader.loadDefaultDirectories();
    if (old != nullptr)
        terva_test::setEnvironment(TERVAPlugInLoader::PATH_VARIABLE, kept);
    else
        terva_test::unsetEnvironment(TERVAPlugInLoader::PATH_VARIABLE);
    return status;
}

// ---- The table.

#define HEADER "Version:1.0\nformat:raster\n"
#define ROOTED "Version:1.0\nformat:raster\nrootdir:/data\n"

struct Row {
    long code;
    const char* input;             // what is given to the producer
    long (*produce)(const char*);  // runs it through the public interface
    bool asRootOnly = false;       // the input needs root to be made
};

const Row kRows[] = {
    {100001, HEADER "title:   \n", loadFile},
    {108971, "/nonexistent/libnothing.so", loadPlugIn},
    {108972, terva_test::kSystemLibrary, loadPlugIn},  // a shared library that is no plug-in
    {108973, "", loadPlugIn},
    {108974, "file 0664", loadChangedPlugIn},
    {108974, "file 0646", loadChangedPlugIn},
    {108975, "file nobody", loadChangedPlugIn, true},
    {108976, "directory 0775", loadChangedPlugIn},
    {108976, "directory 1777", loadChangedPlugIn},
    {108977, "directory nobody", loadChangedPlugIn, true},
    {108978, "relative/plugins", loadFromPluginPath},
    {108979, "below a file", loadChangedPlugIn},
    {100001, "  ", appendHeaderTag},
    {108822, HEADER "title:\n", loadFile},
    {108851, "Version:1.0\ntitle:x\n", loadAgent},
    {108852, "Version:1.0\nformat:no plug-in has this name\n", createMap},
    {108853, "no such file.agent", loadPath},
    {108854, "no such directory/new.agent", createFileAt},
    {108855, "no callbacks under this name", getConnection},
    {108856, "no callbacks under this name", getAttributes},
    {108857, "", parseRes},
    {108858, "1", parseRes},
    {108859, "1,2", parseRes},
    {108861, "cat >/dev/null", writeHeaderTo},
    {108870, "Directory", appendRecordTag},
    {108871, "layername directory", writeRecord},
    {108872, "layername files", writeRecord},
    {108932, " a", writeRecordWithFile},
    {108876, "((,", parseMinMax},
    {108877, "(7)", parseMinMax},
    {108876, "(,", imagesWithScale},
    {108877, "(1000)", imagesWithScale},
    {108878, "DIRECTORY", changeRecordTag},
    {108879, "files directory", writeRecord},
    {108880, "no opener has this name", imagesForFormat},
    {108881, "directory", imagesForRecord},
    {108882, "layername", imagesForRecord},
    {108883, "status-table-nothing", imagesForFormat},
    {108887, "directory", removeRecordTag},
    {108889, "roads", reorderWith},
    {108894, "no such directory/saved.agent", saveTo},
    {108933, "fifo", saveToFifo},
    {108934, ".", saveTo},  // the directory itself
    {108935, "saved.agent", saveUnread},
    {108936, HEADER "title:x", loadFileEndingInNul},
    {108895, " dash", lineFromText},
    {108896, "4", lineFromValue},
    {108897, "cap butt", capFromText},
    {108898, "3", capFromValue},
    {108899, "joinmiter", joinFromText},
    {108900, "5", joinFromValue},
    {108901, "vertical", fillFromText},
    {108902, "9", fillFromValue},
    {108904, "missing", queryPredicate},
    {108906, "orphans", queryPredicate},
    {108907, "LayerName:roads\n\tdirectory:/data\n\t\tFile:r1\n", readRecordAtEnd},
    {108908, "LayerName:roads\n\tdirectory:/data\n\t\tFile:r1\n", readRecordSmallBuffer},
    {108909, ROOTED "LayerName:roads\n  # not a comment\n", loadFile},
    {108910, ROOTED "LayerName:roads\n\tdirectory:ROOTDIR\n\t\tFile:\n", loadFile},
    {108911, ROOTED "LayerName:roads\n\tdirectory:\n\t\tFile:r1\n", loadFile},
    {108912, ROOTED "LayerName:roads\n\tscale:\n", loadFile},
    {100001, ROOTED "LayerName:roads\n\tscale: \t\n", loadFile},
    {108913, ROOTED "LayerName:roads\n\tdirectory:ROOTDIR\n", loadFile},
    {108914, ROOTED "LayerName:roads\n\t\tFile:r1\n", loadFile},
    // A name holding "layername" ends the header, but only "layername"
    // itself opens a record block.
    {108915, ROOTED "oldlayername:x\n\tdirectory:ROOTDIR\n\t\tFile:r1\n", loadFile},
    {108916, HEADER "LayerName:roads\n\tdirectory:ROOTDIR\n\t\tFile:r1\n", loadFile},
    {108920, "format:raster\n", readHeaderSmallBuffer},
    {108921, HEADER "a line without colon\n", loadFile},
    {108923, "10,20,30", imagesWithColour},
    {108925, "(red,0,0)", imagesWithColour},
    {108925, "(-1,0,0)", imagesWithColour},
    {108926, "(0,green,0)", imagesWithColour},
    {108927, "(0,0)", imagesWithColour},
    {108928, "(10,20,30,300)", imagesWithColour},
    {108929, "(256,0,0)", imagesWithColour},
    {108930, "(0,256,0)", imagesWithColour},
    {108931, "(0,0,256)", imagesWithColour},
#if ULONG_MAX > 0xFFFFFFFFUL
    {108953, "4294967301", imagesWithNumber},
#endif
    {108954, "fill colour=(0,0,300)", vectorStyle},
    {108955, "cap style=round", vectorStyle},
    {108956, "line width=-1", vectorStyle},
    {108957, "opacity=50%", vectorStyle},
    {108958, "a layer without members", publishLayerNamed},
    {700028, "roads", queryByGeometry},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.code << " from \"" << row.input << "\"";
}

// Codes in the library's list that no input reaches, and why.
struct Unreachable {
    long code;
    const char* reason;
};

const Unreachable kUnreachable[] = {
    // The reader's empty-list check comes after the file list is built. A
    // list built without a wildcard holds one name per File line and the
    // block has at least one (else 108913); a wildcard that matches nothing
    // ends the block with status 0 and an empty list instead (see
    // WildcardMatchingNothingIsNot108919 below).
    {108919, "the file list is empty after it has been built"},
    // The colour token is read through a string stream made from the token,
    // which is in a good state whatever the text; every token that no value
    // can be read from gives 108925 instead.
    {108924, "the value reader over the colour token cannot be set up"},
    // A code the library keeps for plug-ins (the CSV example plug-in's test
    // produces it); none of the library's own operations returns it.
    {108959, "a plug-in's layer data cannot be read"},
#if ULONG_MAX <= 0xFFFFFFFFUL
    // Where unsigned long has 32 bits every number fits.
    {108953, "a layer number above 32 bits"},
#endif
};

class StatusCodeTest : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(StatusCodeTest, InputProducesCode) {
    const Row& row = GetParam();
    if (row.asRootOnly && !terva_test::isSuperuser())
        GTEST_SKIP() << "only root can give a file away";
    const long produced = row.produce(row.input);
    if (produced == kPosixOnly) GTEST_SKIP() << "POSIX only: " << row.input;
    EXPECT_EQ(row.code, produced) << "input: " << row.input;
}

INSTANTIATE_TEST_SUITE_P(EveryCode, StatusCodeTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             return std::to_string(row.param.code) + "_" +
                                    std::to_string(row.index);
                         });

TEST(StatusCodeTableTest, EveryLibraryCodeHasARowOrIsUnreachable) {
    std::set<long> inTable;
    for (const Row& row : kRows) {
        EXPECT_TRUE(TERVAIsKnownStatus(row.code)) << row.code << " is not a library code";
        inTable.insert(row.code);
    }
    for (const Unreachable& entry : kUnreachable) {
        EXPECT_TRUE(TERVAIsKnownStatus(entry.code)) << entry.code;
        EXPECT_EQ(0u, inTable.count(entry.code)) << entry.code << " has a row after all";
        inTable.insert(entry.code);
    }
    // The library's codes all lie below 1000000.
    for (long code = 1; code < 1000000; ++code) {
        if (TERVAIsKnownStatus(code)) {
            EXPECT_EQ(1u, inTable.count(code))
                << code << " (" << TERVAStatusText(code) << ") has no row";
        }
    }
}

// The input nearest to 108919: a wildcard File entry that matches nothing.
TEST(StatusCodeTableTest, WildcardMatchingNothingIsNot108919) {
    TempDir dir;
    writeFile(dir.file("layers.agent"),
              "Version:1.0\nformat:raster\nrootdir:.\nLayerName:roads\n\tdirectory:ROOTDIR\n"
              "\t\tFile:*.nothing\n");
    TERVASpatialAgentFileInterface file(dir.file("layers.agent").c_str());
    EXPECT_EQ(0, file.getStatus());
    ASSERT_EQ(1u, file.getNumRecords());
    long status = -1;
    EXPECT_EQ(0u, file.getRecord(0)->getFileList(status).getCount());
    EXPECT_FALSE(file.getRecord(0)->wasWcUsed());
    EXPECT_EQ(108871, file.save(dir.file("saved.agent").c_str()))
        << "such a record cannot be written back";
}
