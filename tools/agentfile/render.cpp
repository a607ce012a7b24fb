// agentfile render FILE -o OUT.png|.svg|.pdf [--cover MINX,MINY,MAXX,MAXY]
//                  [--size WxH] [--layer NAME]... [--background COLOUR|transparent]
//                  [--no-antialias] [--plugin PATH]... [-q]:
// draws the map of an agent file into a picture.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LiveMap.h"
#include "TERVAMapRenderer.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAStatusText.h"
#include "Tool.h"
#include "fileio/TERVAFileReplacement.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// The longer side of a picture whose size is not given.
constexpr unsigned int kDefaultSide = 1024;

// Holds the command line as typed: the texts are parsed in runRender, where an empty cover or size
// means that the option was not given. The default background is the same word a user could type,
// so backgroundOf needs no extra case for it.
struct RenderOptions {
    std::string path;
    std::string output;
    std::string cover;
    std::string size;
    std::vector<std::string> layers;
    std::string background = "transparent";
    bool noAntiAlias = false;
    bool quiet = false;
    std::vector<std::string> plugIns;
};

// `count` decimal numbers separated by `separator`, the whole text.
bool parseNumbers(const std::string& text, char separator, unsigned int count, double* values) {
    // With separator 'x' and count 2, "800x600" gives 800 and 600, while "800x" and "800x600x2"
    // fail: a number is missing in the first, and text is left over in the second.
    const char* at = text.c_str();
    for (unsigned int i = 0; i < count; ++i) {
        char* end = nullptr;
        // strtod sets errno on a range error but does not reset it on success, so an old value
        // would otherwise fail a good number.
        errno = 0;
        values[i] = std::strtod(at, &end);
        // Refuses text that is no number, values out of range such as 1e999, and the words "inf"
        // and "nan", which strtod would accept.
        if (end == at || errno == ERANGE || !std::isfinite(values[i])) return false;
        // The conditional picks the test: every number but the last must be followed by the
        // separator, the last by the end of the text.
        if (i + 1 < count ? *end != separator : *end != '\0') return false;
        at = end + 1;
    }
    return true;
}

// Returns false in every case, so that a parser can report and fail in one return statement.
bool usage(const char* text, const std::string& value) {
    std::fprintf(stderr, "agentfile render: %s, not \"%s\"\n", text, printable(value).c_str());
    return false;
}

// Takes what follows the last dot, in any case: "town.v2.PNG" is a PNG. A name without a dot has
// an empty extension and is refused like an unknown one.
bool formatOf(const std::string& output, TERVAMapRenderer::Format& format) {
    const std::size_t dot = output.rfind('.');
    std::string extension = dot == std::string::npos ? "" : output.substr(dot + 1);
    // The characters pass through unsigned char because tolower is undefined for negative values
    // other than EOF, which plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png")
        format = TERVAMapRenderer::PNG;
    else if (extension == "svg")
        format = TERVAMapRenderer::SVG;
    else if (extension == "pdf")
        format = TERVAMapRenderer::PDF;
    else
        return usage("-o wants a file name ending in .png, .svg or .pdf", output);
    return true;
}

// The picture's size: as given, or kDefaultSide on the cover's longer side
// and the other side in proportion.
bool sizeOf(const std::string& text, const TERVACover& cover, TERVARenderRequest& request) {
    if (text.empty()) {
        const double w = cover.getMaxX() - cover.getMinX(), h = cover.getMaxY() - cover.getMinY();
        const double longer = std::max(w, h);
        // A cover of 2000 by 500 gives 1024 by 256. A side that would round to 0, as in a cover of
        // 10000 by 1, is raised to 1 pixel, and a cover without any extent gives a square of
        // kDefaultSide.
        const auto side = [&](double extent) {
            return longer > 0 ? static_cast<unsigned int>(
                                    std::max(1.0, std::round(kDefaultSide * extent / longer)))
                              : kDefaultSide;
        };
        request.width = side(w);
        request.height = side(h);
        return true;
    }
    double values[2];
    const std::size_t x = text.find_first_of("xX");
    std::string normal = text;
    // Lets "800X600" through as well, since parseNumbers knows a single separator. The message
    // further down still quotes the text as typed.
    if (x != std::string::npos) normal[x] = 'x';
    // The numbers are parsed as doubles, so "800.5x600" has to be refused by comparing with floor.
    // The range tests come before the conversion to unsigned int, which is undefined for values
    // that do not fit. The message spells the upper limit out in digits and must follow MAX_SIDE.
    if (!parseNumbers(normal, 'x', 2, values) || values[0] != std::floor(values[0]) ||
        values[1] != std::floor(values[1]) || values[0] < 1 || values[1] < 1 ||
        values[0] > TERVAMapRenderer::MAX_SIDE || values[1] > TERVAMapRenderer::MAX_SIDE)
        return usage("--size wants WIDTHxHEIGHT in whole pixels, each 1 to 16384", text);
    request.width = static_cast<unsigned int>(values[0]);
    request.height = static_cast<unsigned int>(values[1]);
    return true;
}

bool backgroundOf(const std::string& text, TERVARGBColour& colour) {
    if (text == "transparent") {
        colour = TERVARenderRequest::transparent();
        return true;
    }
    // StringToColour returns 0 when it could read the colour.
    if (TERVASpatialAgentFileRecord::StringToColour(text.c_str(), colour) != 0)
        return usage("--background wants transparent or a colour (r,g,b) or (r,g,b,a)", text);
    return true;
}

// Writes `bytes` to `target` through the file replacement that every save
// uses: a regular file is replaced whole or not at all, keeping its
// identity; a device or FIFO is written into.
bool writePicture(const std::string& target, const std::string& bytes) {
    fileio::FileReplacement out(target.c_str());
    // The steps run in this order and stop at the first that fails, so commit is not reached after
    // a short write and an incomplete picture does not replace the old file.
    if (out.isOpen() && std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size() &&
        out.commit())
        return true;
    std::string reason;
    // Two kinds of failure get a fixed wording; for the others the replacement's own detail is
    // used, and an empty one drops the colon from the message.
    switch (out.failure()) {
        case fileio::FileReplacement::Failure::kNoReader:
            reason = "no process reads the FIFO";
            break;
        case fileio::FileReplacement::Failure::kNotAFile:
            reason = "it is neither a file nor a character device or FIFO";
            break;
        default:
            reason = out.detail();
            break;
    }
    std::fprintf(stderr, "agentfile render: %s: cannot write the picture%s%s\n",
                 printable(target).c_str(), reason.empty() ? "" : ": ", printable(reason).c_str());
    return false;
}

// "the map has: a, b, c" for a message about a layer it lacks.
std::string layerNames(TERVAMap& map) {
    TERVAArray<const char*> names, kinds;
    TERVAArray<unsigned int> numbers;
    TERVAArray<TERVAExtentManager::EXTENTSTATE> states;
    std::string text = "the map has: ";
    // Fills four parallel arrays, of which only the names are used here. If the call fails, the
    // message shows "?" in place of the list, as the caller is already reporting an error.
    if (map.getAllExtentInfo(names, numbers, kinds, states) != 0) return text + "?";
    for (unsigned int i = 0; i < names.getCount(); ++i)
        text += (i == 0 ? "" : ", ") + printable(names[i]);
    return text;
}

int runRender(const RenderOptions& options) {
    TERVAMapRenderer::Format format = TERVAMapRenderer::PNG;
    TERVARenderRequest request;
    // Everything that can be judged from the command line alone is checked before the map is
    // built, so these mistakes end with the usage code. The || stops after the first message.
    if (!formatOf(options.output, format) || !backgroundOf(options.background, request.background))
        return kExitUsage;
    double bounds[4] = {0, 0, 0, 0};
    // Each minimum must be strictly below its maximum: unlike a query, which may search a point or
    // a line, a picture needs an area.
    if (!options.cover.empty() && (!parseNumbers(options.cover, ',', 4, bounds) ||
                                   !(bounds[0] < bounds[2]) || !(bounds[1] < bounds[3]))) {
        usage("--cover wants MINX,MINY,MAXX,MAXY (four numbers, each minimum below its maximum)",
              options.cover);
        return kExitUsage;
    }
    // A given size does not depend on the cover, so a dummy unit cover is passed just to get
    // errors out before the map is built. The parsed width and height stay in `request`.
    if (!options.size.empty() && !sizeOf(options.size, TERVACover(0, 0, 1, 1), request))
        return kExitUsage;

    LiveMap live;
    live.quiet = options.quiet;
    if (!buildMap(options.path, options.plugIns, live)) return kExitFileFailed;
    // A cover from the command line wins over the map's own; if the map has none either,
    // request.cover keeps its initial value.
    if (!options.cover.empty()) {
        request.cover = TERVACover(bounds[0], bounds[1], bounds[2], bounds[3]);
    } else if (live.map->getCover() != nullptr) {
        request.cover = *live.map->getCover();
    }
    // The default size follows the cover's proportions and so has to wait until the cover is
    // settled. The result can be ignored because an empty text always succeeds.
    if (options.size.empty()) sizeOf("", request.cover, request);
    request.layers = options.layers;
    request.antiAlias = !options.noAntiAlias;

    const TERVAMapRenderer renderer(*live.map, &live.objects);
    // The picture is built in memory first, so a failed rendering returns before the output file
    // is touched.
    std::string bytes;
    const long status = renderer.render(request, format, bytes);
    if (status != 0) {
        // The renderer's own text comes first; when it has none for this status, the general
        // status text is used. The list of layers is added only when the status says that a layer
        // is unknown.
        const char* text = TERVAMapRenderer::statusText(status);
        std::string layers;
        if (status == TERVAMapRenderer::UNKNOWN_LAYER) layers = " (" + layerNames(*live.map) + ")";
        std::fprintf(stderr, "%s: %ld: %s%s\n", printable(options.path).c_str(), status,
                     text != nullptr ? text : TERVAStatusText(status).c_str(), layers.c_str());
        return kExitFileFailed;
    }
    return writePicture(options.output, bytes) ? kExitOk : kExitFileFailed;
}

}  // namespace

Command addRenderCommand(CLI::App& app) {
    // The parser writes into these fields after this function has returned, so the callback shares
    // ownership of them.
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command =
        app.add_subcommand("render", "Draws the map of an agent file into a PNG, SVG or PDF file.");
    command->add_option("FILE", options->path, "the agent file")->required();
    command
        ->add_option("-o,--output", options->output,
                     "the picture to write; its extension (.png, .svg, .pdf) gives the format")
        ->type_name("OUT")
        ->required();
    command
        ->add_option("--cover", options->cover,
                     "the part of the map to draw, in map units (default: the whole map)")
        ->type_name("MINX,MINY,MAXX,MAXY");
    command
        ->add_option("--size", options->size,
                     "the picture's size in pixels (default: 1024 on the cover's longer side)")
        ->type_name("WxH");
    // One value per --layer, so that a FILE placed after it is not taken for another layer name;
    // repeated options add up.
    command
        ->add_option("--layer", options->layers,
                     "a layer to draw (repeatable; default: every layer), in the map's order")
        ->type_name("NAME")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    command
        ->add_option("--background", options->background,
                     "the colour under the layers, (r,g,b) or (r,g,b,a), or transparent "
                     "(the default)")
        ->type_name("COLOUR");
    command->add_flag("--no-antialias", options->noAntiAlias,
                      "draw hard edges: a pixel is inside a shape or not");
    addPlugInOption(*command, options->plugIns);
    addQuietOption(*command, options->quiet);
    command->footer(exitCodeHelp());
    return {command, [options] { return runRender(*options); }};
}

}  // namespace agentfile_tool
