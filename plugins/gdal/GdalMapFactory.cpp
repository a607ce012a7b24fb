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

#include "GdalMap.h"
#include "GdalSupport.h"
#include "TERVAHostStatus.h"
#include "TERVAImage.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

namespace {

constexpr const char* kFormat = "gdal";
constexpr const char* kDatabaseCallbacks = "sqlite";

// "AUTHORITY:CODE" of a spatial reference, else its name; "" without one.
std::string referenceName(const OGRSpatialReference* reference) {
    if (reference == nullptr) return std::string();
    const char* authority = reference->GetAuthorityName(nullptr);
    const char* code = reference->GetAuthorityCode(nullptr);
    if (authority != nullptr && code != nullptr) return std::string(authority) + ":" + code;
    const char* name = reference->GetName();
    return name != nullptr ? name : "";
}

// ---- Geometries -------------------------------------------------------------------

// Turns OGR geometries into host geometries, one per part. Keeps its
// coordinate buffer between calls.
class GeometryConverter {
public:
    // Appends the parts of `geometry` to `parts` (nothing for an empty
    // geometry). Returns 0, or Status::BAD_GEOMETRY with `why` set.
    long convert(const OGRGeometry& geometry, std::vector<TERVAType<TERVAGeometry>>& parts,
                 std::string& why) {
        if (geometry.IsEmpty()) return 0;
        if (geometry.hasCurveGeometry()) {
            // Arcs become the line strings and polygons GDAL approximates
            // them with.
            const std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
            if (!linear) {
                why = "its curves cannot be approximated by lines";
                return Status::BAD_GEOMETRY;
            }
            return convert(*linear, parts, why);
        }
        switch (wkbFlatten(geometry.getGeometryType())) {
            case wkbPoint: {
                const OGRPoint& point = *geometry.toPoint();
                return keep(
                    TERVAType<TERVAGeometry>(new TERVAPointGeometry(point.getX(), point.getY())),
                    parts, why);
            }
            case wkbLineString:
            case wkbLinearRing: {
                const OGRSimpleCurve& line = *geometry.toSimpleCurve();
                fill(line);
                return keep(
                    TERVAType<TERVAGeometry>(new TERVALineStringGeometry(xy_.data(), count_)),
                    parts, why);
            }
            case wkbPolygon:
            case wkbTriangle:
                return convertPolygon(*geometry.toPolygon(), parts, why);
            case wkbMultiPoint:
            case wkbMultiLineString:
            case wkbMultiPolygon:
            case wkbGeometryCollection: {
                const OGRGeometryCollection& collection = *geometry.toGeometryCollection();
                for (int i = 0; i < collection.getNumGeometries(); ++i) {
                    const long status = convert(*collection.getGeometryRef(i), parts, why);
                    if (status != 0) return status;
                }
                return 0;
            }
            case wkbPolyhedralSurface:
            case wkbTIN: {
                const OGRPolyhedralSurface& surface = *geometry.toPolyhedralSurface();
                for (int i = 0; i < surface.getNumGeometries(); ++i) {
                    const long status = convert(*surface.getGeometryRef(i), parts, why);
                    if (status != 0) return status;
                }
                return 0;
            }
            default:
                why = std::string("a ") + geometry.getGeometryName() + " has no planar form";
                return Status::BAD_GEOMETRY;
        }
    }

private:
    void fill(const OGRSimpleCurve& line) {
        const int points = line.getNumPoints();
        xy_.resize(static_cast<std::size_t>(points) * 2);
        for (int i = 0; i < points; ++i) {
            xy_[2 * static_cast<std::size_t>(i)] = line.getX(i);
            xy_[2 * static_cast<std::size_t>(i) + 1] = line.getY(i);
        }
        count_ = static_cast<unsigned int>(points);
    }

    long convertPolygon(const OGRPolygon& polygon, std::vector<TERVAType<TERVAGeometry>>& parts,
                        std::string& why) {
        const OGRLinearRing* exterior = polygon.getExteriorRing();
        if (exterior == nullptr || exterior->IsEmpty()) return 0;
        fill(*exterior);
        std::unique_ptr<TERVAPolygonGeometry> shape(new TERVAPolygonGeometry(xy_.data(), count_));
        if (shape->getStatus() != 0) {
            why = "its outer ring is not a simple ring around an area";
            return Status::BAD_GEOMETRY;
        }
        for (int i = 0; i < polygon.getNumInteriorRings(); ++i) {
            fill(*polygon.getInteriorRing(i));
            if (shape->addHole(xy_.data(), count_) != 0) {
                why = "hole " + std::to_string(i + 1) +
                      " is not a simple ring inside the outer ring and apart from the others";
                return Status::BAD_GEOMETRY;
            }
        }
        parts.emplace_back(shape.release());
        return 0;
    }

    static long keep(TERVAType<TERVAGeometry> shape, std::vector<TERVAType<TERVAGeometry>>& parts,
                     std::string& why) {
        if (shape->getStatus() != 0) {
            why =
                "it is not valid (too few points, a line of zero length or a coordinate that "
                "is not finite)";
            return Status::BAD_GEOMETRY;
        }
        parts.push_back(std::move(shape));
        return 0;
    }

    std::vector<double> xy_;
    unsigned int count_ = 0;
};

// ---- One OGR layer of one data file ----------------------------------------------

struct VectorSource {
    std::string path;
    GDALDatasetUniquePtr dataset;
    OGRLayer* layer = nullptr;           // owned by the dataset
    std::vector<unsigned int> schemaOf;  // field of the file -> field of the layer
    std::vector<bool> numeric;           // field of the file is a number
};

// ---- The builder ------------------------------------------------------------------

class MapBuilder {
public:
    MapBuilder(const TERVASession& session, const TERVASpatialAgentFileInterface& agentFile)
        : agentFile_(agentFile) {
        const char* title = agentFile.getHeader().getTag("title");
        map_ = TERVASpoTType<GdalMap>(new GdalMap(session, title != nullptr ? title : kFormat));
    }

    long build() {
        if (map_->getStatus() != 0) return map_->getStatus();
        long status = checkLayerNames();
        if (status != 0) return status;
        for (unsigned int i = 0; i < agentFile_.getNumRecords(); ++i) {
            status = buildRecord(*agentFile_.getRecord(i), i);
            if (status != 0) return status;
        }
        return map_->computeCover();
    }

    const TERVASpoTType<GdalMap>& map() const { return map_; }
    const std::vector<TERVASpoType>& topLevel() const { return topLevel_; }

private:
    // Two records of one layer name would need two extents of one name.
    long checkLayerNames() const {
        std::unordered_set<std::string> seen;
        for (unsigned int i = 0; i < agentFile_.getNumRecords(); ++i) {
            const char* name = agentFile_.getRecord(i)->getTag("layername");
            if (name != nullptr && !seen.insert(name).second)
                return fail(Status::DUPLICATE_LAYER,
                            std::string("two layers are named \"") + name + "\"");
        }
        return 0;
    }

    void takeCoordSystem(const OGRSpatialReference* reference) {
        if (coordSystemTaken_ || reference == nullptr) return;
        coordSystemTaken_ = true;
        map_->nameCoordSystem(referenceName(reference).c_str());
    }

    long buildRecord(const TERVASpatialAgentFileRecord& record, unsigned int index) {
        const char* name = record.getTag("layername");
        const char* directory = record.getTag("directory");
        if (name == nullptr || directory == nullptr)
            return fail(Status::INCOMPLETE_RECORD,
                        std::string("record ") + std::to_string(index + 1) + " has no " +
                            (name == nullptr ? "layer name" : "directory"));
        layerName_ = name;
        directory_ = std::strcmp(directory, "N/A") == 0 ? std::string() : platformPath(directory);

        long status = 0;
        const TERVAArray<char*>& files = record.getFileList(status);
        if (files.getCount() == 0)
            return fail(Status::NO_FEATURES, "layer \"" + layerName_ + "\" has no files");

        // The first file decides: vector layers, or raster bands only.
        const std::string first = joinPath(directory_, files[0]);
        GDALDatasetUniquePtr dataset(GDALDataset::Open(
            first.c_str(),
            GDAL_OF_VECTOR | GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
        if (!dataset) return failWithGdal(Status::CANNOT_OPEN, prefix(), first);
        if (dataset->GetLayerCount() > 0) return buildVector(record, index, std::move(dataset));
        if (dataset->GetRasterCount() > 0) {
            takeCoordSystem(dataset->GetSpatialRef());
            dataset.reset();
            return buildImages(record);
        }
        return fail(Status::CANNOT_OPEN, about(first) + ": neither vector layers nor raster bands");
    }

    std::string prefix() const { return "layer \"" + layerName_ + "\": "; }
    std::string about(const std::string& path) const { return prefix() + path; }

    // ---- Image records ----

    long buildImages(const TERVASpatialAgentFileRecord& record) {
        TERVASpOCol images;
        const long status =
            TERVASpatialAgentFileInterface::createImages(kFormat, *map_, record, 0, images);
        if (status != 0) {
            // The opener tells which file; otherwise name the layer.
            if (detail() == nullptr) fail(status, "layer \"" + layerName_ + "\"");
            return status;
        }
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
        long status = 0;
        const TERVAArray<char*>& files = record.getFileList(status);
        const char* wanted = record.getTag("ogr layer");
        sources.resize(files.getCount());
        for (unsigned int i = 0; i < files.getCount(); ++i) {
            VectorSource& source = sources[i];
            source.path = joinPath(directory_, files[i]);
            if (i == 0) {
                source.dataset = std::move(first);
            } else {
                CPLErrorReset();
                source.dataset.reset(
                    GDALDataset::Open(source.path.c_str(),
                                      GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
                if (!source.dataset)
                    return failWithGdal(
                        Status::CANNOT_OPEN,
                        prefix() + "as vector data, like the first file: ", source.path);
            }
            source.layer = wanted != nullptr ? source.dataset->GetLayerByName(wanted)
                                             : source.dataset->GetLayer(0);
            if (source.layer == nullptr)
                return fail(wanted != nullptr ? Status::NO_SUCH_OGR_LAYER : Status::CANNOT_OPEN,
                            about(source.path) + (wanted != nullptr ? ": no OGR layer \"" +
                                                                          std::string(wanted) + "\""
                                                                    : ": no vector layer"));
            takeCoordSystem(source.layer->GetSpatialRef());

            const OGRFeatureDefn* definition = source.layer->GetLayerDefn();
            for (int f = 0; f < definition->GetFieldCount(); ++f) {
                const OGRFieldDefn* field = definition->GetFieldDefn(f);
                const OGRFieldType type = field->GetType();
                const bool numeric = type == OFTInteger || type == OFTInteger64 || type == OFTReal;
                source.schemaOf.push_back(schema.addField(field->GetNameRef(),
                                                          OGRFieldDefn::GetFieldTypeName(type),
                                                          field->GetWidth(), numeric));
                source.numeric.push_back(numeric);
            }
        }
        return 0;
    }

    // The layer's attribute descriptions: from the database when the record
    // names one, else the OGR fields.
    long describeAttributes(const TERVASpatialAgentFileRecord& record, const FieldSchema& schema,
                            TERVAType<TERVADBAttributes>& attributes) {
        const char* database = record.getTag("database");
        const char* table = record.getTag("table");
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
                "layer \"" + layerName_ + "\" names a " +
                    (database == nullptr ? "table but no database" : "database but no table"));

        // A relative database file lies in the layer's directory.
        const std::string path = joinPath(directory_, platformPath(database).c_str());
        long status = 0;
        TERVAType<TERVADBConnection> connection =
            agentFile_.getConnection(kDatabaseCallbacks, path.c_str(), nullptr, nullptr, status);
        if (status == 0 && connection == nullptr) status = Status::CANNOT_OPEN_DATABASE;
        if (status != 0) return noteDatabase(status, path);
        attributes = TERVASpatialAgentFileInterface::getdbAttribute(
            kDatabaseCallbacks, table, nullptr, nullptr, nullptr, *connection, status);
        if (status == 0 && attributes == nullptr) status = Status::NO_SUCH_TABLE;
        if (status != 0) return noteDatabase(status, path);
        return 0;
    }

    long noteDatabase(long status, const std::string& path) {
        const char* known = detail();
        return fail(status, "layer \"" + layerName_ +
                                "\": " + (known != nullptr ? std::string(known) : path));
    }

    long buildVector(const TERVASpatialAgentFileRecord& record, unsigned int index,
                     GDALDatasetUniquePtr first) {
        std::vector<VectorSource> sources;
        FieldSchema schema;
        long status = openSources(record, std::move(first), sources, schema);
        if (status != 0) return status;

        TERVAType<TERVADBAttributes> described;
        status = describeAttributes(record, schema, described);
        if (status != 0) return status;

        unsigned int minScale = 0, maxScale = UINT_MAX;
        if (const char* scales = record.getTag("display scale")) {
            status = TERVASpatialAgentFileRecord::parseMinMaxToken(scales, minScale, maxScale);
            if (status != 0)
                return fail(status,
                            "layer \"" + layerName_ + "\": display scale \"" + scales + "\"");
        }

        TERVATextualAttributes attributes(layerName_.c_str(), nullptr, nullptr, index);
        attributes.setDBAttributes(std::move(described));
        TERVASpoTType<GdalLayer> layer(new GdalLayer(*map_, attributes, map_->nextId(),
                                                     sources[0].path.c_str(), layerName_.c_str(),
                                                     std::move(schema)));
        if (layer->getStatus() != 0) return layer->getStatus();
        status = map_->add(*layer);
        if (status != 0) return status;
        layer->setMinDataScale(minScale);
        layer->setMaxDataScale(maxScale);

        for (VectorSource& source : sources) {
            status = readFeatures(source, layer, minScale, maxScale);
            if (status != 0) return status;
        }
        if (layer->getMemberCount() == 0)
            return fail(Status::NO_FEATURES,
                        "layer \"" + layerName_ + "\" has no feature with a geometry");

        TERVAMemRTreeExtent extent("TERVALayer", layerName_.c_str(), 0);
        if (extent.getStatus() != 0) return extent.getStatus();
        status = extent.insert(layer->getId(), *layer->getCover());
        if (status == 0) status = map_->addExtent(&extent, false);
        if (status == 0)
            status =
                map_->getDispAttLookUpTable().setScales(layerName_.c_str(), minScale, maxScale);
        if (status != 0) return status;
        topLevel_.push_back(TERVASpoType(layer));
        return 0;
    }

    long readFeatures(VectorSource& source, const TERVASpoTType<GdalLayer>& layer,
                      unsigned int minScale, unsigned int maxScale) {
        OGRLayer& ogr = *source.layer;
        ogr.ResetReading();
        CPLErrorReset();
        std::vector<TERVAType<TERVAGeometry>> parts;
        std::string why;
        for (;;) {
            const OGRFeatureUniquePtr feature(ogr.GetNextFeature());
            if (!feature) break;
            parts.clear();
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr) continue;  // no place on the map
            const long converted = converter_.convert(*geometry, parts, why);
            if (converted != 0)
                return fail(converted, about(source.path) + ": feature " +
                                           std::to_string(feature->GetFID()) + ": " + why);
            if (parts.empty()) continue;  // an empty geometry

            const unsigned int row = layer->addRow();
            for (std::size_t f = 0; f < source.schemaOf.size(); ++f) {
                const int field = static_cast<int>(f);
                if (!feature->IsFieldSetAndNotNull(field)) continue;
                FieldValue& value = layer->value(row, source.schemaOf[f]);
                if (source.numeric[f]) {
                    value.kind = FieldValue::NUMBER;
                    value.number = feature->GetFieldAsDouble(field);
                } else {
                    value.kind = FieldValue::TEXT;
                    value.text = feature->GetFieldAsString(field);
                }
            }
            for (TERVAType<TERVAGeometry>& part : parts) {
                TERVASpoTType<GdalFeature> member(new GdalFeature(
                    *map_, map_->nextId(), layer, std::move(part), row, feature->GetFID()));
                member->setMinDataScale(minScale);
                member->setMaxDataScale(maxScale);
                long status = map_->add(*member);
                if (status == 0) status = layer->addMember(member->getId(), *member->getCover());
                if (status != 0) return status;
            }
        }
        if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
            return failWithGdal(Status::READ_FAILURE, prefix(), source.path);
        return 0;
    }

    const TERVASpatialAgentFileInterface& agentFile_;
    TERVASpoTType<GdalMap> map_;
    std::vector<TERVASpoType> topLevel_;
    bool coordSystemTaken_ = false;
    GeometryConverter converter_;
    // The record being built.
    std::string layerName_;
    std::string directory_;  // "" for "N/A"
};

}  // namespace

TERVASpoTType<TERVAMap> createGdalMap(const TERVASession& session, TERVASpOCol& objects,
                                      const TERVASpatialAgentFileInterface& agentFile,
                                      long& status) {
    clearDetail();
    status = 0;
    try {
        ensureGdal();
        QuietGdalErrors quiet;
        NoDirectoryListing unlisted;
        MapBuilder builder(session, agentFile);
        status = builder.build();
        if (status != 0) return TERVASpoTType<TERVAMap>();
        for (const TERVASpoType& object : builder.topLevel()) objects.append(object);
        return TERVASpoTType<TERVAMap>(builder.map());
    } catch (const std::bad_alloc&) {
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        status = fail(Status::INTERNAL_FAILURE, e.what());
    }
    return TERVASpoTType<TERVAMap>();
}

}  // namespace terva_gdal
