#pragma once

// The layer library's status codes, by name. Internal: callers outside the
// library see the numbers (README's status table, TERVAStatusText), which
// never change; code inside the library and its tools uses the names.
//
// 0 is success everywhere. Codes that callers test for carry public names
// instead: the host's (209001 and up) in TERVAHostStatus, the plug-in
// loader's (108971 to 108979) in TERVAPlugInLoader, the save refusals
// (108933 to 108935) in TERVASpatialAgentFileInterface, the kit's (108954 to
// 108959) in TERVALayerLook and TERVAMemoryMap. A new code gets its
// name here (or in its public class), its sentence in TERVAStatusText.cpp
// and its row in the README's status table.

namespace TERVAPP_3_12_0 {
namespace TERVAStatus {

// Tags of a record or a header.
constexpr long EMPTY_TAG = 100001;
constexpr long HEADER_TAG_WITHOUT_VALUE = 108822;
constexpr long DIRECTORY_TAG_RESERVED = 108870;
constexpr long DIRECTORY_TAG_NOT_CHANGED = 108878;
constexpr long DIRECTORY_TAG_NOT_REMOVED = 108887;

// The agent and its plug-ins.
constexpr long NO_FORMAT_TAG = 108851;
constexpr long NO_PLUGIN_FOR_FORMAT = 108852;

// Opening, creating and saving agent files.
constexpr long CANNOT_OPEN_FILE = 108853;
constexpr long CANNOT_CREATE_FILE = 108854;
constexpr long CANNOT_REWIND_STREAM = 108861;
constexpr long CANNOT_SAVE = 108894;
constexpr long NOT_WRITABLE_AS_LINE = 108932;

// The database callbacks.
constexpr long NO_CONNECTION_CALLBACKS = 108855;
constexpr long NO_ATTRIBUTE_CALLBACKS = 108856;

// The header's resolution text.
constexpr long RESOLUTION_WITHOUT_FIRST = 108857;
constexpr long RESOLUTION_WITHOUT_SECOND = 108858;
constexpr long RESOLUTION_WITHOUT_THIRD = 108859;

// A record as written or checked.
constexpr long LAYER_WITHOUT_FILES = 108871;
constexpr long LAYER_WITHOUT_DIRECTORY = 108872;
constexpr long LAYER_WITHOUT_NAME = 108879;
constexpr long NAMES_AND_RECORDS_DIFFER = 108889;

// The min/max token of a "display scale".
constexpr long MINMAX_WITHOUT_MINIMUM = 108876;
constexpr long MINMAX_WITHOUT_MAXIMUM = 108877;

// Image layers (createImages).
constexpr long NO_IMAGE_OPENER = 108880;
constexpr long IMAGE_LAYER_WITHOUT_NAME = 108881;
constexpr long IMAGE_LAYER_WITHOUT_DIRECTORY = 108882;
constexpr long IMAGE_OPENER_GAVE_NOTHING = 108883;
constexpr long NUMBER_TOO_LARGE = 108953;

// Pen and brush style names and values.
constexpr long UNKNOWN_LINE_STYLE_NAME = 108895;
constexpr long UNKNOWN_LINE_STYLE_VALUE = 108896;
constexpr long UNKNOWN_CAP_STYLE_NAME = 108897;
constexpr long UNKNOWN_CAP_STYLE_VALUE = 108898;
constexpr long UNKNOWN_JOIN_STYLE_NAME = 108899;
constexpr long UNKNOWN_JOIN_STYLE_VALUE = 108900;
constexpr long UNKNOWN_FILL_STYLE_NAME = 108901;
constexpr long UNKNOWN_FILL_STYLE_VALUE = 108902;

// Colour tokens "(r,g,b)" and "(r,g,b,a)".
constexpr long COLOUR_NOT_PARENTHESISED = 108923;
constexpr long COLOUR_UNREADABLE = 108924;
constexpr long COLOUR_RED_UNREADABLE = 108925;
constexpr long COLOUR_GREEN_UNREADABLE = 108926;
constexpr long COLOUR_BLUE_UNREADABLE = 108927;
constexpr long COLOUR_ALPHA_OUT_OF_RANGE = 108928;
constexpr long COLOUR_RED_TOO_LARGE = 108929;
constexpr long COLOUR_GREEN_TOO_LARGE = 108930;
constexpr long COLOUR_BLUE_TOO_LARGE = 108931;

// Queries of the layer model.
constexpr long NO_EXTENT_FOR_PREDICATE = 108904;
constexpr long NO_SUCH_OBJECT = 108906;
constexpr long NOT_SUPPORTED = 700028;

// Reading layer blocks.
constexpr long NO_FURTHER_BLOCK = 108907;
constexpr long BLOCK_LINE_TOO_LONG = 108908;
constexpr long BLOCK_LINE_WITHOUT_COLON = 108909;
constexpr long FILE_LINE_WITHOUT_NAME = 108910;
constexpr long DIRECTORY_LINE_WITHOUT_DIRECTORY = 108911;
constexpr long BLOCK_TAG_WITHOUT_VALUE = 108912;
constexpr long BLOCK_WITHOUT_FILE_LINE = 108913;
constexpr long BLOCK_WITHOUT_DIRECTORY_LINE = 108914;
constexpr long BLOCK_WITHOUT_LAYER_NAME = 108915;
constexpr long ROOTDIR_WITHOUT_ROOT = 108916;
constexpr long FILE_LIST_EMPTY = 108919;

// Reading the header, and any line.
constexpr long HEADER_LINE_TOO_LONG = 108920;
constexpr long HEADER_LINE_WITHOUT_COLON = 108921;
constexpr long LINE_HOLDS_NUL = 108936;

}  // namespace TERVAStatus
}  // namespace TERVAPP_3_12_0
