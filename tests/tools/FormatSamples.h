#pragma once

// The agent file the format tests start from and the canonical text that
// "agentfile format" makes of it.

#include <string>

#include "ToolRunner.h"

namespace format_samples {

// A hand-kept file: comments, CR LF line ends, names in capitals, blanks
// around values, a ".des" list, and no "Version" line.
inline const std::string kHandKept =
    "# roads of the city\r\n"
    "FORMAT: shape \r\n"
    "rootdir:/maps\r\n"
    "\r\n"
    "LayerName: roads\r\n"
    "   Display Scale : (0,5000)\r\n"
    "\tdirectory:streets\r\n"
    "\t\tFile:major.des\r\n"
    "\t\tFile:minor.des\r\n"
    "# the rivers\r\n"
    "LayerName:rivers\r\n"
    "\tdirectory:ROOTDIR\r\n"
    "\t\tFile:water.shp\r\n";

inline const std::string kCanonical = terva_test::agentFileText("format:shape\nrootdir:/maps\n",
                                                                "LayerName:roads\n"
                                                                "\tdisplay scale:(0,5000)\n"
                                                                "\tdirectory:streets\n"
                                                                "\t\tFile:major\n"
                                                                "\t\tFile:minor\n"
                                                                "\n"
                                                                "LayerName:rivers\n"
                                                                "\tdirectory:ROOTDIR\n"
                                                                "\t\tFile:water.shp\n"
                                                                "\n");

}  // namespace format_samples
