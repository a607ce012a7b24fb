// The entry points of the GDAL plug-in and its status texts.

#include <mutex>

#include "GdalDatasetPool.h"
#include "GdalImageOpener.h"
#include "GdalMapFactory.h"
#include "GdalSupport.h"
#include "PostgresCallbacks.h"
#include "SqliteCallbacks.h"
#include "TERVASpatialAgent.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

// Turns a status code into a fixed English sentence. The texts are string literals, so the pointer
// stays valid while the plug-in is loaded and the caller must not free it. A new status code needs
// a case here, or its callers get no text.
const char* statusText(long status) {
    switch (status) {
        case Status::CANNOT_OPEN:
            return "GDAL cannot open a data file of the layer";
        // Returned by GdalSourceLayer::describe() when none of the layer's sources gave a usable
        // extent, so the layer would have no cover.
        case Status::NO_FEATURES:
            return "the vector layer has no feature with a geometry";
        case Status::BAD_GEOMETRY:
            return "a feature's geometry has no valid planar form";
        case Status::NO_SUCH_TABLE:
            return "the database has no table of the layer's \"table\" name";
        case Status::CANNOT_OPEN_DATABASE:
            return "the database cannot be opened read-only, or is no SQLite database";
        case Status::DATABASE_FAILURE:
            return "SQLite failed while describing the table";
        case Status::INCOMPLETE_DATABASE_TAGS:
            return "the layer names a database without a table, or a table without a database";
        case Status::DUPLICATE_LAYER:
            return "two layers of the agent file have the same name";
        case Status::NOT_A_SQLITE_CONNECTION:
            return "the attribute getter was given no table name or no SQLite connection";
        case Status::NO_GEOTRANSFORM:
            return "the raster has no geotransform";
        case Status::ROTATED_RASTER:
            return "the raster's geotransform is rotated or sheared";
        case Status::NO_SUCH_OGR_LAYER:
            return "the data file has no OGR layer of the record's name";
        case Status::READ_FAILURE:
            return "GDAL failed while reading the features of a data file";
        case Status::INCOMPLETE_RECORD:
            return "a record of the agent file has no layer name or no directory";
        case Status::BAD_PEN_COLOUR:
            return "the layer's \"colour\" tag is not a colour (r,g,b) or (r,g,b,a)";
        case Status::BAD_FILL_COLOUR:
            return "the layer's \"fill colour\" tag is not a colour (r,g,b) or (r,g,b,a)";
        case Status::BAD_LINE_STYLE:
            return "the layer's \"line style\" tag names no line style";
        case Status::BAD_FILL_STYLE:
            return "the layer's \"fill style\" tag names no fill style";
        case Status::BAD_JOIN_STYLE:
            return "the layer's \"join style\" tag names no join style";
        case Status::BAD_CAP_STYLE:
            return "the layer's \"cap style\" tag names no cap style";
        case Status::BAD_LINE_WIDTH:
            return "the layer's \"line width\" tag is not a number of pixels from 0 to 1000";
        case Status::BAD_OPACITY:
            return "the layer's \"opacity\" tag is not a number from 0 to 1";
        case Status::NETWORK_PATH:
            return "a data file of the layer names a network resource; only local files are "
                   "opened";
        case Status::ONLY_SUBDATASETS:
            return "the data file holds only subdatasets (such as netCDF variables), which a "
                   "layer cannot name";
        case Status::OPENSTREETMAP_DATA:
            return "OpenStreetMap data is not read directly";
        // This status and the next arise after the layer is built, because a scan borrows its
        // handles anew for a query: this one when GDAL reports an error while reading, the next
        // when no handle can be had. For a PostGIS source the scan passes them through
        // inTermsOf(), which may return a PostgreSQL status in their place.
        case Status::SOURCE_READ_FAILED:
            return "reading the source of a layer failed during a query";
        case Status::SOURCE_REOPEN_FAILED:
            return "the source of a layer cannot be opened again for a query";
        // During a scan this covers two cases: an FID the layer's numbering cannot hold, and a
        // feature with more parts than an id can express. The detail text gives the FID, the
        // number of parts and the limits.
        case Status::ID_OUT_OF_RANGE:
            return "a feature, file or record does not fit the plug-in's object ids";
        case Status::BAD_LOAD_TAG:
            return "the record's load tag is neither \"source\" nor \"memory\"";
        case Status::BAD_CONNECTION_STRING:
            return "the layer's connection string is no PostgreSQL connection string (PG:...)";
        case Status::CANNOT_CONNECT:
            return "the PostgreSQL server cannot be reached or refuses the connection";
        case Status::CONNECTION_LOST:
            return "the connection to the PostgreSQL server was lost during a query";
        case Status::QUERY_FAILED:
            return "the PostgreSQL server refused a statement of the layer";
        case Status::INCOMPLETE_SOURCE_TAGS:
            return "the layer's \"pg connection\" needs exactly one of \"pg table\" and \"pg "
                   "sql\"";
        case Status::NOT_A_POSTGRESQL_CONNECTION:
            return "the attribute getter was given no table name or no PostgreSQL connection";
        case Status::INTERNAL_FAILURE:
            return "an unexpected failure inside the GDAL plug-in";
        case Status::INVALID_GEOMETRIES_REPAIRED:
            return "geometries of the layer are not valid; they are kept as GEOS repairs them";
        case Status::INVALID_GEOMETRIES_LEFT_OUT:
            return "geometries of the layer are not valid and cannot be repaired; their "
                   "features are left out";
        case Status::BAD_PROJECTION:
            return "the header's projection is no coordinate reference system GDAL knows";
        case Status::CANNOT_TRANSFORM:
            return "a layer's coordinate reference system cannot be transformed into the map's";
        // GdalSourceLayer::describe() also returns this code when the extent of a whole source
        // cannot be transformed; the detail text then names the source instead of a feature.
        case Status::TRANSFORM_FAILED:
            return "a feature's coordinates cannot be transformed into the map's coordinate "
                   "reference system";
        case Status::RASTER_NOT_IN_MAP_CRS:
            return "a raster is in another coordinate reference system than the map's (images "
                   "are not reprojected)";
        // A code without a case gives a null pointer, not an empty string, so callers must test
        // the result before printing it.
        default:
            return nullptr;
    }
}

}  // namespace terva_gdal

extern "C" {

// Changes the capacity of the one dataset pool that the source layers borrow from, so the setting
// applies across maps and not to a single one.
void terva_gdal_set_open_datasets(unsigned long count) {
    terva_gdal::DatasetPool::instance().setCapacity(count);
}

// The number is a snapshot: a query on another thread can borrow or open a handle before the
// caller looks at it.
unsigned long terva_gdal_open_datasets(void) {
    return static_cast<unsigned long>(terva_gdal::DatasetPool::instance().openCount());
}

// Registers the plug-in's callbacks with the spatial agent. Repeated calls are harmless, because
// the once_flag lets the body complete one time; a thread that calls during the first registration
// waits until it has finished. Should the body throw, the flag stays unset and the next call tries
// again.
long terva_plugin_register(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        // Must stay ahead of the registrations: once a callback is registered, the agent may call
        // it, and it then relies on GDAL being set up.
        terva_gdal::ensureGdal();
        using TERVAPP_3_12_0::TERVASpatialAgent;
        // The factory and the image opener share the key "gdal" but go into separate
        // registrations, so neither replaces the other.
        TERVASpatialAgent::addDataTypePlugIn("gdal", &terva_gdal::createGdalMap);
        TERVASpatialAgent::registerImageCallbacks("gdal", &terva_gdal::openGdalImage);
        // A database key takes a pair of callbacks, one that supplies the connection and one that
        // reads attributes through it. The two must belong to the same database, since the getter
        // is handed what the connection callback supplies.
        TERVASpatialAgent::registerDatabaseCallbacks("sqlite", &terva_gdal::sqliteConnection,
                                                     &terva_gdal::sqliteAttributes);
        TERVASpatialAgent::registerDatabaseCallbacks("postgresql", &terva_gdal::postgresConnection,
                                                     &terva_gdal::postgresAttributes);
    });
    // Zero is returned on the first call and on later ones alike, so the result does not tell
    // whether this call did the registering.
    return 0;
}

// C linkage wrapper around statusText(); it passes on the null pointer for an unknown code.
const char* terva_plugin_status_text(long status) { return terva_gdal::statusText(status); }

// Complements the status text: that one is the same sentence for a given code, while the detail
// names the layer, source or feature of the failure.
const char* terva_plugin_status_detail(void) { return terva_gdal::detail(); }

}  // extern "C"
