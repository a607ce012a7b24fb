#pragma once

// The header reader, over either line source. Internal: not part of
// the library's exported surface.

#include "TERVASpatialAgentFileHeader.h"
#include "agentfile/TERVALineSource.h"

namespace TERVAPP_3_12_0 {

struct TERVASpatialAgentFileHeader::Reader {
    // Reads the header block from `lines` into `header`, which holds no
    // tags yet, as the stream constructor describes; the lines end up where
    // that constructor leaves its stream.
    static long read(TERVASpatialAgentFileHeader& header, agentfile::StreamLineSource& lines);
    static long read(TERVASpatialAgentFileHeader& header, agentfile::MemoryLineSource& lines);

private:
    template <typename Lines>
    static long readLines(TERVASpatialAgentFileHeader& header, Lines& lines);
};

}  // namespace TERVAPP_3_12_0
