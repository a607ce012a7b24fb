/*
 * Builds a map from the records of an agent file: createGdalMap runs one MapBuilder, whose build()
 * goes through the records in order and turns each into images, a layer read into memory, a layer
 * that stays in its source, or a failure. The records share the builder's map, CRS and geometry
 * converter; layer name, directory, paths and PostGIS source are members too, overwritten as the
 * next record is built. When the header names no projection, the first CRS met becomes the map's,
 * so the order of the records matters. Failures travel as status codes with a detail text; two
 * codes leave a layer out with a warning, the others end the build.
 */
#include "GdalMapFactory.h"

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "GdalCrs.h"
#include "GdalDatasetPool.h"
#include "GdalGeometry.h"
#include "GdalIds.h"
#include "GdalMap.h"
#include "GdalSourceLayer.h"
#include "GdalStyleTags.h"
#include "GdalSupport.h"
#include "PostgisSource.h"
#include "TERVAHostStatus.h"
#include "TERVAImage.h"
#include "TERVAMapProgress.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

// Names the format to createImages, and is the map's name when the header has no title.
constexpr const char* kFormat = "gdal";
// describeAttributes picks one of these two by the form of the "database" text and passes the same
// one to getConnection and getdbAttribute.
constexpr const char* kSqliteCallbacks = "sqlite";
constexpr const char* kPostgresCallbacks = "postgresql";

// A "pg connection" or "database" text that names a PostgreSQL database.
bool isPostgresConnection(const char* text) {
    // The tests stop at the first mismatch, so a text shorter than three characters is not read
    // past its terminator. "PG:dbname=x" gives true; "pgdata.db" gives false, as its third
    // character is "d".
    return (text[0] == 'P' || text[0] == 'p') && (text[1] == 'G' || text[1] == 'g') &&
           text[2] == ':';
}

// ---- One OGR layer of one data file ----------------------------------------------

// A record's layers stay in their source ("load:source") or are read into
// memory ("load:memory"); without the tag, a layer whose files total at
// least this many bytes, and whose driver filters by space with an index of
// its own, stays in its source.
constexpr unsigned long long kSourceLoadBytes = 64ULL << 20;

// One opened file, or one PostGIS table or query. The layer pointer is good as long as the handle
// lives; buildSourceLayer moves the handles on, while buildMemoryLayer reads through them where
// they are.
struct VectorSource {
    std::string path;
    SourceSpec spec;
    std::unique_ptr<OpenLayer> handle;
    OGRLayer* layer = nullptr;           // owned by the handle
    // Runs parallel to `numeric`, with one entry per OGR field of this file. If the first file has
    // NAME, POP and the second POP, AREA, the layer's fields are NAME 0, POP 1, AREA 2, and the
    // second file's entries are {1, 2}.
    std::vector<unsigned int> schemaOf;  // field of the file -> field of the layer
    std::vector<bool> numeric;           // field of the file is a number
    // Into the map's CRS (owned by the builder's MapCrs); null when the file
    // is in the map's CRS or names none.
    OGRCoordinateTransformation* transformation = nullptr;
};

// ---- The builder ------------------------------------------------------------------

class MapBuilder {
public:
    // The agent file is kept by reference and must outlive the builder. A map that failed to
    // construct is not reported here, as a constructor has no status to return; build() asks for
    // it first.
    MapBuilder(const TERVASession& session, const TERVASpatialAgentFileInterface& agentFile)
        : agentFile_(agentFile) {
        const char* title = agentFile.getHeader().getTag("title");
        map_ = TERVASpoTType<GdalMap>(new GdalMap(session, title != nullptr ? title : kFormat));
    }

    // Returns 0 with the map and the top-level objects ready, or the first status that is not a
    // reason to leave a layer out. To be called once, as the map and the top-level list are not
    // emptied at its start.
    long build() {
        if (map_->getStatus() != 0) return map_->getStatus();
        // Done before any data is opened, so that a duplicate name is reported without first
        // reading the layers in front of it.
        long status = checkLayerNames();
        if (status != 0) return status;
        // Set before the records are read, so that adoptCrs finds a CRS in place and the layers
        // are transformed into this one instead of the first layer's.
        if (const char* projection = agentFile_.getHeader().getTag("projection")) {
            status = crs_.setFromText(projection);
            if (status != 0) return status;
            map_->setCoordSystemName(crs_.name().c_str());
        }
        // A layer whose data cannot be opened is left out with a warning;
        // a map that would hold no layer at all fails with the first one.
        long firstLeftOut = 0;
        // The first failure is kept aside because the detail is cleared after each layer left out;
        // it is needed again if no layer gets built.
        std::string firstWhy;
        const unsigned int records = agentFile_.getNumRecords();
        for (unsigned int i = 0; i < records; ++i) {
            status = buildRecord(*agentFile_.getRecord(i), i);
            // Other failures, such as NO_FEATURES or BAD_LOAD_TAG, reach the return further down
            // and end the whole build.
            if (status == Status::CANNOT_OPEN || status == Status::NETWORK_PATH) {
                // Copied before clearDetail() below; a status may also come without a detail,
                // which then counts as an empty text.
                const std::string why = detail() != nullptr ? detail() : "";
                map_->getWarnings().add(layerName_.c_str(), TERVAMapWarnings::LAYER_LEFT_OUT,
                                        status, warningText(why).c_str());
                if (firstLeftOut == 0) {
                    firstLeftOut = status;
                    firstWhy = why;
                }
                // buildImages and noteDatabase test detail() to see whether the function they
                // called has left a text, so an old one would be reported for a later record.
                clearDetail();
                // Records left out are counted too, so the progress still reaches the total.
                TERVAMapProgress::report(i + 1, records);
                continue;
            }
            if (status != 0) return status;
            TERVAMapProgress::report(i + 1, records);
        }
        // fail() sets the detail again, since the loop has cleared it. Without a left-out layer
        // this does not apply: an agent file with no records goes on to computeCover().
        if (topLevel_.empty() && firstLeftOut != 0) return fail(firstLeftOut, firstWhy);
        // After the loop, so that the cover takes in the objects of all records.
        return map_->computeCover();
    }

    const TERVASpoTType<GdalMap>& map() const { return map_; }
    const std::vector<TERVASpoType>& topLevel() const { return topLevel_; }

private:
    // Two records of one layer name would need two extents of one name.
    long checkLayerNames() const {
        // Names are compared byte for byte: "Roads" and "roads" are two layers.
        std::unordered_set<std::string> seen;
        for (unsigned int i = 0; i < agentFile_.getNumRecords(); ++i) {
            // A record without a name is passed over here; buildRecord reports it as incomplete.
            const char* name = agentFile_.getRecord(i)->getTag("layername");
            if (name != nullptr && !seen.insert(name).second)
                return fail(Status::DUPLICATE_LAYER,
                            std::string("two layers are named \"") + name + "\"");
        }
        return 0;
    }

    // The map's CRS becomes `reference` when it has none yet; true then.
    bool adoptCrs(const OGRSpatialReference& reference) {
        // False leaves the map's name of its CRS alone, as it was set with an earlier reference or
        // with the header's projection.
        if (!crs_.adopt(reference)) return false;
        map_->setCoordSystemName(crs_.name().c_str());
        return true;
    }

    // A layer whose data (`files`, one or more) names no CRS is taken as
    // being in the map's.
    void warnNoCrs(const std::string& files) {
        map_->getWarnings().add(layerName_.c_str(), TERVAMapWarnings::NO_COORD_SYSTEM, 0,
                                (files + " names no coordinate reference system; taken as "
                                         "the map's")
                                    .c_str());
    }

    long buildRecord(const TERVASpatialAgentFileRecord& record, unsigned int index) {
        // Until both tags are known to be there, layerName_ still holds the previous record's
        // name; that is why the failure below names the record by its number, counted from 1.
        const char* name = record.getTag("layername");
        const char* directory = record.getTag("directory");
        if (name == nullptr || directory == nullptr)
            return fail(Status::INCOMPLETE_RECORD,
                        std::string("record ") + std::to_string(index + 1) + " has no " +
                            (name == nullptr ? "layer name" : "directory"));
        // Set before anything else can fail, because prefix(), about() and the warnings of build()
        // take the layer's name from here.
        layerName_ = name;
        directory_ = std::strcmp(directory, "N/A") == 0 ? std::string() : platformPath(directory);
        // Asked before the file list, so that a PostGIS record needs no files.
        if (PostgisSource::isNamedBy(record)) return buildPostgis(record, index);

        paths_ = pathsOf(record);
        if (paths_.empty()) return fail(Status::NO_FEATURES, layerNamed() + " has no files");

        // All paths are checked before the first is opened, so a record with one network path
        // among local ones opens none of them.
        for (const std::string& path : paths_)
            if (isNetworkPath(path))
                return fail(Status::NETWORK_PATH,
                            about(path) + ": a network resource; only local files are opened");

        // The first file decides: vector layers, or raster bands only.
        const std::string& first = paths_[0];
        // Opened for both kinds at once, as the counts below decide which it is.
        // GDAL_OF_VERBOSE_ERROR makes a failed open post an error instead of just returning null.
        GDALDatasetUniquePtr dataset(GDALDataset::Open(
            first.c_str(),
            GDAL_OF_VECTOR | GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
        if (!dataset) return failWithGdal(Status::CANNOT_OPEN, prefix(), first);
        long status = refuseOpenStreetMap(*dataset, first);
        if (status != 0) return status;
        // Vector layers win: a GeoPackage that holds both vector layers and rasters becomes a
        // vector record. The open dataset is handed on, so the first file is not opened a second
        // time.
        if (dataset->GetLayerCount() > 0) return buildVector(record, index, std::move(dataset));
        if (dataset->GetRasterCount() > 0) {
            // Closed because buildImages opens the files again by their paths, first in
            // checkRasterCrs.
            dataset.reset();
            return buildImages(record);
        }
        // A file can have subdatasets and still layers or bands of its own, so this is asked after
        // both counts have turned out zero.
        status = refuseSubdatasets(*dataset, first);
        if (status != 0) return status;
        return fail(Status::CANNOT_OPEN, about(first) + ": neither vector layers nor raster bands");
    }

    // The files of a record: a wildcard's matches by their names on disk
    // (the record's list holds them cut before their first "."), else the
    // list's names in the record's directory.
    std::vector<std::string> pathsOf(const TERVASpatialAgentFileRecord& record) const {
        if (record.getWildcardPattern() != nullptr) return record.getFilePaths();
        long status = 0;
        const TERVAArray<char*>& files = record.getFileList(status);
        std::vector<std::string> paths;
        paths.reserve(files.getCount());
        for (const char* name : files) paths.push_back(joinPath(directory_, name));
        return paths;
    }

    // A failure's detail as a warning's text: one line, without the layer
    // name in front (the warning names its layer).
    std::string warningText(const std::string& why) const {
        // The same text that fail() was given through prefix() or about(). 'layer "roads": a.shp:
        // cannot open' becomes 'a.shp: cannot open'; a text without that lead, or shorter than it,
        // stays whole.
        const std::string lead = prefix();
        std::string text = why.compare(0, lead.size(), lead) == 0 ? why.substr(lead.size()) : why;
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return text;
    }

    // GDAL's OSM driver hands out its layers' features interleaved: read
    // one layer after another, as the map reads, features of a large file
    // are lost once the driver's buffers fill. Refused for every file.
    long refuseOpenStreetMap(GDALDataset& dataset, const std::string& path) const {
        // Compared with the driver's short name, so what counts is how GDAL reads the file and not
        // its extension.
        const GDALDriver* driver = dataset.GetDriver();
        if (driver == nullptr || std::strcmp(driver->GetDescription(), "OSM") != 0) return 0;
        std::string layers;
        for (int i = 0; i < dataset.GetLayerCount(); ++i)
            layers += std::string(i == 0 ? "" : ", ") + dataset.GetLayer(i)->GetName();
        return fail(Status::OPENSTREETMAP_DATA,
                    about(path) +
                        ": OpenStreetMap data, whose layers GDAL gives only interleaved, is not "
                        "read directly; convert it first (ogr2ogr -f GPKG data.gpkg " +
                        path + ") and name the GeoPackage, with \"ogr layer\" one of: " + layers);
    }

    // Subdatasets are not files a record can name; the detail lists the
    // first of them in GDAL's names, with a way to make one a file. 0 when
    // the file has none.
    long refuseSubdatasets(GDALDataset& dataset, const std::string& path) const {
        constexpr int kListed = 10;
        std::vector<std::string> names;
        int count = 0;
        // The list belongs to the dataset and is not freed here; it is null when the file has no
        // such metadata.
        char** items = dataset.GetMetadata("SUBDATASETS");
        for (char** item = items; item != nullptr && *item != nullptr; ++item) {
            // Entries come in pairs like SUBDATASET_1_NAME=... and SUBDATASET_1_DESC=...; counting
            // the _NAME ones counts each subdataset once.
            const char* equals = std::strchr(*item, '=');
            if (equals == nullptr) continue;
            const std::string key(*item, static_cast<std::size_t>(equals - *item));
            // The length is tested first because size() - 5 is unsigned and would wrap round for a
            // shorter key.
            if (key.size() < 5 || key.compare(key.size() - 5, 5, "_NAME") != 0) continue;
            // All are counted but the first ten kept: with 13 subdatasets the text lists ten and
            // ends in "and 3 more".
            if (count++ < kListed) names.emplace_back(equals + 1);
        }
        if (count == 0) return 0;
        std::string text = about(path) + ": no layer or band of its own but " +
                           std::to_string(count) + " subdatasets: ";
        for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
        if (count > kListed) text += " and " + std::to_string(count - kListed) + " more";
        // names.front() exists here: a count above 0 means that at least the first name was kept.
        return fail(Status::ONLY_SUBDATASETS,
                    text + "; make the one to show a file of its own (gdal_translate " +
                        names.front() + " layer.tif) and name that file");
    }

    // How the texts of failures and warnings name the layer: layer "NAME".
    std::string layerNamed() const { return "layer \"" + layerName_ + "\""; }
    // warningText cuts exactly this text off the front of a detail, so both must go on using the
    // one function.
    std::string prefix() const { return layerNamed() + ": "; }
    std::string about(const std::string& path) const { return prefix() + path; }

    // ---- Image records ----

    // Images keep their own pixels and geotransform, so every raster of the
    // record must be in the map's CRS (or name none).
    long checkRasterCrs() {
        // Settles the CRS of the whole record before any image is created. The first raster that
        // names a CRS can give the map its own; later ones are compared with it.
        long status = 0;
        std::string unnamed;
        for (const std::string& path : paths_) {
            const GDALDatasetUniquePtr raster(
                GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
            // Skipped without a status, so that the record goes on to createImages.
            if (!raster) continue;  // the image opener tells why
            const OGRSpatialReference* reference = raster->GetSpatialRef();
            if (reference == nullptr) {
                unnamed += (unnamed.empty() ? "" : ", ") + path;
                continue;
            }
            // The map has just taken this raster's CRS, so there is nothing to compare.
            if (adoptCrs(*reference)) continue;
            std::string why;
            // A null result with status 0 means the two systems are the same. A transformation, or
            // a failure to make one, means they differ, and both end in the same status, since
            // pixels are not reprojected.
            const bool other = crs_.transformationFrom(*reference, status, why) != nullptr;
            if (other || status != 0) {
                const std::unique_ptr<OGRSpatialReference> own(reference->Clone());
                return fail(Status::RASTER_NOT_IN_MAP_CRS, about(path) + ": the raster is in " +
                                                               MapCrs::wktOf(*own) +
                                                               ", the map in " + crs_.name());
            }
        }
        // Opens that failed above leave GDAL's last error set; cleared so that a later look at it
        // does not find them.
        CPLErrorReset();
        // One warning for the record, with the paths joined, instead of one per file.
        if (!unnamed.empty()) warnNoCrs(unnamed);
        return 0;
    }

    long buildImages(const TERVASpatialAgentFileRecord& record) {
        long status = checkRasterCrs();
        if (status != 0) return status;
        TERVASpOCol images;
        TERVAImageDisplayAttributes look;
        // Read before createImages runs, so that a bad style tag ends the build without images
        // having been made.
        status = readImageStyle(record, look);
        // Relies on readImageStyle leaving a detail whenever it fails, as the text is appended
        // without a test for null.
        if (status != 0) return fail(status, prefix() + detail());
        status = TERVASpatialAgentFileInterface::createImages(kFormat, *map_, record, 0, images);
        if (status != 0) {
            // The opener tells which file; otherwise name the layer.
            if (detail() == nullptr) fail(status, layerNamed());
            return status;
        }
        status = map_->getDispAttLookUpTable().setDispAtts(layerName_.c_str(), look);
        if (status != 0) return status;
        // An image enters the top-level list after the map has accepted it, so the caller is not
        // handed an object that the map lacks.
        for (const TERVASpoType& image : images) {
            const long added = map_->add(*image);
            if (added != 0) return added;
            topLevel_.push_back(image);
        }
        return 0;
    }

    // ---- Vector records ----

    long openSources(const TERVASpatialAgentFileRecord& record, GDALDatasetUniquePtr first,
                     std::vector<VectorSource>& sources, FieldSchema& schema) {
        // Opens the files in the order of paths_ and gathers their fields in one schema, so
        // sources[i] belongs to paths_[i] and a field's index depends on which file brings it
        // first.
        long status = 0;
        const char* wanted = record.getTag("ogr layer");
        // Sized once before the loop, so the reference taken to an element stays good while that
        // element is filled.
        sources.resize(paths_.size());
        std::string unnamed;  // the files that name no CRS
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            VectorSource& source = sources[i];
            source.path = paths_[i];
            source.spec.name = paths_[i];
            if (wanted != nullptr) source.spec.layer = wanted;
            GDALDatasetUniquePtr dataset;
            // buildRecord has opened this one and passed it through refuseOpenStreetMap; the other
            // files get both steps in the branch below.
            if (i == 0) {
                dataset = std::move(first);
            } else {
                // Cleared so that a failure reported below carries the error of this open, not one
                // from an earlier file.
                CPLErrorReset();
                dataset.reset(GDALDataset::Open(source.path.c_str(), GDAL_OF_VECTOR |
                                                                         GDAL_OF_READONLY |
                                                                         GDAL_OF_VERBOSE_ERROR));
                if (!dataset)
                    return failWithGdal(
                        Status::CANNOT_OPEN,
                        prefix() + "as vector data, like the first file: ", source.path);
                status = refuseOpenStreetMap(*dataset, source.path);
                if (status != 0) return status;
            }
            // Without the tag the first layer of each file is taken and others in it are passed
            // over. With it, a file that lacks the layer fails with NO_SUCH_OGR_LAYER, which ends
            // the build, whereas CANNOT_OPEN just leaves this layer out.
            source.layer =
                wanted != nullptr ? dataset->GetLayerByName(wanted) : dataset->GetLayer(0);
            if (source.layer == nullptr)
                return fail(wanted != nullptr ? Status::NO_SUCH_OGR_LAYER : Status::CANNOT_OPEN,
                            about(source.path) + (wanted != nullptr ? ": no OGR layer \"" +
                                                                          std::string(wanted) + "\""
                                                                    : ": no vector layer"));
            // The layer is looked up first because the dataset pointer is given away here. The
            // dataset itself does not move, so source.layer stays good.
            source.handle.reset(new OpenLayer(std::move(dataset), source.layer, false));
            status = describeSource(source, schema, unnamed);
            if (status != 0) return status;
        }
        if (!unnamed.empty()) warnNoCrs(unnamed);
        return 0;
    }

    // The CRS and the fields of the open `source`: its transformation into
    // the map's CRS, its fields added to `schema`; its path added to
    // `unnamed` when it names no CRS.
    long describeSource(VectorSource& source, FieldSchema& schema, std::string& unnamed) {
        // Used for files and for PostGIS alike. A source without a CRS keeps its null
        // transformation, so its coordinates are used as they are.
        long status = 0;
        if (const OGRSpatialReference* reference = source.layer->GetSpatialRef()) {
            // The result is not needed: if the map has just taken this CRS, the next call finds
            // the two the same and returns null.
            adoptCrs(*reference);
            std::string why;
            source.transformation = crs_.transformationFrom(*reference, status, why);
            if (status != 0)
                return fail(status, about(source.path) + ": from " + MapCrs::wktOf(*reference) +
                                        " into the map's " + crs_.name() + ": " + why);
        } else {
            unnamed += (unnamed.empty() ? "" : ", ") + source.path;
        }

        const OGRFeatureDefn* definition = source.layer->GetLayerDefn();
        for (int f = 0; f < definition->GetFieldCount(); ++f) {
            const OGRFieldDefn* field = definition->GetFieldDefn(f);
            const OGRFieldType type = field->GetType();
            // Dates, lists and other types are not numbers here; readFieldValues gives them in
            // GDAL's text form.
            const bool numeric = type == OFTInteger || type == OFTInteger64 || type == OFTReal;
            // A field name already known returns its index, so the type and width of the first
            // file that has it stay. The flag pushed below is this file's own, and decides how its
            // values are read.
            source.schemaOf.push_back(schema.addField(field->GetNameRef(),
                                                      OGRFieldDefn::GetFieldTypeName(type),
                                                      field->GetWidth(), numeric));
            source.numeric.push_back(numeric);
        }
        return 0;
    }

    // A record over a PostGIS table, view or query (PostgisSource.h): one
    // source, which stays in the database unless the record says
    // "load:memory".
    long buildPostgis(const TERVASpatialAgentFileRecord& record, unsigned int index) {
        // Shared, since the layer that stays in its source keeps it beyond this record and beyond
        // the builder.
        std::shared_ptr<PostgisSource> postgis(new PostgisSource);
        long status = postgis->read(record, layerName_);
        if (status != 0) return status;
        // One source, so the numbering of features is made for a single file, number 0.
        std::vector<VectorSource> sources(1);
        VectorSource& source = sources[0];
        source.path = postgis->name();
        source.spec = postgis->spec();
        std::string why;
        source.handle = OpenLayer::open(source.spec, status, why);
        if (!source.handle) return postgis->failure(status, prefix(), why);
        source.layer = &source.handle->layer();
        FieldSchema schema;
        std::string unnamed;
        status = describeSource(source, schema, unnamed);
        if (status != 0) return status;
        if (!unnamed.empty()) warnNoCrs(unnamed);
        // Set just before buildVectorLayer, where chooseLoad takes it as the sign of a PostGIS
        // record and buildSourceLayer passes it on to the layer.
        postgis_ = std::move(postgis);
        return buildVectorLayer(record, index, std::move(sources), std::move(schema));
    }

    // The layer's attribute descriptions: from the database when the record
    // names one, else the OGR fields.
    long describeAttributes(const TERVASpatialAgentFileRecord& record, const FieldSchema& schema,
                            TERVAType<TERVADBAttributes>& attributes) {
        const char* database = record.getTag("database");
        const char* table = record.getTag("table");
        // Three cases: neither tag gives the OGR fields, both give the table's columns, and one
        // alone is an error.
        if (database == nullptr && table == nullptr) {
            TERVAType<TERVAFixedDBAttributes> fields(new TERVAFixedDBAttributes);
            for (unsigned int i = 0; i < schema.getCount(); ++i)
                fields->add(TERVAMetaAttribute(TERVAUString(schema.getName(i).c_str()),
                                               TERVAUString(schema.getTypeName(i).c_str()),
                                               static_cast<unsigned int>(schema.getWidth(i))));
            attributes.reset(fields.release());
            return 0;
        }
        if (database == nullptr || table == nullptr)
            return fail(
                Status::INCOMPLETE_DATABASE_TAGS,
                layerNamed() + " names a " +
                    (database == nullptr ? "table but no database" : "database but no table"));

        // A relative database file lies in the layer's directory.
        const bool postgres = isPostgresConnection(database);
        const char* callbacks = postgres ? kPostgresCallbacks : kSqliteCallbacks;
        // A PostgreSQL connection text is not a path and goes through unchanged.
        const std::string path =
            postgres ? std::string(database) : joinPath(directory_, platformPath(database).c_str());
        long status = 0;
        TERVAType<TERVADBConnection> connection =
            agentFile_.getConnection(callbacks, path.c_str(), nullptr, nullptr, status);
        // A null connection that came with status 0 is made a failure here, because it is
        // dereferenced for getdbAttribute below.
        if (status == 0 && connection == nullptr) status = Status::CANNOT_OPEN_DATABASE;
        if (status != 0) return noteDatabase(status, path);
        attributes = TERVASpatialAgentFileInterface::getdbAttribute(
            callbacks, table, nullptr, nullptr, nullptr, *connection, status);
        // The same for the table: afterwards, status 0 means that there are attributes.
        if (status == 0 && attributes == nullptr) status = Status::NO_SUCH_TABLE;
        if (status != 0) return noteDatabase(status, path);
        return 0;
    }

    long noteDatabase(long status, const std::string& path) {
        // The text is copied into the new message before fail() replaces it. When the library gave
        // no detail, the path or connection text is named instead.
        const char* known = detail();
        return fail(status, prefix() + (known != nullptr ? std::string(known) : path));
    }

    long buildVector(const TERVASpatialAgentFileRecord& record, unsigned int index,
                     GDALDatasetUniquePtr first) {
        std::vector<VectorSource> sources;
        FieldSchema schema;
        const long status = openSources(record, std::move(first), sources, schema);
        if (status != 0) return status;
        // An earlier PostGIS record may have left its source here; chooseLoad would then keep
        // these files in their source whatever their size.
        postgis_.reset();
        return buildVectorLayer(record, index, std::move(sources), std::move(schema));
    }

    // The layer of a vector record whose sources are open.
    long buildVectorLayer(const TERVASpatialAgentFileRecord& record, unsigned int index,
                          std::vector<VectorSource> sources, FieldSchema schema) {
        // Steps that check the record, its tags and the range of its ids come before the layer is
        // built. The extent and look follow afterwards, since the extent needs the finished
        // layer's cover.
        TERVAType<TERVADBAttributes> described;
        long status = describeAttributes(record, schema, described);
        if (status != 0) return status;

        // Without the tag the layer is shown at all scales, as the range spans every unsigned
        // value.
        unsigned int minScale = 0, maxScale = UINT_MAX;
        if (const char* scales = record.getTag("display scale")) {
            status = TERVASpatialAgentFileRecord::parseMinMaxToken(scales, minScale, maxScale);
            if (status != 0) return fail(status, prefix() + "display scale \"" + scales + "\"");
        }

        bool inSource = false;
        status = chooseLoad(record, sources, inSource);
        if (status != 0) return status;
        // Taken from the record's position, not from the layers built so far: if record 2 is left
        // out, record 3 still becomes layer 3. The attributes below take the index from 0 instead.
        const unsigned int number = index + 1;
        if (number > ids::kMaxLayer)
            return fail(Status::ID_OUT_OF_RANGE,
                        prefix() + "the plug-in's ids hold " + std::to_string(ids::kMaxLayer) +
                            " records, this is record " + std::to_string(number));
        // Made from the number of files because features of several files share one layer's ids,
        // and an OGR feature id may occur in more than one file.
        const FeatureNumbering numbering(sources.size());
        if (!numbering.usable())
            return fail(Status::ID_OUT_OF_RANGE, prefix() + "too many files for the plug-in's ids");

        TERVATextualAttributes attributes(layerName_.c_str(), nullptr, nullptr, index);
        attributes.setDBAttributes(std::move(described));
        TERVASpoType layer;
        // A layer in its source takes over the sources with their open handles. A memory layer has
        // read all it needs when the call returns, so its files close at the end of this function.
        if (inSource)
            status = buildSourceLayer(attributes, number, std::move(sources), std::move(schema),
                                      minScale, maxScale, layer);
        else
            status = buildMemoryLayer(attributes, number, numbering, sources, std::move(schema),
                                      minScale, maxScale, layer);
        if (status != 0) return status;

        // An extent with a single entry, the layer's own id and cover. It bears the layer's name,
        // which is why checkLayerNames refuses duplicates.
        TERVAMemRTreeExtent extent("TERVALayer", layerName_.c_str(), 0);
        if (extent.getStatus() != 0) return extent.getStatus();
        status = extent.insert(layer->getId(), *layer->getCover());
        if (status == 0) status = map_->addExtent(&extent, false);
        if (status != 0) return status;
        TERVAVectorDisplayAttributes look;
        status = readVectorStyle(record, look);
        if (status != 0) return fail(status, prefix() + detail());
        status = map_->getDispAttLookUpTable().add(layerName_.c_str(), look, minScale, maxScale);
        if (status != 0) return status;
        // Last of all, so the list holds layers whose extent and look are in the map too.
        topLevel_.push_back(layer);
        return 0;
    }

    // The record's "load" tag, else the default by size and driver (see
    // kSourceLoadBytes; a PostGIS source stays in the database). Returns 0
    // or Status::BAD_LOAD_TAG.
    long chooseLoad(const TERVASpatialAgentFileRecord& record,
                    const std::vector<VectorSource>& sources, bool& inSource) const {
        // The tag is asked first, so it overrides both the PostGIS default and the size rule.
        if (const char* load = record.getTag("load")) {
            if (std::strcmp(load, "source") == 0 || std::strcmp(load, "memory") == 0) {
                inSource = std::strcmp(load, "source") == 0;
                return 0;
            }
            return fail(Status::BAD_LOAD_TAG,
                        prefix() + "load \"" + load + "\": expected \"source\" or \"memory\"");
        }
        if (postgis_) {
            inSource = true;
            return 0;
        }
        // The named files alone count: the .dbf beside a .shp adds nothing, and a path that cannot
        // be examined counts as 0. Two files of 40 MiB make 80 MiB and reach the 64 MiB limit; one
        // of them does not.
        unsigned long long bytes = 0;
        for (const VectorSource& source : sources) {
            VSIStatBufL stat;
            if (VSIStatL(source.path.c_str(), &stat) == 0)
                bytes += static_cast<unsigned long long>(stat.st_size);
        }
        // Both conditions are needed, and the first file's driver answers for the whole record.
        inSource = bytes >= kSourceLoadBytes &&
                   sources[0].layer->TestCapability(OLCFastSpatialFilter) != 0;
        return 0;
    }

    long buildMemoryLayer(const TERVATextualAttributes& attributes, unsigned int number,
                          const FeatureNumbering& numbering, std::vector<VectorSource>& sources,
                          FieldSchema schema, unsigned int minScale, unsigned int maxScale,
                          TERVASpoType& built) {
        TERVASpoTType<TERVAMemoryLayer> layer(
            new TERVAMemoryLayer(*map_, attributes, TERVAObjectId(ids::layer(number)),
                                 sources[0].path.c_str(), layerName_.c_str()));
        if (layer->getStatus() != 0) return layer->getStatus();
        for (unsigned int f = 0; f < schema.getCount(); ++f)
            layer->addField(schema.getName(f), schema.getTypeName(f).c_str(),
                            static_cast<unsigned int>(schema.getWidth(f)), schema.isNumeric(f));
        // The layer enters the map before readFeatures hands its members to addMember, and its
        // fields are declared before any row is added.
        long status = map_->add(*layer);
        if (status != 0) return status;
        // The members take these from the layer (TERVAMemoryMap::addMember).
        layer->setMinDataScale(minScale);
        layer->setMaxDataScale(maxScale);

        // Counted per record, because warnInvalid names one layer; counts left from an earlier
        // record would be added to this one's.
        repaired_ = InvalidGeometries();
        leftOut_ = InvalidGeometries();
        for (std::size_t s = 0; s < sources.size(); ++s) {
            status = readFeatures(sources[s], s, number, numbering, layer);
            if (status != 0) return status;
        }
        warnInvalid();
        // Reached for empty files and also when all geometries were missing, empty or left out.
        // The status ends the build; it is not one that leaves the layer out.
        if (layer->getMemberCount() == 0)
            return fail(Status::NO_FEATURES, layerNamed() + " has no feature with a geometry");
        built = TERVASpoType(layer);
        return 0;
    }

    long buildSourceLayer(const TERVATextualAttributes& attributes, unsigned int number,
                          std::vector<VectorSource> sources, FieldSchema schema,
                          unsigned int minScale, unsigned int maxScale, TERVASpoType& built) {
        // Filled together with `handles`, so that entry i of both belongs to the same source.
        std::vector<std::unique_ptr<GdalSourceLayer::Source>> layerSources;
        std::vector<std::unique_ptr<OpenLayer>> handles;
        for (VectorSource& source : sources) {
            std::unique_ptr<GdalSourceLayer::Source> own(new GdalSourceLayer::Source);
            own->spec = source.spec;
            own->postgis = postgis_;
            own->schemaOf = source.schemaOf;
            own->numeric = source.numeric;
            if (source.transformation != nullptr) {
                // Copies, because source.transformation belongs to the builder's MapCrs, which is
                // gone once createGdalMap returns while the layer lives on in the map.
                // GetInverse() makes a new object that the source owns as well. Both stay null
                // when no transformation is needed.
                own->toMap.reset(source.transformation->Clone());
                own->fromMap.reset(source.transformation->GetInverse());
                if (!own->toMap || !own->fromMap)
                    return fail(Status::CANNOT_TRANSFORM,
                                about(source.path) + ": no transformation between its CRS and " +
                                    crs_.name() + " in both directions");
            }
            layerSources.push_back(std::move(own));
            handles.push_back(std::move(source.handle));
        }
        TERVASpoTType<GdalSourceLayer> layer(
            new GdalSourceLayer(*map_, attributes, number, sources[0].path.c_str(),
                                layerName_.c_str(), std::move(schema), std::move(layerSources)));
        if (layer->getStatus() != 0) return layer->getStatus();
        // Not add(): GdalMap must also note the layer by its number, so that getObject can ask it
        // for members that are not in the dictionary.
        long status = map_->addSourceLayer(*layer);
        if (status != 0) return status;
        layer->setMinDataScale(minScale);
        layer->setMaxDataScale(maxScale);
        // Hands over the handles that are already open, in the order of the layer's sources.
        status = layer->describe(std::move(handles));
        if (status != 0) return status;
        built = TERVASpoType(layer);
        return 0;
    }

    long readFeatures(VectorSource& source, std::size_t file, unsigned int number,
                      const FeatureNumbering& numbering,
                      const TERVASpoTType<TERVAMemoryLayer>& layer) {
        OGRLayer& ogr = *source.layer;
        // Starts from the first feature, wherever an earlier use of the layer has left its cursor.
        ogr.ResetReading();
        // GetNextFeature returns null both at the end and on an error. With the error state
        // cleared here, the test after the loop can tell the two apart.
        CPLErrorReset();
        // Declared outside the loop so that their memory is used again from feature to feature.
        std::vector<TERVAType<TERVAGeometry>> parts;
        std::vector<FieldValue> values;  // one feature's, before they go into its row
        std::string why;
        for (;;) {
            // The feature owns the geometry used below and is destroyed at the end of each turn.
            const OGRFeatureUniquePtr feature(ogr.GetNextFeature());
            if (!feature) break;
            OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr) continue;  // no place on the map
            // The coordinates are changed in place, in this feature's own copy. Empty geometries
            // are passed over here and drop out below, where they have no parts.
            if (source.transformation != nullptr && !geometry->IsEmpty() &&
                geometry->transform(source.transformation) != OGRERR_NONE)
                return fail(Status::TRANSFORM_FAILED,
                            about(source.path) + ": feature " + std::to_string(feature->GetFID()) +
                                ": its coordinates cannot be transformed into " + crs_.name());
            // featureParts must start `parts` afresh, as the vector still holds the emptied
            // handles that the previous feature's members were made from.
            const PartsOutcome outcome = featureParts(converter_, *geometry, parts, why);
            // A repaired geometry is counted and still becomes members; one left out is counted
            // and has no parts to go on with.
            if (outcome != PartsOutcome::CONVERTED)
                noteInvalid(outcome == PartsOutcome::REPAIRED ? repaired_ : leftOut_, source.path,
                            feature->GetFID(), why);
            if (parts.empty()) continue;  // an empty geometry, or left out
            unsigned long long featureNumber = 0;
            // Parts are numbered from 0, so the highest number is size() - 1, and kMaxPart + 1
            // parts still fit. The subtraction cannot wrap, as an empty list has been passed over
            // above.
            if (!numbering.number(file, feature->GetFID(), featureNumber) ||
                parts.size() - 1 > ids::kMaxPart)
                return fail(Status::ID_OUT_OF_RANGE,
                            about(source.path) + ": feature " + std::to_string(feature->GetFID()) +
                                " with " + std::to_string(parts.size()) +
                                " parts does not fit the plug-in's ids (FIDs 0 to " +
                                std::to_string(numbering.maxFid()) + ", " +
                                std::to_string(ids::kMaxPart + 1) + " parts)");

            // One row per feature, shared by its parts: a feature of three parts becomes three
            // members with the same row and FID. Added after the id check, so a refused feature
            // leaves no row behind.
            const unsigned int row = layer->addRow();
            if (!source.schemaOf.empty()) {
                // Reset to nulls at the layer's full width, so that a field this file lacks does
                // not keep the previous feature's value. With fields NAME, POP, AREA and a file
                // that has just POP and AREA, values[0] stays null and nothing is set for NAME.
                values.assign(layer->getFieldCount(), FieldValue());
                readFieldValues(*feature, source.schemaOf, source.numeric, values.data());
                for (unsigned int f = 0; f < values.size(); ++f) {
                    if (values[f].kind == FieldValue::NUMBER)
                        layer->setNumber(row, f, values[f].number);
                    else if (values[f].kind == FieldValue::TEXT)
                        layer->setText(row, f, std::move(values[f].text));
                }
            }
            for (std::size_t p = 0; p < parts.size(); ++p) {
                // The part's index is the last piece of the id, which keeps the members of one
                // feature apart. The geometry moves into the member.
                TERVASpoTType<GdalFeature> member(
                    new GdalFeature(*map_, TERVAObjectId(ids::member(number, featureNumber, p)),
                                    layer, std::move(parts[p]), row, feature->GetFID()));
                const long status = map_->addMember(*layer, *member);
                if (status != 0) return status;
            }
        }
        // A driver that broke off halfway also ends the loop, so without this test a partly read
        // file would pass for a complete one. Warnings do not count.
        if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
            return failWithGdal(Status::READ_FAILURE, prefix(), source.path);
        return 0;
    }

    // The geometries of one kind (repaired, or left out) of the record
    // being built, with the first of them for the warning.
    struct InvalidGeometries {
        // noteInvalid raises the count and fills `first` once, so the text does not grow with the
        // number of bad geometries.
        unsigned long count = 0;
        std::string first;
    };

    void noteInvalid(InvalidGeometries& invalid, const std::string& path, long long fid,
                     const std::string& why) {
        // The count is tested before it goes up: the first call sees 0 and writes the text, later
        // ones just count.
        if (invalid.count++ == 0)
            invalid.first = path + ": feature " + std::to_string(fid) + ": " + why;
    }

    // The map's warnings about the geometries of the record just read.
    void warnInvalid() {
        // Holds references to the two members, so the loop reads the counts of the record just
        // finished. Each kind gets a warning and a code of its own, and a kind with count 0 gets
        // none.
        const struct {
            const InvalidGeometries& invalid;
            long code;
            const char* what;
        } kinds[] = {
            {repaired_, Status::INVALID_GEOMETRIES_REPAIRED,
             " not valid, kept as GEOS repairs them (MakeValid)"},
            {leftOut_, Status::INVALID_GEOMETRIES_LEFT_OUT,
             " not valid and cannot be repaired; their features are left out"},
        };
        for (const auto& kind : kinds) {
            if (kind.invalid.count == 0) continue;
            // Three repaired geometries read "3 geometries are not valid, kept as GEOS repairs
            // them (MakeValid) (first: a.shp: feature 17: ...)"; one reads "1 geometry is not
            // valid, ...".
            const std::string text =
                std::to_string(kind.invalid.count) +
                (kind.invalid.count == 1 ? " geometry is" : " geometries are") + kind.what +
                " (first: " + kind.invalid.first + ")";
            map_->getWarnings().add(layerName_.c_str(), TERVAMapWarnings::INVALID_GEOMETRY,
                                    kind.code, text.c_str(), kind.invalid.count);
        }
    }

    const TERVASpatialAgentFileInterface& agentFile_;
    TERVASpoTType<GdalMap> map_;
    std::vector<TERVASpoType> topLevel_;
    // Owns the transformations that the sources point to, so it must last as long as any record is
    // being read.
    MapCrs crs_;
    GeometryConverter converter_;
    // The record being built.
    std::string layerName_;
    std::string directory_;  // "" for "N/A"
    // Filled for file records; a PostGIS record returns before this is set and does not use it.
    std::vector<std::string> paths_;
    InvalidGeometries repaired_, leftOut_;
    // Null for a record of files, as buildVector resets it.
    std::shared_ptr<const PostgisSource> postgis_;  // when the record names PostGIS
};

}  // namespace

// On failure returns an empty handle with a status other than 0. `objects` is not touched until
// the build has succeeded.
TERVASpoTType<TERVAMap> createGdalMap(const TERVASession& session, TERVASpOCol& objects,
                                      const TERVASpatialAgentFileInterface& agentFile,
                                      long& status) {
    // A text left by an earlier call would otherwise be taken for this one's.
    clearDetail();
    status = 0;
    try {
        ensureGdal();
        // Declared, like the settings, before the builder and so destroyed after it: both are
        // still in force while the builder's members are torn down.
        QuietGdalErrors quiet;
        BuildSettings settings;
        MapBuilder builder(session, agentFile);
        status = builder.build();
        if (status != 0) return TERVASpoTType<TERVAMap>();
        // The handles are copied, so the objects and the map outlast the builder, which is
        // destroyed on return.
        for (const TERVASpoType& object : builder.topLevel()) objects.append(object);
        return TERVASpoTType<TERVAMap>(builder.map());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come first to give its
        // own status.
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        status = fail(Status::INTERNAL_FAILURE, e.what());
    }
    // Reached from the two handlers alone, with the status they have set.
    return TERVASpoTType<TERVAMap>();
}

}  // namespace terva_gdal
