/*
 * Settles on one coordinate reference system for a map and hands out the OGR transformations that
 * bring other data into it. The map's system comes from setFromText() or the first adopt(), and
 * both go through take(), which also derives its name. transformationFrom() then compares a source
 * with it and keeps the answer, good or bad, under the source's WKT. Those answers hold for the
 * map's system of that moment, so it must be settled before sources are looked up.
 */
#include "GdalCrs.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include "GdalSupport.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

namespace {

// Works on a clone, so the axis order of the caller's reference stays as it was.
std::unique_ptr<OGRSpatialReference> traditional(const OGRSpatialReference& reference) {
    std::unique_ptr<OGRSpatialReference> copy(reference.Clone());
    copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

// The reference itself when it has an authority code, else the one
// definition of an authority that OGR finds it equivalent to with a
// confidence of 90 % at least (EPSG:4267 for the ESRI text of a NAD27 .prj);
// null when there is no such single definition. In the traditional GIS axis
// order.
std::unique_ptr<OGRSpatialReference> identified(const OGRSpatialReference& reference) {
    if (reference.GetAuthorityName(nullptr) != nullptr &&
        reference.GetAuthorityCode(nullptr) != nullptr)
        return traditional(reference);
    // A match counts only when it is the single candidate: confidences 100 and 70 give the first
    // one, but 100 and 90, both with codes, make two candidates and the result is null.
    int count = 0;
    int* confidence = nullptr;
    OGRSpatialReferenceH* matches = reference.FindMatches(nullptr, &count, &confidence);
    std::unique_ptr<OGRSpatialReference> found;
    int candidates = 0;
    for (int i = 0; i < count; ++i) {
        const auto* match = OGRSpatialReference::FromHandle(matches[i]);
        if (confidence[i] < 90 || match->GetAuthorityCode(nullptr) == nullptr) continue;
        if (++candidates == 1) found = traditional(*match);
    }
    // The matches can be freed here because found is a clone of its own.
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    if (candidates != 1) found.reset();
    return found;
}

// Needs a reference with both an authority name and a code, as neither pointer is tested.
std::string authorityName(const OGRSpatialReference& reference) {
    return std::string(reference.GetAuthorityName(nullptr)) + ":" +
           reference.GetAuthorityCode(nullptr);
}

}  // namespace

MapCrs::MapCrs() = default;
MapCrs::~MapCrs() = default;

std::string MapCrs::wktOf(const OGRSpatialReference& reference) {
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    std::string wkt;
    if (reference.exportToWkt(&text, options) == OGRERR_NONE && text != nullptr) wkt = text;
    // The text is GDAL's allocation and is freed whether or not the export succeeded.
    CPLFree(text);
    return wkt;
}

long MapCrs::setFromText(const char* text) {
    std::unique_ptr<OGRSpatialReference> reference(new OGRSpatialReference);
    // Clears older errors so that the message quoted below belongs to this text.
    CPLErrorReset();
    if (reference->SetFromUserInput(
            text, OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) != OGRERR_NONE) {
        const char* message = CPLGetLastErrorMsg();
        return fail(Status::BAD_PROJECTION,
                    std::string("the header's projection \"") + text +
                        "\" is no coordinate "
                        "reference system" +
                        (message != nullptr && *message != '\0' ? std::string(": ") + message
                                                                : std::string()));
    }
    take(*reference);
    return 0;
}

void MapCrs::take(const OGRSpatialReference& reference) {
    map_ = traditional(reference);
    // Identification serves the name alone; transformations still aim at map_ as it was given.
    const std::unique_ptr<OGRSpatialReference> known = identified(*map_);
    name_ = known ? authorityName(*known) : wktOf(*map_);
}

bool MapCrs::adopt(const OGRSpatialReference& reference) {
    if (map_ != nullptr) return false;
    take(reference);
    return true;
}

OGRCoordinateTransformation* MapCrs::transformationFrom(const OGRSpatialReference& reference,
                                                        long& status, std::string& why) {
    status = 0;
    if (map_ == nullptr) return nullptr;
    const std::string key = wktOf(reference);
    auto found = bySource_.find(key);
    if (found == bySource_.end()) {
        Entry entry;
        // map_ is in traditional axis order while the source may follow its authority's; without
        // this option that difference alone could make equal systems count as different.
        const char* const sameness[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
        entry.same = reference.IsSame(map_.get(), sameness) != 0;
        if (!entry.same) {
            // As the data's driver would have identified it, so that the
            // operation is the one OGR chooses for that definition.
            std::unique_ptr<OGRSpatialReference> source = identified(reference);
            if (!source) source = traditional(reference);
            CPLErrorReset();
            entry.transformation.reset(OGRCreateCoordinateTransformation(source.get(), map_.get()));
            if (!entry.transformation) {
                const char* message = CPLGetLastErrorMsg();
                entry.why = message != nullptr && *message != '\0'
                                ? message
                                : "OGR finds no coordinate operation between the two";
            }
        }
        // A failure is stored too, so the next file in that system gets the same reason without
        // another search.
        found = bySource_.emplace(key, std::move(entry)).first;
    }
    const Entry& entry = found->second;
    if (entry.same) return nullptr;
    if (!entry.transformation) {
        status = Status::CANNOT_TRANSFORM;
        why = entry.why;
    }
    return entry.transformation.get();
}

}  // namespace terva_gdal
