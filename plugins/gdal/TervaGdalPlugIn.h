#pragma once

// The GDAL data-type plug-in: turns agent files with the header tag
// "format:gdal" into layer maps, reading their data files with GDAL
// (vector data: GeoJSON, GeoPackage, shapefiles ...; raster data: GeoTIFF
// ...) and the attribute descriptions of a layer from SQLite when its
// record names a database and a table.
//
// Loading: the plug-in is a shared library that the application loads with
// TERVAPlugInLoader (or dlopen / LoadLibrary and a call of
// terva_plugin_register). Registration puts three things into the layer
// library's registries:
//   - the map factory for the format "gdal" (TERVASpatialAgent::addDataTypePlugIn);
//   - the image opener "gdal" (TERVASpatialAgent::registerImageCallbacks),
//     which the factory uses through createImages;
//   - the database callbacks "sqlite" and "postgresql"
//     (TERVASpatialAgent::registerDatabaseCallbacks).
// Registration runs once per process, however often the entry point is
// called.
//
// What the factory builds, record by record (in file order), on a
// TERVALayerMap of its own:
//   - The record's first file decides its kind. A file that GDAL opens with
//     at least one vector layer makes a vector layer; one that GDAL opens
//     with raster bands only makes an image layer. A file with subdatasets
//     only (a netCDF file of several variables) fails the map with
//     Status::ONLY_SUBDATASETS, OpenStreetMap data with
//     Status::OPENSTREETMAP_DATA; the detail names what to do instead.
//   - Vector records: one layer (a TERVALayer) named after the record's
//     layer name, whose members are layer features (TERVALayerFeature) with
//     the real geometry of the OGR features of every file of the record:
//     points, line strings and polygons (with holes). Curves are turned
//     into line strings and polygons by GDAL's linear approximation; Z and M
//     are dropped. A multi-geometry (multi point, multi line string, multi
//     polygon, geometry collection, polyhedral surface) becomes one member
//     per part, every part with its own id and the attribute values of its
//     OGR feature. An OGR feature without a geometry, or with an empty one,
//     has no place on the map and is left out.
//   - Validity is GEOS's (as in GDAL, PostGIS and QGIS). A geometry that
//     GEOS does not call valid (a ring that crosses itself, a hole outside
//     its shell, a line of zero length ...) never fails the map: the
//     feature keeps GEOS's repair of it (OGRGeometry::MakeValid, GEOS's
//     "linework" method: the same area, a collapsed part as a line or a
//     point), split into parts like any multi-geometry, and relations and
//     queries work on that repair. The parts of a multi-geometry are
//     tested one by one (parts that overlap each other are each valid: every
//     part is a member of its own). A geometry that cannot be repaired (a
//     coordinate that is not finite) leaves its feature out. Each layer
//     with such geometries gets a warning on the map
//     (TERVALayerMap::getWarnings, kind INVALID_GEOMETRY, the layer's name,
//     code INVALID_GEOMETRIES_REPAIRED or INVALID_GEOMETRIES_LEFT_OUT, the
//     number of geometries as its count and the first of them in its
//     text); countOf(layer, INVALID_GEOMETRY) is how many geometries of
//     the layer were not valid.
//     From each file the plug-in reads the OGR layer named by the record's
//     "ogr layer" tag, or its first layer when the record has none.
//   - Each member has two attribute sources, asked in this order: the OGR
//     fields of its feature (names compared byte for byte; integer and real
//     fields give a TERVANumberItem, every other field a TERVATextItem made
//     from GDAL's text form; a null or unset field is an attribute without a
//     value), and "FID", the OGR feature id (a TERVANumberItem).
//   - The layer's attribute descriptions (TERVALayer::getAttribInfo) are
//     the OGR fields: name, GDAL's type name ("String", "Integer",
//     "Integer64", "Real", "Date" ...) and width (0 when unknown). When the
//     files of a record differ in their fields, the layer's fields are the
//     union, in order of first appearance.
//     A record with the tags "database" and "table" takes them from the
//     database instead: getConnection(CALLBACKS, database) and
//     getdbAttribute(CALLBACKS, table, connection), where CALLBACKS is
//     "postgresql" when "database" is a PostgreSQL connection string
//     (begins with "PG:", any letter case; PostgresCallbacks.h), else
//     "sqlite". A relative SQLite "database" path is taken relative to the
//     record's directory (with the directory "N/A", relative to the
//     working directory).
//   - A vector layer is read into memory ("load:memory"), or stays in its
//     source ("load:source", GdalSourceLayer.h: map building reads only
//     fields, CRS and extent; each query asks the source through OGR's
//     spatial filter and gives the same members, ids and attributes as the
//     layer in memory). Without the tag, a layer whose files total 64 MiB
//     or more and whose driver has a spatial index of its own stays in its
//     source; Status::BAD_LOAD_TAG for any other value.
//   - Ids (GdalIds.h) are derived from (layer number, feature number,
//     part): the record's position, the OGR FID (with the file's position
//     for a record of several files) and the part of a multi-geometry, so
//     both kinds of layer name a member the same way; a feature that does
//     not fit gives Status::ID_OUT_OF_RANGE.
//   - A layer in memory and its members are in the map's dictionary (a
//     layer in its source alone; its members are read by getObject), the
//     layer has the members' cover (a layer in its source: its sources'
//     extent), and the map holds an R-tree extent
//     of kind "TERVALayer" named after the layer (number 0) whose one entry
//     is the layer itself. A TERVALayerQuery with the layer's name as its
//     predicate therefore meets the layer and descends into it; the layer
//     answers from an R-tree of its members' covers (or from its source),
//     keeping those whose
//     geometry meets the rectangle (TERVALayerFeature::intersectXY), so a
//     member whose cover meets the rectangle while its geometry does not is
//     not found.
//   - The record's "display scale" goes into the map's look-up table for
//     the layer name and onto the layer and its members, together with the
//     layer's look (TERVAVectorDisplayAttributes) from its style tags (see
//     GdalVectorStyle.h; without them the default look).
//   - Image records: TERVASpatialAgentFileInterface::createImages with the
//     image opener "gdal" and the number 0, so the record's scale limits
//     and transparent colour apply; the look-up table's image display
//     attributes of the layer get the record's "opacity". The images are
//     in the map's dictionary (images have no id) and the extent that
//     createImages adds (kind "TERVAImage") stays empty: a query finds no
//     images.
//   - The map is named after the header's "title" tag ("gdal" without
//     one). Its cover is that of all its layers and images.
//   - One coordinate reference system per map: the header's "projection"
//     tag (any text OGRSpatialReference::SetFromUserInput accepts, such as
//     "EPSG:3857", a PROJ string or WKT, except file names and URLs, which
//     the plug-in does not read: Status::BAD_PROJECTION), else the CRS of
//     the first data file (in record order) that names one. The map's
//     coordinate system is named "AUTHORITY:CODE" when the CRS has a code or
//     OGR identifies it as one (EPSG:4267 for the .prj of NAD27), else its
//     WKT2 on one line.
//     Vector data in another CRS is transformed into the map's as it is
//     loaded (OGR coordinate transformations, vertex by vertex as ogr2ogr
//     -t_srs does; x is the easting or longitude in every CRS), so every
//     cover, geometry and query is in the map's CRS. Images are not
//     reprojected: a raster in another CRS fails the map
//     (Status::RASTER_NOT_IN_MAP_CRS). Data that names no CRS is taken as
//     being in the map's, with a warning of kind
//     TERVAMapWarnings::NO_COORD_SYSTEM on the map naming the files.
//   - While it builds a map the plug-in asks GDAL, on the building thread
//     only, not to list the directory of each file it opens and not to
//     search PROJ's database for the EPSG code of each shapefile's .prj
//     (GDAL_DISABLE_READDIR_ON_OPEN=YES, USE_OSR_FIND_MATCHES=NO): both cost
//     time per file that the map does not need.
//   - After each record it has built the plug-in reports the records done
//     and the records in all to the calling thread's progress listener
//     (TERVAMapProgress::report).
//   - The caller's object collection receives the map's top-level objects
//     in record order: each vector layer, each image. On failure the map is
//     released, the collection is left as it was and the handle is empty.
// Directories of the agent file are joined with backslashes; on POSIX
// systems the plug-in reads a backslash in a directory as "/".
//
// Thread-safety: the factory, the opener and the callbacks may run on
// several threads at once for different files; GDAL's error messages are
// silenced per call and per thread (its error handler stack is the
// calling thread's). Once built, and while nobody changes it, a map's
// vector layers may be queried (TERVALayer::query, addSelInfo) from several
// threads at once: the members' geometries are only read (GEOS, one context
// per thread), and each query prepares its own window on its own thread.
// So may getObject, and the queries of layers that stay in their source:
// each borrows open data sets of its own from the plug-in's pool
// (GdalDatasetPool.h), so no OGR layer is read by two threads at once.

#include "TERVAPlugInExport.h"

namespace terva_gdal {

// The plug-in's status codes. 0 is success; the plug-in also passes on the
// layer library's codes (for instance those of createImages and of a
// "display scale" token) and the host's (TERVAHostStatus).
struct Status {
    // GDAL cannot open a data file of a record (or opens it, but it holds
    // neither vector layers nor raster bands, or not what the record's first
    // file holds).
    static constexpr long CANNOT_OPEN = 109001;
    // A vector record gives no feature with a geometry: an empty layer.
    static constexpr long NO_FEATURES = 109002;
    // A feature's geometry has no valid planar form (a ring that crosses
    // itself, a line of zero length, a non-finite coordinate ...). No
    // longer a failure of the map: such geometries are repaired or left out
    // with a warning (INVALID_GEOMETRIES_REPAIRED, _LEFT_OUT); the code
    // stays for callers that compare with it.
    static constexpr long BAD_GEOMETRY = 109003;
    // The database has no table (or view) of the record's "table" name.
    static constexpr long NO_SUCH_TABLE = 109004;
    // The database file cannot be opened read-only, or is no SQLite
    // database.
    static constexpr long CANNOT_OPEN_DATABASE = 109005;
    // SQLite failed while the table was being described.
    static constexpr long DATABASE_FAILURE = 109006;
    // A record names a database without a table, or a table without a
    // database.
    static constexpr long INCOMPLETE_DATABASE_TAGS = 109007;
    // Two records have the same layer name (their extents would clash).
    static constexpr long DUPLICATE_LAYER = 109008;
    // The attribute getter was given a null table name or a connection that
    // the connection getter "sqlite" of this plug-in did not make.
    static constexpr long NOT_A_SQLITE_CONNECTION = 109009;
    // A raster has no geotransform: it has no place on the map.
    static constexpr long NO_GEOTRANSFORM = 109010;
    // A raster's geotransform is rotated or sheared, which a geo header
    // cannot express.
    static constexpr long ROTATED_RASTER = 109011;
    // A data file has no OGR layer of the name in the record's "ogr layer"
    // tag.
    static constexpr long NO_SUCH_OGR_LAYER = 109012;
    // GDAL failed while it read features (a broken file past its start).
    static constexpr long READ_FAILURE = 109013;
    // A record has no layer name or no directory.
    static constexpr long INCOMPLETE_RECORD = 109014;
    // An unexpected failure inside the plug-in (an exception from a library
    // it stands on); the detail tells more.
    static constexpr long INTERNAL_FAILURE = 109015;

    // Warnings (TERVAMapWarnings::INVALID_GEOMETRY on the map, never a
    // failure): geometries of a layer that GEOS does not call valid, kept
    // as GEOS repairs them ...
    static constexpr long INVALID_GEOMETRIES_REPAIRED = 109016;
    // ... or left out with their features, because the repair gives
    // nothing a map can hold (a coordinate that is not finite ...).
    static constexpr long INVALID_GEOMETRIES_LEFT_OUT = 109017;
    // The header's "projection" tag is no coordinate reference system that
    // GDAL knows (or it names a file or a URL, which the plug-in does not
    // read).
    static constexpr long BAD_PROJECTION = 109030;
    // A layer's coordinate reference system cannot be transformed into the
    // map's (OGR finds no coordinate operation between them).
    static constexpr long CANNOT_TRANSFORM = 109031;
    // A feature's coordinates cannot be transformed into the map's
    // coordinate reference system (they lie outside the area where the
    // transformation is defined).
    static constexpr long TRANSFORM_FAILED = 109032;
    // A raster is in another coordinate reference system than the map's:
    // images are not reprojected.
    static constexpr long RASTER_NOT_IN_MAP_CRS = 109033;

    // Malformed style tags of a vector record (the detail names the tag and
    // its value): "colour" / "color", "fill colour" / "fill color", "line
    // style", "fill style", "join style", "cap style", "line width",
    // "opacity".
    static constexpr long BAD_PEN_COLOUR = 109045;
    static constexpr long BAD_FILL_COLOUR = 109046;
    static constexpr long BAD_LINE_STYLE = 109047;
    static constexpr long BAD_FILL_STYLE = 109048;
    static constexpr long BAD_JOIN_STYLE = 109049;
    static constexpr long BAD_CAP_STYLE = 109050;
    static constexpr long BAD_LINE_WIDTH = 109051;
    static constexpr long BAD_OPACITY = 109052;

    // A data file of a record names a network resource: a URL ("http:",
    // "https:", "ftp:" ... anywhere in the name), one of GDAL's network
    // file systems ("/vsicurl/", "/vsis3/" ...) or a network or database
    // driver's connection string ("WMS:", "PG:" ...). The plug-in reads
    // local files only and opens none of them.
    static constexpr long NETWORK_PATH = 109055;

    // A data file holds no layer or band of its own, only subdatasets (the
    // variables of a netCDF file, the tables of an HDF file ...), which a
    // record cannot name; the detail lists them and how to make one a file
    // of its own.
    static constexpr long ONLY_SUBDATASETS = 109065;
    // A data file is OpenStreetMap data (.osm, .pbf), which GDAL gives in
    // layers that must be read interleaved; read one layer after another,
    // a large file would lose features. The detail says how to convert it.
    static constexpr long OPENSTREETMAP_DATA = 109066;

    // A layer that stays in its source ("load:source") failed during a
    // query or a fetch by id: GDAL failed while it read the source (the
    // detail has GDAL's message) ...
    static constexpr long SOURCE_READ_FAILED = 109067;
    // ... or the source could not be opened again (its file is gone, or
    // the database does not answer).
    static constexpr long SOURCE_REOPEN_FAILED = 109068;
    // A feature, file or record does not fit the plug-in's ids (an FID
    // outside 0 .. 2^31 - 1, fewer for a record of several files; more than
    // 65,535 parts; more than 131,071 records).
    static constexpr long ID_OUT_OF_RANGE = 109069;
    // A record's "load" tag is neither "source" nor "memory".
    static constexpr long BAD_LOAD_TAG = 109070;
    // PostgreSQL (PostgresConnection.h, PostgresCallbacks.h). Details name
    // the server (host, port, database), never its password.
    // A "pg connection" or "database" tag that should be a PostgreSQL
    // connection string is none ("PG:" and libpq's keyword/value pairs).
    static constexpr long BAD_CONNECTION_STRING = 109080;
    // The server cannot be reached, or refuses the connection (unknown
    // database or role, wrong password ...).
    static constexpr long CANNOT_CONNECT = 109081;
    // The server went away during a query (it stopped, crashed or closed
    // the connection): no answer, never a partial one.
    static constexpr long CONNECTION_LOST = 109082;
    // The server refused a statement: an error in the record's "pg sql", a
    // statement that writes (the session is read-only), no privilege ...
    static constexpr long QUERY_FAILED = 109083;
    // A record's PostgreSQL tags do not fit together: "pg connection"
    // without "pg table" or "pg sql", with both, or one of those two
    // without "pg connection" (PostgisSource.h).
    static constexpr long INCOMPLETE_SOURCE_TAGS = 109084;
    // The attribute getter "postgresql" was given a null table name or a
    // connection that the connection getter "postgresql" did not make.
    static constexpr long NOT_A_POSTGRESQL_CONNECTION = 109085;
};

// A short English sentence for one of the codes above, or null for any
// other value (0 included). Static text; thread-safe.
const char* statusText(long status);

}  // namespace terva_gdal

extern "C" {

// Registers the plug-in (see above). Returns 0. Only the first call
// registers; later calls return 0 and do nothing.
TERVA_PLUGIN_EXPORT long terva_plugin_register(void);

// terva_gdal::statusText for the loader (TERVAPlugInLoader::statusText).
TERVA_PLUGIN_EXPORT const char* terva_plugin_status_text(long status);

// What the plug-in knows about its last failure on the calling thread: the
// file and GDAL's, SQLite's or PostgreSQL's own message, for instance
// "/data/roads.geojson: not recognized as being in a supported file format.",
// with every password of a connection string masked (TERVAMaskPasswords).
// Null when the last call on this thread did not fail. Valid until the
// plug-in's next call on this thread.
TERVA_PLUGIN_EXPORT const char* terva_plugin_status_detail(void);

// The pool of open data sets of the layers that stay in their source (see
// GdalDatasetPool.h): sets how many may stay open at once (0 closes every
// idle one; layers then open their sources for each query), and tells how
// many are open now. Thread-safe.
TERVA_PLUGIN_EXPORT void terva_gdal_set_open_datasets(unsigned long count);
TERVA_PLUGIN_EXPORT unsigned long terva_gdal_open_datasets(void);

}  // extern "C"
