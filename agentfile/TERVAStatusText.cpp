#include "TERVAStatusText.h"

#include <algorithm>
#include <iterator>

namespace TERVAPP_3_12_0 {

namespace {

struct StatusText {
    long code;
    const char* text;
};

// Sorted by code.
const StatusText kTexts[] = {
    {0, "success"},
    {100001, "a tag name or value is empty or only whitespace"},
    {108822, "a header tag line has nothing after its colon"},
    {108851, "the agent file's header has no format tag"},
    {108852, "no data-type plug-in is registered for the agent file's format"},
    {108853, "the agent file cannot be opened for reading"},
    {108854, "the agent file cannot be created for writing"},
    {108855, "no database callbacks are registered under that name (connection)"},
    {108856, "no database callbacks are registered under that name (attributes)"},
    {108857, "the resolution text has no first number"},
    {108858, "the resolution text has no second number"},
    {108859, "the resolution text has no third number"},
    {108861, "the stream cannot be positioned at its start to write the header"},
    {108870, "the tag name \"directory\" is reserved: set the directory instead"},
    {108871, "the layer has no files"},
    {108872, "the layer has no directory"},
    {108876, "the min/max token has no minimum"},
    {108877, "the min/max token has no maximum"},
    {108878, "the tag name \"directory\" is reserved and cannot be changed as a tag"},
    {108879, "the layer has no layer name"},
    {108880, "no image opener is registered for the image format"},
    {108881, "the image layer's record has no layer name"},
    {108882, "the image layer's record has no directory"},
    {108883, "the image opener gave no geo header or no file image"},
    {108887, "the tag name \"directory\" is reserved and cannot be removed as a tag"},
    {108889, "the list of layer names and the list of records differ in length"},
    {108894, "the agent file cannot be saved to that path"},
    {108895, "unknown line style name"},
    {108896, "unknown line style value"},
    {108897, "unknown cap style name"},
    {108898, "unknown cap style value"},
    {108899, "unknown join style name"},
    {108900, "unknown join style value"},
    {108901, "unknown fill style name"},
    {108902, "unknown fill style value"},
    {108904, "the map has no extent for a query predicate"},
    {108906, "an extent names an object that the map does not have"},
    {108907, "there is no further layer block: the file is at its end"},
    {108908, "a line of a layer block is too long for the line buffer"},
    {108909, "a line without a colon holds text (a tag line is \"name:value\")"},
    {108910, "a File line has no file name"},
    {108911, "a directory line has no directory"},
    {108912, "a tag line of a layer block has nothing after its colon"},
    {108913, "the layer has no File line"},
    {108914, "the layer has no directory line"},
    {108915, "the layer block has no LayerName line"},
    {108916, "the layer's directory is ROOTDIR but the header has no rootdir"},
    {108919, "the layer's file list is empty"},
    {108920, "a header line is too long for the line buffer"},
    {108921, "a header line without a colon holds text (a tag line is \"name:value\")"},
    {108923, "a colour must be written (r,g,b) or (r,g,b,a)"},
    {108924, "the colour text cannot be read"},
    {108925, "the colour's red value cannot be read"},
    {108926, "the colour's green value cannot be read"},
    {108927, "the colour's blue value cannot be read"},
    {108928, "the colour's alpha value is below 0 or above 255"},
    {108929, "the colour's red value is above 255"},
    {108930, "the colour's green value is above 255"},
    {108931, "the colour's blue value is above 255"},
    {108932,
     "a tag, directory or file name cannot be written as an agent file line (a line break, or "
     "blanks at its ends)"},
    {108933, "the agent file cannot be saved to the FIFO: no process reads it"},
    {108934, "an agent file is never saved to a directory, block device or socket"},
    {108935, "there is nothing to save: the agent file's header was never read"},
    {108936, "a line holds a NUL byte: the file is not text"},
    {108953, "the layer number does not fit in 32 bits"},
    {108954, "a colour style tag of the layer is not a colour (r,g,b) or (r,g,b,a)"},
    {108955, "a style tag of the layer names no line, fill, join or cap style"},
    {108956, "the layer's \"line width\" tag is not a number of pixels from 0 to 1000"},
    {108957, "the layer's \"opacity\" tag is not a number from 0 to 1"},
    {108958, "the layer has no member with a cover: it cannot be listed or queried"},
    {108959, "the layer's data cannot be read"},
    {108971, "the plug-in library cannot be loaded"},
    {108972, "the library exports no terva_plugin_register: it is not a plug-in"},
    {108973, "the plug-in path is empty, or the plug-in directory cannot be read"},
    {108974, "the plug-in file is writable by its group or by others"},
    {108975, "the plug-in file is owned by neither this user nor root"},
    {108976, "the plug-in's directory is writable by its group or by others"},
    {108977, "the plug-in's directory is owned by neither this user nor root"},
    {108978,
     "a relative entry of TERVA_PLUGIN_PATH is not searched (it would load from the "
     "working directory)"},
    {108979, "the plug-in file or its directory cannot be examined"},
    {700028, "the operation is not supported"},
};

const StatusText* find(long status) {
    const auto it =
        std::lower_bound(std::begin(kTexts), std::end(kTexts), status,
                         [](const StatusText& entry, long code) { return entry.code < code; });
    return it != std::end(kTexts) && it->code == status ? it : nullptr;
}

}  // namespace

std::string TERVAStatusText(long status) {
    if (const StatusText* entry = find(status)) return entry->text;
    return "unknown status " + std::to_string(status);
}

bool TERVAIsKnownStatus(long status) { return find(status) != nullptr; }

}  // namespace TERVAPP_3_12_0
