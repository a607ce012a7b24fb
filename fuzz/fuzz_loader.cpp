// The whole loader: the bytes become an agent file in a private directory
// and are loaded with TERVASpatialAgentFileInterface.
//
// Properties:
//  - a failed load reports one of the loader's codes and a failed line that
//    lies in the file, and keeps no records;
//  - an agent on the file has the load's status, or 108851 when the header
//    has no "format", and keeps the format's value;
//  - a file that loads saves (unless a record's wildcard matched nothing:
//    such a record has no files and cannot be written) and the saved file
//    loads again with the same header tags (apart from the version, which
//    is always written as "1.0") and the same records in order: the same
//    layer names, tags, root, relative and full directories and file lists
//    (see RecordChecks.h for what the format itself reinterprets).
//
// The agent file lies in the private directory of FuzzSupport.h, so that
// "rootdir:." makes that directory the root and relative directories and
// wildcards resolve against its fixed contents ("directory:data",
// "File:*.des"). The saved file goes beside it, so that "rootdir:." means
// the same directory on the second load.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "RecordChecks.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"

using namespace TERVAPP_3_12_0;
using terva_fuzz::fail;

namespace {

bool isLoaderCode(long status) {
    return status == 100001 || status == 108822 || status == 108920 || status == 108921 ||
           (status >= 108907 && status <= 108916) || status == 108919 || status == 108936;
}

unsigned long lineCount(const uint8_t* data, size_t size) {
    unsigned long lines = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n') ++lines;
    if (size > 0 && data[size - 1] != '\n') ++lines;
    return lines;
}

void checkSameHeader(const TERVASpatialAgentFileHeader& header,
                     const TERVASpatialAgentFileHeader& back) {
    const auto& a = header.getHeaderTags();
    const auto& b = back.getHeaderTags();
    if (b.getCount() == 0 || std::strcmp(b[0]->getTag(), "version") != 0 ||
        std::strcmp(b[0]->getValue(), "1.0") != 0)
        fail("version line missing");
    unsigned int j = 1;
    for (unsigned int i = 0; i < a.getCount(); ++i) {
        if (std::strcmp(a[i]->getTag(), "version") == 0) continue;
        if (j >= b.getCount()) fail("header tag lost");
        if (std::strcmp(a[i]->getTag(), b[j]->getTag()) != 0 ||
            std::strcmp(a[i]->getValue(), b[j]->getValue()) != 0)
            fail("header tag changed");
        ++j;
    }
    if (j != b.getCount()) fail("header tag added");
}

// Removes the files of one input, whatever happened.
struct Cleanup {
    std::string input, saved;
    ~Cleanup() {
        std::remove(input.c_str());
        std::remove(saved.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const terva_fuzz::PrivateDirectory& dir = terva_fuzz::PrivateDirectory::instance();
    const Cleanup files{dir.file("input.agent"), dir.file("saved.agent")};
    terva_fuzz::writeBytes(files.input, std::string(reinterpret_cast<const char*>(data), size));

    TERVASpatialAgentFileInterface loaded(files.input.c_str());
    const long status = loaded.getStatus();
    {
        const TERVASpatialAgent agent(files.input.c_str());
        const char* format = status == 0 ? loaded.getHeader().getTag("format") : nullptr;
        const long expected = status != 0 ? status : format == nullptr ? 108851 : 0;
        if (agent.getStatus() != expected) fail("agent status is not the load's");
        if (!terva_fuzz::sameText(agent.getFormat(), format)) fail("agent format");
    }
    if (status != 0) {
        if (!isLoaderCode(status)) fail("unexpected loader status");
        if (loaded.getNumRecords() != 0) fail("failed load keeps records");
        if (loaded.getFailedLine() < 1 || loaded.getFailedLine() > lineCount(data, size))
            fail("failed line outside the file");
        return 0;
    }
    if (loaded.getFailedLine() != 0) fail("failed line on a good load");

    bool unwritable = false;
    bool expandedAny = false;
    for (unsigned int i = 0; i < loaded.getNumRecords(); ++i) {
        const TERVASpatialAgentFileRecord& record = *loaded.getRecord(i);
        if (record.getStatus() != 0) fail("loaded record with a status");
        terva_fuzz::checkReadRecord(record);
        long fileStatus = 0;
        if (record.getFileList(fileStatus).getCount() == 0) unwritable = true;
        if (record.wasWcUsed()) expandedAny = true;
    }

    const long saved = loaded.save(files.saved.c_str());
    if (unwritable) {
        if (saved != 108871) fail("save of a record without files");
        return 0;
    }
    // A wildcard may expand to a directory entry whose name no File line can
    // carry (a line feed, blanks at its ends); the writer refuses such a
    // record rather than save a file that reads back differently.
    if (saved == 108932 && expandedAny) return 0;
    if (saved != 0) fail("save of a loaded file failed");

    TERVASpatialAgentFileInterface back(files.saved.c_str());
    if (back.getStatus() != 0) fail("saved file does not load");
    checkSameHeader(loaded.getHeader(), back.getHeader());
    if (back.getNumRecords() != loaded.getNumRecords()) fail("number of records changed");
    for (unsigned int i = 0; i < loaded.getNumRecords(); ++i)
        terva_fuzz::checkSameRecord(*loaded.getRecord(i), *back.getRecord(i));
    return 0;
}
