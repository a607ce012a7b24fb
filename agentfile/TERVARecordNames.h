#pragma once

// The record's internal list of owned names, used while a file list is being
// built (reader, copying, setFileList) so that nothing leaks if building
// stops half-way. Internal: not part of the library's exported surface.

#include <vector>

#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {

struct TERVASpatialAgentFileRecord::NameList {
    // The names in order; an element may be null only while the reader
    // collects File entries (a whitespace-only value).
    std::vector<agentfile::OwnedString> names;
};

}  // namespace TERVAPP_3_12_0
