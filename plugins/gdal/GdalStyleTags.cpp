/*
 * Reads a record's style tags through TERVALayerLook and turns a failure into the plug-in's own
 * status, picked by the tag in the kit's Problem, with the problem's text kept as the failure
 * detail.
 */
#include "GdalStyleTags.h"

#include "GdalSupport.h"
#include "TERVALayerLook.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

// The plug-in's own code for a style tag that the kit could not read.
long codeOf(const std::string& tag) {
    static const struct {
        const char* tag;
        long code;
    } kCodes[] = {
        {"colour", Status::BAD_PEN_COLOUR},       {"color", Status::BAD_PEN_COLOUR},
        {"fill colour", Status::BAD_FILL_COLOUR}, {"fill color", Status::BAD_FILL_COLOUR},
        {"line style", Status::BAD_LINE_STYLE},   {"fill style", Status::BAD_FILL_STYLE},
        {"join style", Status::BAD_JOIN_STYLE},   {"cap style", Status::BAD_CAP_STYLE},
        {"line width", Status::BAD_LINE_WIDTH},   {"opacity", Status::BAD_OPACITY},
    };
    for (const auto& entry : kCodes)
        if (tag == entry.tag) return entry.code;
    // A tag that the kit reports but that has no row above ends here, so a new style tag needs a
    // row too.
    return Status::INTERNAL_FAILURE;
}

// The kit's own number is dropped: any status but 0 is replaced by the code of the tag. On 0 the
// problem is not looked at.
long translate(long status, const TERVALayerLook::Problem& problem) {
    return status == 0 ? 0 : fail(codeOf(problem.tag), problem.text());
}

}  // namespace

long readVectorStyle(const TERVASpatialAgentFileRecord& record,
                     TERVAVectorDisplayAttributes& look) {
    TERVALayerLook::Problem problem;
    return translate(TERVALayerLook::readVectorStyle(record, look, &problem), problem);
}

long readImageStyle(const TERVASpatialAgentFileRecord& record, TERVAImageDisplayAttributes& look) {
    TERVALayerLook::Problem problem;
    return translate(TERVALayerLook::readImageStyle(record, look, &problem), problem);
}

}  // namespace terva_gdal
