#pragma once

// A vector layer that stays in its source: the GDAL plug-in's layer for
// data too large to read into memory, and for databases whose tables
// change.
//
// Building one reads only what the map needs up front: the field
// definitions, the CRS and the extent of each source (OGRLayer::GetExtent;
// drivers without a fast extent, such as GeoJSON or CSV, read every
// feature once for it, those with one — GeoPackage, shapefile, FlatGeobuf,
// PostgreSQL — do not). Nothing else is kept: a query asks the source.
//
// query(cover) borrows an open handle of each source from the process's
// DatasetPool, sets OGR's spatial filter to the cover transformed into the
// source's CRS (so that the source's own index, a GeoPackage's R-tree or a
// shapefile's .qix, does the work), and keeps the members whose real
// geometry, transformed into the map's CRS and converted as GdalGeometry.h
// says, meets the cover (GEOS, the window prepared once per query). The
// answer is the one a layer built in memory (TERVAMemoryLayer) from the same sources
// gives: the same members with the same ids (GdalIds.h) and attributes.
// addSelInfo works the same way with its geometry. A member is fetched by
// id (fetchMember, which the map's getObject calls) with OGR's GetFeature:
// a new GdalSourceFeature each time, not kept by the map.
//
// Failures during a query never give a partial answer: the query reports
// a status and no ids — Status::SOURCE_REOPEN_FAILED when a source cannot
// be opened again, Status::SOURCE_READ_FAILED when GDAL fails while it
// reads (the detail has GDAL's message), Status::TRANSFORM_FAILED when a
// feature cannot be transformed into the map's CRS, Status::ID_OUT_OF_RANGE
// when a feature does not fit the id scheme. A geometry that GEOS does not
// call valid is repaired or left out as the in-memory layer does (without
// the map's warning, which would need a full read).
//
// Thread-safety: query, addSelInfo and fetchMember may run on several
// threads at once; each borrows handles of its own from the pool, so no OGR
// layer is read by two threads. Everything else as for every layer.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ogr_spatialref.h>

#include "GdalDatasetPool.h"
#include "GdalIds.h"
#include "GdalMap.h"
#include "TERVAAnnotatedLayer.h"
#include "TERVAGeometryFeature.h"
#include "TERVAMemberCount.h"

namespace terva_gdal {

using TERVAPP_3_12_0::TERVAAnnotatedLayer;
using TERVAPP_3_12_0::TERVAGeometryFeature;
using TERVAPP_3_12_0::TERVAMemberCount;

class PostgisSource;

class GdalSourceLayer final : public TERVAAnnotatedLayer, public TERVAMemberCount {
public:
    // One source of the layer: what to open, how its fields map onto the
    // layer's schema, and the transformations between its CRS and the
    // map's (both null when it is in the map's CRS or names none).
    struct Source {
        SourceSpec spec;
        std::vector<unsigned int> schemaOf;  // field of the source -> field of the layer
        std::vector<bool> numeric;           // field of the source is a number
        std::unique_ptr<OGRCoordinateTransformation> toMap;
        std::unique_ptr<OGRCoordinateTransformation> fromMap;
        // A PostGIS source: its failures are told in PostgreSQL's terms
        // (PostgisSource::failure). Null for every other source.
        std::shared_ptr<const PostgisSource> postgis;
    };

    // The layer number `layerNumber` (1 .. ids::kMaxLayer) of `map`, named
    // `name`, with the textual attributes given, the file name to report,
    // the layer's schema and its sources (at least one). No cover until
    // describe().
    GdalSourceLayer(GdalMap& map, const TERVATextualAttributes& attributes,
                    unsigned int layerNumber, const char* fileName, const char* name,
                    FieldSchema schema, std::vector<std::unique_ptr<Source>> sources);

    // Reads the extent of every source from `handles` (open handles of the
    // sources, in their order), sets the layer's cover to their union in
    // the map's CRS and hands the handles to the pool for the first
    // queries. Returns 0, Status::NO_FEATURES when no source has a feature
    // with a geometry, or Status::TRANSFORM_FAILED (detail set).
    long describe(std::vector<std::unique_ptr<OpenLayer>> handles);

    const TERVAUString& getLayerName() const override { return name_; }

    // As the in-memory layer's (TERVAMemoryLayer), from the sources (see above).
    TERVAType<TERVAOIdCol> query(const TERVACover& cover, long& status) const override;
    long addSelInfo(const TERVAGeometry& geometry, TERVADList<TERVASelectionInfo>& selection,
                    TERVADList<double>* distances) const override;

    // The member with `id` (one of this layer's member ids): a new feature
    // read from its source, or an empty handle with status 0 when the
    // source has no such feature or part (any more). Failures as for query.
    TERVASpoType fetchMember(const TERVAObjectId& id, long& status) const;

    // The sum of the sources' feature counts read by describe() (OGR's
    // GetFeatureCount without force): not exact, since a multi-part feature
    // is one member per part and a feature without a geometry none. False
    // when a source cannot count without reading every feature.
    bool knownMemberCount(unsigned long& count, bool& exact) const override;

    unsigned int getLayerNumber() const { return layerNumber_; }
    const FieldSchema& getSchema() const { return schema_; }

    // "GdalSourceLayer".
    const char* getClassName() const override { return "GdalSourceLayer"; }

protected:
    ~GdalSourceLayer() override;

private:
    class Scan;

    TERVAUString name_;
    unsigned int layerNumber_;
    FieldSchema schema_;
    std::vector<std::unique_ptr<Source>> sources_;
    FeatureNumbering numbering_;
    unsigned long featureCount_ = 0;
    bool countKnown_ = false;
    // Guards the prototype transformations while handles clone them.
    mutable std::mutex cloning_;
};

// A member of a GdalSourceLayer: its geometry (one part of its OGR
// feature), its attribute values and its FID, read from the source when it
// was fetched. Attribute sources as GdalFeature's: the fields, then "FID".
class GdalSourceFeature final : public TERVAGeometryFeature {
public:
    GdalSourceFeature(GdalMap& map, const TERVAObjectId& id, TERVASpoTType<GdalSourceLayer> layer,
                      TERVAType<TERVAGeometry> geometry, std::vector<FieldValue> values,
                      long long fid);

    TERVAArray<const TERVAAttributeSource*> getAttributeSources() const override;
    const TERVALayer& getLayer() const override { return *layer_; }
    const char* getClassName() const override { return "GdalSourceFeature"; }

protected:
    ~GdalSourceFeature() override;

private:
    class FieldSource final : public TERVAAttributeSource {
    public:
        explicit FieldSource(const GdalSourceFeature& feature) : feature_(feature) {}
        bool hasAttribute(const TERVAUString& name) const override;
        TERVAType<TERVADataItem> getAttribute(const TERVAUString& name,
                                              long& status) const override;

    private:
        const GdalSourceFeature& feature_;
    };

    TERVASpoTType<GdalSourceLayer> layer_;
    std::vector<FieldValue> values_;
    FieldSource fields_;
    FidSource fid_;
};

}  // namespace terva_gdal
