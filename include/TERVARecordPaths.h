#pragma once

#include <string>
#include <vector>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

class TERVASpatialAgentFileRecord;

// Where the files of an agent file record are, as paths a plug-in opens.
//
// An agent file joins a record's directories with backslashes whatever the
// platform, and keeps a wildcard record's file list cut before the first
// "." of each name; these helpers give the paths of this platform instead
// ("/" between folders on POSIX systems, "\" on Windows). Stateless; safe
// from several threads while nobody changes the record.
class TERVALAYER_EXPORT TERVARecordPaths {
public:
    TERVARecordPaths() = delete;

    // The record's full directory as a path of this platform; "" when the
    // record has no directory or its directory is "N/A" (the names of such
    // a record are paths as they stand).
    static std::string directoryOf(const TERVASpatialAgentFileRecord& record);

    // `name` (a file a tag of the record names, such as a database) inside
    // the record's directory, with this platform's separators. A `name`
    // that is absolute (beginning with "/" or "\", or a drive letter and
    // ":") or a record without a directory gives `name` as it stands, its
    // separators converted. Null gives "".
    static std::string pathOf(const TERVASpatialAgentFileRecord& record, const char* name);

    // The files of the record on disk (TERVASpatialAgentFileRecord::
    // getFilePaths): a wildcard record's real files with their whole names,
    // sorted by bytes and read from the directory at each call; otherwise
    // each name of the file list inside the record's directory, in order.
    static std::vector<std::string> filesOf(const TERVASpatialAgentFileRecord& record);
};

}  // namespace TERVAPP_3_12_0
