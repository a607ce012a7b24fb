/*
 * Brings a query window from one coordinate system into another with PROJ, or refuses with a
 * reason when PROJ support is compiled out. Each PROJ object goes straight into an owning pointer,
 * and the first step that fails writes the reason and ends the call. The result is stored last, so
 * a failed call leaves the caller's rectangle as it was.
 */
#include "CoverCrs.h"

#include <cmath>
#include <memory>

#if AGENTFILE_HAVE_PROJ
#include <proj.h>
#endif

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

#if AGENTFILE_HAVE_PROJ

namespace {

// Locals are destroyed in reverse order, so operations declared after their context are freed
// before it, on each return path.
struct ContextDeleter {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
struct OperationDeleter {
    void operator()(PJ* operation) const { proj_destroy(operation); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using Operation = std::unique_ptr<PJ, OperationDeleter>;

// The context keeps only its latest error, so read it before making another PROJ call on that
// context.
std::string lastError(PJ_CONTEXT* context) {
    const char* text = proj_context_errno_string(context, proj_context_errno(context));
    return text != nullptr ? text : "unknown PROJ error";
}

}  // namespace

bool transformCover(const std::string& from, const std::string& to, const TERVACover& cover,
                    TERVACover& out, std::string& why) {
    const Context context(proj_context_create());
    if (!context) {
        why = "PROJ cannot start";
        return false;
    }
    proj_context_set_enable_network(context.get(), 0);
    proj_log_level(context.get(), PJ_LOG_NONE);
    // A PROJ string names a CRS with "+type=crs"; users leave it out.
    std::string source = from;
    // "+proj=utm +zone=33" gets the suffix and "EPSG:4326" stays as it is. Without the suffix PROJ
    // builds a plain operation, which the proj_is_crs test below rejects.
    if (source.compare(0, 1, "+") == 0 && source.find("+type=crs") == std::string::npos)
        source += " +type=crs";
    const Operation crs(proj_create(context.get(), source.c_str()));
    if (!crs || !proj_is_crs(crs.get())) {
        why = "\"" + from + "\" is no coordinate reference system PROJ knows";
        return false;
    }
    const Operation raw(proj_create_crs_to_crs(context.get(), source.c_str(), to.c_str(), nullptr));
    if (!raw) {
        why = "no transformation from " + from + " into the map's CRS: " + lastError(context.get());
        return false;
    }
    // Easting or longitude first, whatever the authority's axis order.
    const Operation operation(proj_normalize_for_visualization(context.get(), raw.get()));
    if (!operation) {
        why = lastError(context.get());
        return false;
    }
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // PROJ can report a point it cannot transform as infinite, hence the finite test on each edge
    // besides the return value.
    if (!proj_trans_bounds(context.get(), operation.get(), PJ_FWD, cover.getMinX(), cover.getMinY(),
                           cover.getMaxX(), cover.getMaxY(), &minX, &minY, &maxX, &maxY, 21) ||
        !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
        !std::isfinite(maxY)) {
        why = "the window cannot be transformed from " + from + " into the map's CRS";
        return false;
    }
    // A window from 170 to 190 degrees east comes back as minX 170 and maxX -170, which one
    // rectangle cannot hold.
    if (minX > maxX) {
        // A geographic map CRS with the window across the antimeridian.
        why = "the window crosses the antimeridian of the map's CRS";
        return false;
    }
    out = TERVACover(minX, minY, maxX, maxY);
    return true;
}

#else

bool transformCover(const std::string&, const std::string&, const TERVACover&, TERVACover&,
                    std::string& why) {
    why = "this agentfile was built without PROJ";
    return false;
}

#endif

}  // namespace agentfile_tool
