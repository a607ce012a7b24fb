/*
 * Turns the file names in a record into paths: the record's directory tag, when it names one, is
 * put before a relative name, while an absolute name is used by itself.
 */
#include "TERVARecordPaths.h"

#include <cctype>
#include <cstring>

#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVADirectorySearch.h"

namespace TERVAPP_3_12_0 {

namespace {

// A drive letter with a colon is enough, so "C:a" counts as absolute too; for an empty name the
// letter test fails before name[1] is read.
bool isAbsolute(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    return std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':';
}

}  // namespace

std::string TERVARecordPaths::directoryOf(const TERVASpatialAgentFileRecord& record) {
    const char* directory = record.getTag("directory");
    if (directory == nullptr || std::strcmp(directory, "N/A") == 0) return std::string();
    return agentfile::platformPath(directory);
}

std::string TERVARecordPaths::pathOf(const TERVASpatialAgentFileRecord& record, const char* name) {
    if (name == nullptr) return std::string();
    const std::string path = agentfile::platformPath(name);
    const std::string directory = directoryOf(record);
    if (directory.empty() || isAbsolute(name)) return path;
    const char separator = agentfile::platformSeparator();
    // Avoids a doubled separator: "maps/" and "a" give "maps/a", just as "maps" does where the
    // separator is '/'.
    const bool ends = directory.back() == '/' || directory.back() == separator;
    return ends ? directory + path : directory + separator + path;
}

std::vector<std::string> TERVARecordPaths::filesOf(const TERVASpatialAgentFileRecord& record) {
    return record.getFilePaths();
}

}  // namespace TERVAPP_3_12_0
