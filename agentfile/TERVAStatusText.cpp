/*
 * Turns a numeric status into an English sentence and tells whether a number has one. Both public
 * functions go through find, a binary search over the constant table kTexts, whose rows take their
 * numbers from the internal TERVAStatus names and from four public classes. The search needs the
 * rows in ascending order, which is checked while compiling, so a new row goes at the place of its
 * number, even where that separates related codes. Nothing here changes at run time, and no set-up
 * call has to come first.
 */
#include "TERVAStatusText.h"

#include <algorithm>
#include <iterator>

#include "TERVALayerLook.h"
#include "TERVAMemoryMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASpatialAgentFileInterface.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

namespace {

// One row of the table. Both members are plain constants, so the whole table exists at compile
// time; sortedByCode relies on this to read it inside a static_assert.
struct StatusText {
    // The search key, of the same type as the status passed to find, so the two compare without
    // conversion.
    long code;
    // Points to a string literal, which lives as long as the program: a row owns nothing, and a
    // pointer to a row stays valid.
    const char* text;
};

// Sorted by code (checked below: find searches it by halves).
constexpr StatusText kTexts[] = {
    {0, "success"},
    {TERVAStatus::EMPTY_TAG, "a tag name or value is empty or only whitespace"},
    {TERVAStatus::HEADER_TAG_WITHOUT_VALUE, "a header tag line has nothing after its colon"},
    {TERVAStatus::NO_FORMAT_TAG, "the agent file's header has no format tag"},
    {TERVAStatus::NO_PLUGIN_FOR_FORMAT,
     "no data-type plug-in is registered for the agent file's format"},
    {TERVAStatus::CANNOT_OPEN_FILE, "the agent file cannot be opened for reading"},
    {TERVAStatus::CANNOT_CREATE_FILE, "the agent file cannot be created for writing"},
    {TERVAStatus::NO_CONNECTION_CALLBACKS,
     "no database callbacks are registered under that name (connection)"},
    {TERVAStatus::NO_ATTRIBUTE_CALLBACKS,
     "no database callbacks are registered under that name (attributes)"},
    {TERVAStatus::RESOLUTION_WITHOUT_FIRST, "the resolution text has no first number"},
    {TERVAStatus::RESOLUTION_WITHOUT_SECOND, "the resolution text has no second number"},
    {TERVAStatus::RESOLUTION_WITHOUT_THIRD, "the resolution text has no third number"},
    {TERVAStatus::CANNOT_REWIND_STREAM,
     "the stream cannot be positioned at its start to write the header"},
    {TERVAStatus::DIRECTORY_TAG_RESERVED,
     "the tag name \"directory\" is reserved: set the directory instead"},
    {TERVAStatus::LAYER_WITHOUT_FILES, "the layer has no files"},
    {TERVAStatus::LAYER_WITHOUT_DIRECTORY, "the layer has no directory"},
    {TERVAStatus::MINMAX_WITHOUT_MINIMUM, "the min/max token has no minimum"},
    {TERVAStatus::MINMAX_WITHOUT_MAXIMUM, "the min/max token has no maximum"},
    {TERVAStatus::DIRECTORY_TAG_NOT_CHANGED,
     "the tag name \"directory\" is reserved and cannot be changed as a tag"},
    {TERVAStatus::LAYER_WITHOUT_NAME, "the layer has no layer name"},
    {TERVAStatus::NO_IMAGE_OPENER, "no image opener is registered for the image format"},
    {TERVAStatus::IMAGE_LAYER_WITHOUT_NAME, "the image layer's record has no layer name"},
    {TERVAStatus::IMAGE_LAYER_WITHOUT_DIRECTORY, "the image layer's record has no directory"},
    {TERVAStatus::IMAGE_OPENER_GAVE_NOTHING,
     "the image opener gave no geo header or no file image"},
    {TERVAStatus::DIRECTORY_TAG_NOT_REMOVED,
     "the tag name \"directory\" is reserved and cannot be removed as a tag"},
    {TERVAStatus::NAMES_AND_RECORDS_DIFFER,
     "the list of layer names and the list of records differ in length"},
    {TERVAStatus::CANNOT_SAVE, "the agent file cannot be saved to that path"},
    {TERVAStatus::UNKNOWN_LINE_STYLE_NAME, "unknown line style name"},
    {TERVAStatus::UNKNOWN_LINE_STYLE_VALUE, "unknown line style value"},
    {TERVAStatus::UNKNOWN_CAP_STYLE_NAME, "unknown cap style name"},
    {TERVAStatus::UNKNOWN_CAP_STYLE_VALUE, "unknown cap style value"},
    {TERVAStatus::UNKNOWN_JOIN_STYLE_NAME, "unknown join style name"},
    {TERVAStatus::UNKNOWN_JOIN_STYLE_VALUE, "unknown join style value"},
    {TERVAStatus::UNKNOWN_FILL_STYLE_NAME, "unknown fill style name"},
    {TERVAStatus::UNKNOWN_FILL_STYLE_VALUE, "unknown fill style value"},
    {TERVAStatus::NO_EXTENT_FOR_PREDICATE, "the map has no extent for a query predicate"},
    {TERVAStatus::NO_SUCH_OBJECT, "an extent names an object that the map does not have"},
    {TERVAStatus::NO_FURTHER_BLOCK, "there is no further layer block: the file is at its end"},
    {TERVAStatus::BLOCK_LINE_TOO_LONG, "a line of a layer block is too long for the line buffer"},
    {TERVAStatus::BLOCK_LINE_WITHOUT_COLON,
     "a line without a colon holds text (a tag line is \"name:value\")"},
    {TERVAStatus::FILE_LINE_WITHOUT_NAME, "a File line has no file name"},
    {TERVAStatus::DIRECTORY_LINE_WITHOUT_DIRECTORY, "a directory line has no directory"},
    {TERVAStatus::BLOCK_TAG_WITHOUT_VALUE,
     "a tag line of a layer block has nothing after its colon"},
    {TERVAStatus::BLOCK_WITHOUT_FILE_LINE, "the layer has no File line"},
    {TERVAStatus::BLOCK_WITHOUT_DIRECTORY_LINE, "the layer has no directory line"},
    {TERVAStatus::BLOCK_WITHOUT_LAYER_NAME, "the layer block has no LayerName line"},
    {TERVAStatus::ROOTDIR_WITHOUT_ROOT,
     "the layer's directory is ROOTDIR but the header has no rootdir"},
    {TERVAStatus::FILE_LIST_EMPTY, "the layer's file list is empty"},
    {TERVAStatus::HEADER_LINE_TOO_LONG, "a header line is too long for the line buffer"},
    {TERVAStatus::HEADER_LINE_WITHOUT_COLON,
     "a header line without a colon holds text (a tag line is \"name:value\")"},
    {TERVAStatus::COLOUR_NOT_PARENTHESISED, "a colour must be written (r,g,b) or (r,g,b,a)"},
    {TERVAStatus::COLOUR_UNREADABLE, "the colour text cannot be read"},
    {TERVAStatus::COLOUR_RED_UNREADABLE, "the colour's red value cannot be read"},
    {TERVAStatus::COLOUR_GREEN_UNREADABLE, "the colour's green value cannot be read"},
    {TERVAStatus::COLOUR_BLUE_UNREADABLE, "the colour's blue value cannot be read"},
    {TERVAStatus::COLOUR_ALPHA_OUT_OF_RANGE, "the colour's alpha value is below 0 or above 255"},
    {TERVAStatus::COLOUR_RED_TOO_LARGE, "the colour's red value is above 255"},
    {TERVAStatus::COLOUR_GREEN_TOO_LARGE, "the colour's green value is above 255"},
    {TERVAStatus::COLOUR_BLUE_TOO_LARGE, "the colour's blue value is above 255"},
    {TERVAStatus::NOT_WRITABLE_AS_LINE,
     "a tag, directory or file name cannot be written as an agent file line (a line break, or "
     "blanks at its ends)"},
    {TERVASpatialAgentFileInterface::SAVE_PIPE_WITHOUT_READER,
     "the agent file cannot be saved to the FIFO: no process reads it"},
    {TERVASpatialAgentFileInterface::SAVE_TARGET_NOT_A_FILE,
     "an agent file is never saved to a directory, block device or socket"},
    {TERVASpatialAgentFileInterface::SAVE_WITHOUT_HEADER,
     "there is nothing to save: the agent file's header was never read"},
    {TERVAStatus::LINE_HOLDS_NUL, "a line holds a NUL byte: the file is not text"},
    {TERVAStatus::NUMBER_TOO_LARGE, "the layer number does not fit in 32 bits"},
    {TERVALayerLook::BAD_COLOUR,
     "a colour style tag of the layer is not a colour (r,g,b) or (r,g,b,a)"},
    {TERVALayerLook::BAD_STYLE_NAME,
     "a style tag of the layer names no line, fill, join or cap style"},
    {TERVALayerLook::BAD_LINE_WIDTH,
     "the layer's \"line width\" tag is not a number of pixels from 0 to 1000"},
    {TERVALayerLook::BAD_OPACITY, "the layer's \"opacity\" tag is not a number from 0 to 1"},
    {TERVAMemoryMap::EMPTY_LAYER,
     "the layer has no member with a cover: it cannot be listed or queried"},
    {TERVAMemoryMap::UNREADABLE_DATA, "the layer's data cannot be read"},
    {TERVAPlugInLoader::CANNOT_LOAD, "the plug-in library cannot be loaded"},
    {TERVAPlugInLoader::NO_ENTRY_POINT,
     "the library exports no terva_plugin_register: it is not a plug-in"},
    {TERVAPlugInLoader::BAD_PATH,
     "the plug-in path is empty, or the plug-in directory cannot be read"},
    {TERVAPlugInLoader::FILE_WRITABLE_BY_OTHERS,
     "the plug-in file is writable by its group or by others"},
    {TERVAPlugInLoader::FILE_OWNED_BY_OTHERS,
     "the plug-in file is owned by neither this user nor root"},
    {TERVAPlugInLoader::DIRECTORY_WRITABLE_BY_OTHERS,
     "the plug-in's directory is writable by its group or by others"},
    {TERVAPlugInLoader::DIRECTORY_OWNED_BY_OTHERS,
     "the plug-in's directory is owned by neither this user nor root"},
    {TERVAPlugInLoader::RELATIVE_PATH_ENTRY,
     "a relative entry of TERVA_PLUGIN_PATH is not searched (it would load from the "
     "working directory)"},
    {TERVAPlugInLoader::CANNOT_EXAMINE, "the plug-in file or its directory cannot be examined"},
    {TERVAStatus::NOT_SUPPORTED, "the operation is not supported"},
};

// Compares each row with the one before it, which is enough to prove the order of the whole table.
// It has to stay constexpr, because the static_assert below evaluates it; no call is made at run
// time.
constexpr bool sortedByCode() {
    // Starts at 1 because the body looks back to i - 1, which would wrap around for an unsigned 0.
    for (std::size_t i = 1; i < std::size(kTexts); ++i) {
        // Equal codes fail as well as descending ones: of two rows with one code, lower_bound
        // would reach only the first, and the second sentence could never be returned. For
        // example, 108853 followed by 108854 passes, while 108854 followed by 108853, or 108853
        // twice, gives false.
        if (kTexts[i - 1].code >= kTexts[i].code) return false;
    }
    return true;
}
// Stops the build instead of letting a misplaced row make lookups miss at run time. Since some
// codes are defined in the public classes, renumbering one there can also trip this check; the row
// then has to move to its new place.
static_assert(sortedByCode(), "kTexts must be sorted by code, each code once");

// Returns the row for exactly this status, or null when the table has none. The pointer refers to
// the static table, so callers neither free it nor need to copy the row.
const StatusText* find(long status) {
    // Finds the first row whose code is not below the status, in about seven comparisons for the
    // present table. The lambda takes a row on the left and a bare number on the right, the
    // argument order in which lower_bound calls its comparison.
    const auto it =
        std::lower_bound(std::begin(kTexts), std::end(kTexts), status,
                         [](const StatusText& entry, long code) { return entry.code < code; });
    // A lower bound is not yet a match. For 108860, which has no row, the search stops at 108861
    // and the codes differ, so the result is null; a negative status stops at the row for 0 in the
    // same way. A status above the last code gives the end position, which must be ruled out
    // before it->code is read.
    return it != std::end(kTexts) && it->code == status ? it : nullptr;
}

}  // namespace

// Gives a sentence for any number, never an empty string. The caller receives a string of its own,
// copied from the table or built for the unknown case.
std::string TERVAStatusText(long status) {
    if (const StatusText* entry = find(status)) return entry->text;
    // Keeps the number in the text, so that an unlisted code can still be traced: 108860 gives
    // "unknown status 108860".
    return "unknown status " + std::to_string(status);
}

// Lets a caller tell a listed code from the fallback sentence without comparing texts. Success
// counts as known, since 0 has a row.
bool TERVAIsKnownStatus(long status) { return find(status) != nullptr; }

}  // namespace TERVAPP_3_12_0
