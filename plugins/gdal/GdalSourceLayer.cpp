/*
 * Answers queries on a map layer by reading its OGR sources anew, without keeping the features in
 * memory. The nested Scan borrows a handle from the dataset pool, filters by envelope, brings
 * features into the map's CRS and hands on their parts under ids packed from layer, feature and
 * part numbers. query() and addSelInfo() put those parts to an exact intersection test;
 * fetchMember() goes the other way and unpacks an id to read one feature again. describe() sets
 * the layer's cover and gives the handles already open to the pool. The pool knows a source by its
 * address, so the destructor must make it forget them.
 */
#include "GdalSourceLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <ogr_feature.h>
#include <ogr_geometry.h>

#include "GdalGeometry.h"
#include "GdalSupport.h"
#include "PostgisSource.h"
#include "TERVAHostStatus.h"
#include "TERVAPreparedGeometry.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

// Edges of a window are densified by this many points when it is
// transformed between CRSs.
constexpr int kDensify = 21;

// Name of a source for messages: a source "roads" with the statement "SELECT 1" reads as "roads
// (SQL: SELECT 1)", one without SQL just as "roads".
std::string nameOf(const SourceSpec& spec) {
    return spec.sql.empty() ? spec.name : spec.name + " (SQL: " + spec.sql + ")";
}

// A failure `status` (detail set) of `source`, in PostgreSQL's terms for a
// PostGIS source.
long inTermsOf(const GdalSourceLayer::Source& source, long status, const std::string& context,
               const std::string& why) {
    // A PostGIS source gets the status together with the message and its answer replaces the
    // status; for other sources the status passes through unchanged.
    return source.postgis ? source.postgis->failure(status, context, why) : status;
}

}  // namespace

// Reads the members of the layer that meet a rectangle, source by source,
// and hands each (id, part geometry, the OGR feature) to a visitor. Each
// source is read through a handle borrowed for the scan alone.
class GdalSourceLayer::Scan {
public:
    // The layer is held by reference, so a Scan must not outlive the call that made it.
    explicit Scan(const GdalSourceLayer& layer) : layer_(layer) {}

    // From now on a feature that is one point is not handed to the
    // visitor: its id goes to `hits` when the point lies in `window`
    // (closed), which is what GEOS answers for a point and a rectangle,
    // without building geometries for it.
    void pointsInto(const TERVACover& window, TERVAOIdCol& hits) {
        // Both are kept as bare pointers and must outlive run(). Setting them also switches on the
        // point shortcut in runSource(); it suits a rectangular window alone, which is why
        // addSelInfo() does without it.
        pointWindow_ = &window;
        pointHits_ = &hits;
    }

    // Calls visit(id, part, feature, source) for every part of every
    // feature whose envelope OGR finds meeting `cover` (the map's CRS);
    // visit returns a status, nonzero ends the scan with it.
    template <typename Visit>
    long run(const TERVACover& cover, Visit&& visit) {
        // Sources are read in their stored order and the first failure stops the scan. What
        // earlier sources delivered has then already reached the visitor, so callers must drop
        // partial results themselves.
        for (std::size_t s = 0; s < layer_.sources_.size(); ++s) {
            const long status = runSource(s, cover, visit);
            if (status != 0) return status;
        }
        return 0;
    }

    // The part `part` of feature `fid` of source `s`, or an empty holder
    // (status 0) when there is none.
    TERVAType<TERVAGeometry> fetch(std::size_t s, long long fid, std::size_t part,
                                   std::vector<FieldValue>& values, long& status) {
        status = 0;
        const Source& source = *layer_.sources_[s];
        DatasetPool::Lease lease = borrow(source, status);
        if (!lease) return TERVAType<TERVAGeometry>();
        QuietGdalErrors quiet;
        const OGRFeatureUniquePtr feature(lease->layer().GetFeature(fid));
        if (!feature) {
            // GetFeature() gives null both for an FID that does not exist and for a failed read.
            // GDAL's last error tells them apart: without one, the member is simply absent and the
            // status stays 0.
            if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
                // A handle whose read failed is not offered to the next borrower.
                lease.discard();
                status = inTermsOf(
                    source, failWithGdal(Status::SOURCE_READ_FAILED, prefix(), nameOf(source.spec)),
                    prefix(), CPLGetLastErrorMsg());
            }
            return TERVAType<TERVAGeometry>();
        }
        // The part index may be past the end, for example when the geometry changed since the id
        // was handed out. That counts as "no such member", not as a failure.
        status = partsOf(*feature, *lease, source);
        if (status != 0 || part >= parts_.size()) return TERVAType<TERVAGeometry>();
        // One slot for each field of the layer's schema, not of the source's, because
        // getAttribute() indexes the values by schema position. A slot that readFieldValues() does
        // not fill keeps its default.
        values.assign(layer_.schema_.getCount(), FieldValue());
        readFieldValues(*feature, source.schemaOf, source.numeric, values.data());
        return std::move(parts_[part]);
    }

private:
    std::string prefix() const { return "layer \"" + std::string(layer_.name_.c_str()) + "\": "; }

    // Borrows a handle and attaches the transformations the scan needs. On failure the returned
    // lease is empty and the pool's own status is replaced by one that names the layer and source.
    DatasetPool::Lease borrow(const Source& source, long& status) {
        QuietGdalErrors quiet;
        std::string why;
        DatasetPool::Lease lease =
            DatasetPool::instance().borrow(&source, source.spec, status, why);
        if (!lease) {
            status =
                inTermsOf(source,
                          fail(Status::SOURCE_REOPEN_FAILED,
                               prefix() + nameOf(source.spec) + " cannot be opened again: " + why),
                          prefix(), why);
            return lease;
        }
        // The source's transformations are shared by concurrent scans, so the handle takes what it
        // needs from them under the layer's mutex. Both results are dropped on purpose: later
        // calls during the scan ask the handle again, without the lock.
        const std::lock_guard<std::mutex> lock(layer_.cloning_);
        lease->toMap(source.toMap.get());
        lease->fromMap(source.fromMap.get());
        return lease;
    }

    // The feature's geometry into parts_ (empty when it has none or is
    // left out). Returns 0 or Status::TRANSFORM_FAILED.
    long partsOf(OGRFeature& feature, OpenLayer& handle, const Source& source) {
        // Cleared first, so that a feature without geometry cannot leave the previous feature's
        // parts behind.
        parts_.clear();
        OGRGeometry* geometry = feature.GetGeometryRef();
        if (geometry == nullptr || geometry->IsEmpty()) return 0;
        // Transforms the feature's own geometry in place, so this must happen once per feature; a
        // second pass would treat map coordinates as source coordinates.
        if (OGRCoordinateTransformation* toMap = handle.toMap(source.toMap.get()))
            if (geometry->transform(toMap) != OGRERR_NONE)
                return fail(Status::TRANSFORM_FAILED,
                            prefix() + nameOf(source.spec) + ": feature " +
                                std::to_string(feature.GetFID()) +
                                ": its coordinates cannot be transformed into the map's CRS");
        std::string why;
        // A geometry that yields no parts leaves parts_ empty and the feature is passed over; the
        // reason in `why` goes no further during a scan.
        featureParts(converter_, *geometry, parts_, why);
        return 0;
    }

    long outOfRange(const Source& source, long long fid, std::size_t parts) const {
        // kMaxPart is the highest part index, counted from 0, hence the + 1: a highest index of 9
        // would mean 10 parts.
        return fail(Status::ID_OUT_OF_RANGE,
                    prefix() + nameOf(source.spec) + ": feature " + std::to_string(fid) + " with " +
                        std::to_string(parts) +
                        " parts does not fit the plug-in's ids (FIDs 0 to " +
                        std::to_string(layer_.numbering_.maxFid()) + ", " +
                        std::to_string(ids::kMaxPart + 1) + " parts)");
    }

    // For a feature that is one point: 1 when it lies in the point window
    // (its id added), 0 when not (or it is left out), -1 when the feature
    // is no point.
    int keepPoint(OGRFeature& feature, OpenLayer& handle, const Source& source, std::size_t s,
                  long& status) {
        OGRGeometry* geometry = feature.GetGeometryRef();
        // wkbFlatten() drops the Z and M variants, so a 3D point takes the shortcut too, whereas a
        // multipoint holding one point does not. The -1 must be returned before the transformation
        // below, because partsOf() then transforms the same geometry itself.
        if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbPoint ||
            geometry->IsEmpty())
            return -1;
        if (OGRCoordinateTransformation* toMap = handle.toMap(source.toMap.get()))
            if (geometry->transform(toMap) != OGRERR_NONE) {
                // The return value 0 looks like "outside the window" here, so the caller has to
                // check the status first.
                status = fail(Status::TRANSFORM_FAILED,
                              prefix() + nameOf(source.spec) + ": feature " +
                                  std::to_string(feature.GetFID()) +
                                  ": its coordinates cannot be transformed into the map's CRS");
                return 0;
            }
        const OGRPoint& point = *geometry->toPoint();
        const double x = point.getX(), y = point.getY();
        // A point that is not finite is left out, as the conversion does.
        if (!std::isfinite(x) || !std::isfinite(y)) return 0;
        unsigned long long number = 0;
        // Checked before the window test: an FID that does not fit ends the scan even if its point
        // lies outside the window.
        if (!layer_.numbering_.number(s, feature.GetFID(), number)) {
            status = outOfRange(source, feature.GetFID(), 1);
            return 0;
        }
        // Strict comparisons keep points on the edge: with a window from 0 to 10, x = 10 is a hit
        // and x = 10.1 is not.
        if (x < pointWindow_->getMinX() || x > pointWindow_->getMaxX() ||
            y < pointWindow_->getMinY() || y > pointWindow_->getMaxY())
            return 0;
        pointHits_->add(TERVAObjectId(ids::member(layer_.layerNumber_, number, 0)), TERVA::TAIL);
        return 1;
    }

    // Reads one source: borrows a handle, sets the spatial filter, then passes the features
    // through the point shortcut or the conversion into parts. The filter compares envelopes, so
    // the visitor still has to test the geometry.
    template <typename Visit>
    long runSource(std::size_t s, const TERVACover& cover, Visit& visit) {
        const Source& source = *layer_.sources_[s];
        long status = 0;
        DatasetPool::Lease lease = borrow(source, status);
        if (!lease) return status;
        OGRLayer& ogr = lease->layer();
        double minX = cover.getMinX(), minY = cover.getMinY();
        double maxX = cover.getMaxX(), maxY = cover.getMaxY();
        bool filtered = true;
        if (OGRCoordinateTransformation* fromMap = lease->fromMap(source.fromMap.get())) {
            // The window's box in the source's CRS, a little wider: the
            // geometry test in the map's CRS decides.
            double box[4];
            // The box may have no image in the source's CRS. The scan then runs unfiltered, which
            // is slower but loses no feature.
            filtered = fromMap->TransformBounds(minX, minY, maxX, maxY, &box[0], &box[1], &box[2],
                                                &box[3], kDensify) != 0;
            // Half a percent on each side, since a transformed edge is sampled at a limited number
            // of points and may bulge between them. A box from 100 to 300 gets a pad of 1 and
            // becomes 99 to 301.
            const double padX = (box[2] - box[0]) * 0.005, padY = (box[3] - box[1]) * 0.005;
            minX = box[0] - padX, minY = box[1] - padY, maxX = box[2] + padX, maxY = box[3] + padY;
        }
        QuietGdalErrors quiet;
        if (filtered)
            ogr.SetSpatialFilterRect(minX, minY, maxX, maxY);
        else
            ogr.SetSpatialFilter(nullptr);  // the whole source; the test decides
        // A pooled handle may have been left in the middle of an earlier scan, so reading has to
        // be set back to the first feature.
        ogr.ResetReading();
        // GetNextFeature() returns null at the end of the data and on a failure alike. Clearing
        // the last error here lets the check after the loop tell the two apart.
        CPLErrorReset();
        for (;;) {
            const OGRFeatureUniquePtr feature(ogr.GetNextFeature());
            if (!feature) break;
            if (pointWindow_ != nullptr) {
                const int kept = keepPoint(*feature, *lease, source, s, status);
                if (status != 0) break;
                // 0 and 1 both mean the point is dealt with; -1 sends the feature on to the
                // general path.
                if (kept >= 0) continue;
            }
            status = partsOf(*feature, *lease, source);
            if (status != 0) break;
            // Also guards the subtraction below: with no parts, the unsigned size() - 1 would wrap
            // to a huge value and be reported as out of range.
            if (parts_.empty()) continue;
            unsigned long long number = 0;
            if (!layer_.numbering_.number(s, feature->GetFID(), number) ||
                parts_.size() - 1 > ids::kMaxPart) {
                status = outOfRange(source, feature->GetFID(), parts_.size());
                break;
            }
            // The visitor gets a reference into parts_, which the next feature overwrites, so it
            // must copy whatever it wants to keep.
            for (std::size_t p = 0; p < parts_.size() && status == 0; ++p)
                status =
                    visit(TERVAObjectId(ids::member(layer_.layerNumber_, number, p)), *parts_[p]);
            if (status != 0) break;
        }
        // Looked at only while the status is 0, so that a failure from the visitor or a
        // transformation is not replaced by a read error.
        if (status == 0 &&
            (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)) {
            status = inTermsOf(
                source, failWithGdal(Status::SOURCE_READ_FAILED, prefix(), nameOf(source.spec)),
                prefix(), CPLGetLastErrorMsg());
            lease.discard();
        }
        ogr.SetSpatialFilter(nullptr);
        return status;
    }

    const GdalSourceLayer& layer_;
    const TERVACover* pointWindow_ = nullptr;
    TERVAOIdCol* pointHits_ = nullptr;
    // The converter and the parts are working storage reused from feature to feature. Each query
    // builds its own Scan, so const queries do not share them.
    GeometryConverter converter_;
    std::vector<TERVAType<TERVAGeometry>> parts_;
};

// ---- GdalSourceLayer ------------------------------------------------------------

GdalSourceLayer::GdalSourceLayer(GdalMap& map, const TERVATextualAttributes& attributes,
                                 unsigned int layerNumber, const char* fileName, const char* name,
                                 FieldSchema schema, std::vector<std::unique_ptr<Source>> sources)
    : TERVAAnnotatedLayer(map, attributes, TERVAObjectId(ids::layer(layerNumber)), fileName),
      name_(name),
      layerNumber_(layerNumber),
      schema_(std::move(schema)),
      sources_(std::move(sources)),
      numbering_(sources_.size()) {}

// Without this the pool would keep handles under the address of a destroyed source, and a later
// Source allocated at that address could be given the wrong data.
GdalSourceLayer::~GdalSourceLayer() {
    for (const std::unique_ptr<Source>& source : sources_)
        DatasetPool::instance().forget(source.get());
}

// Derives the layer's cover and feature count from handles that are already open. handles[s] must
// belong to sources_[s]. After a failed transformation the handles are closed with the vector
// instead of going to the pool.
long GdalSourceLayer::describe(std::vector<std::unique_ptr<OpenLayer>> handles) {
    TERVACover cover;
    featureCount_ = 0;
    countKnown_ = handles.size() == sources_.size();
    for (std::size_t s = 0; s < handles.size() && s < sources_.size(); ++s) {
        OGRLayer& ogr = handles[s]->layer();
        // Without force, only a source that counts without reading answers.
        const GIntBig features = ogr.GetFeatureCount(FALSE);
        // One source that cannot count cheaply makes the total unknown. A partial sum may remain
        // in featureCount_, but knownMemberCount() does not give it out.
        if (features < 0) countKnown_ = false;
        if (countKnown_) featureCount_ += static_cast<unsigned long>(features);
        OGREnvelope extent;
        CPLErrorReset();
        // TRUE lets GDAL read the whole source if it stores no extent. A source without a usable
        // extent adds nothing to the cover and does not fail the layer.
        if (ogr.GetExtent(&extent, TRUE) != OGRERR_NONE || !extent.IsInit()) continue;
        double minX = extent.MinX, minY = extent.MinY, maxX = extent.MaxX, maxY = extent.MaxY;
        if (const OGRCoordinateTransformation* toMap = sources_[s]->toMap.get()) {
            double box[4];
            if (!const_cast<OGRCoordinateTransformation*>(toMap)->TransformBounds(
                    minX, minY, maxX, maxY, &box[0], &box[1], &box[2], &box[3], kDensify))
                return fail(Status::TRANSFORM_FAILED,
                            "layer \"" + std::string(name_.c_str()) +
                                "\": " + nameOf(sources_[s]->spec) +
                                ": its extent cannot be transformed into the map's CRS");
            minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
        }
        const TERVACover own(minX, minY, maxX, maxY);
        // The first extent replaces the null cover and later ones widen it: x ranges 0 to 10 and 5
        // to 20 give 0 to 20.
        cover = cover.isNull()
                    ? own
                    : TERVACover(std::min(cover.getMinX(), minX), std::min(cover.getMinY(), minY),
                                 std::max(cover.getMaxX(), maxX), std::max(cover.getMaxY(), maxY));
    }
    // Errors from sources skipped above must not linger and be taken for a failure of a later
    // call.
    CPLErrorReset();
    for (std::size_t s = 0; s < handles.size() && s < sources_.size(); ++s)
        DatasetPool::instance().keep(sources_[s].get(), std::move(handles[s]));
    // Tested after the handles went to the pool, so they are kept there even when the layer turns
    // out empty; the destructor removes them.
    if (cover.isNull())
        return fail(Status::NO_FEATURES,
                    "layer \"" + std::string(name_.c_str()) + "\" has no feature with a geometry");
    setCover(cover);
    return 0;
}

bool GdalSourceLayer::knownMemberCount(unsigned long& count, bool& exact) const {
    if (!countKnown_) return false;
    count = featureCount_;
    // The count is of features, but members are parts: a feature with three parts makes three
    // members, one without geometry none. Hence it is reported as inexact. When the count is
    // unknown, neither output is written.
    exact = false;
    return true;
}

// Ids of the members that intersect the rectangle. No hit and a failure both give an empty holder,
// so the status has to be checked to tell them apart.
TERVAType<TERVAOIdCol> GdalSourceLayer::query(const TERVACover& cover, long& status) const {
    status = 0;
    if (getDataSet() == nullptr) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVAOIdCol>();
    }
    const TERVARectangleGeometry rectangle(cover);
    const TERVAPreparedGeometry window(rectangle);
    if (window.getStatus() != 0) {
        status = window.getStatus();
        return TERVAType<TERVAOIdCol>();
    }
    TERVAType<TERVAOIdCol> found(new TERVAOIdCol);
    Scan scan(*this);
    scan.pointsInto(cover, *found);
    // Points are already in `found` by way of pointsInto(); the visitor sees the rest. Its exact
    // test matters for shapes such as an L, whose envelope can meet the window while the shape
    // itself does not. A failure of the test is returned as the status and ends the scan.
    status = scan.run(cover, [&](const TERVAObjectId& id, const TERVAGeometry& part) {
        long tested = 0;
        if (window.relate(part, TERVA::INTERSECTS, tested)) found->add(id, TERVA::TAIL);
        return tested;
    });
    if (status != 0 || found->getCount() == 0) return TERVAType<TERVAOIdCol>();
    return found;
}

long GdalSourceLayer::addSelInfo(const TERVAGeometry& geometry,
                                 TERVADList<TERVASelectionInfo>& selection,
                                 TERVADList<double>* distances) const {
    if (geometry.getStatus() != 0) return geometry.getStatus();
    if (getDataSet() == nullptr) return TERVAHostStatus::NOT_FOUND;
    // Entries go to the caller's lists only once the whole scan succeeded.
    TERVADList<TERVASelectionInfo> found;
    const TERVAPreparedGeometry selecting(geometry);
    Scan scan(*this);
    // The scan is limited by the envelope of the selecting geometry. If that geometry could not be
    // prepared, the plain relate() is used with the operands swapped, which gives the same answer
    // because intersection is symmetric.
    const long status = scan.run(geometry.getCover(), [&](const TERVAObjectId& id,
                                                          const TERVAGeometry& part) {
        long tested = 0;
        const bool meets = selecting.getStatus() == 0
                               ? selecting.relate(part, TERVA::INTERSECTS, tested)
                               : part.relate(geometry, TERVA::INTERSECTS, tested);
        if (tested == 0 && meets) {
            const TERVACover& c = part.getCover();
            found.add(TERVASelectionInfo(id, c.getMinX(), c.getMinY(), c.getMaxX(), c.getMaxY()),
                      TERVA::TAIL);
        }
        return tested;
    });
    if (status != 0) return status;
    // A distance is added for each entry, so the two lists grow in step. It is 0 because a
    // selected part intersects the geometry.
    for (const TERVASelectionInfo& entry : found) {
        selection.add(entry, TERVA::TAIL);
        if (distances != nullptr) distances->add(0.0, TERVA::TAIL);
    }
    return 0;
}

// Reads one member again from its source and wraps it in a new object. An id that does not belong
// here gives an empty result with status 0; a nonzero status means the reading failed.
TERVASpoType GdalSourceLayer::fetchMember(const TERVAObjectId& id, long& status) const {
    status = 0;
    const unsigned long long value = id.getValue();
    auto* map = dynamic_cast<GdalMap*>(getDataSet());
    // A part field of 0 marks an id that names no part. Otherwise the field is the part index plus
    // one, so a field of 3 stands for index 2 in the fetch below.
    if (map == nullptr || ids::layerOf(value) != layerNumber_ || ids::partFieldOf(value) == 0)
        return TERVASpoType();
    const unsigned long long feature = ids::featureOf(value);
    const std::size_t s = numbering_.fileOf(feature);
    // The file number comes out of the id, so it is checked before it is used as an index into
    // sources_.
    if (s >= sources_.size()) return TERVASpoType();
    std::vector<FieldValue> values;
    Scan scan(*this);
    TERVAType<TERVAGeometry> part =
        scan.fetch(s, numbering_.fidOf(feature), ids::partFieldOf(value) - 1, values, status);
    if (status != 0 || part == nullptr) return TERVASpoType();
    // The member holds a counted reference to the layer, because its attribute lookups go through
    // the layer's schema. That holder is not const, hence the const_cast.
    TERVASpoTType<GdalSourceFeature> member(new GdalSourceFeature(
        *map, id, TERVASpoTType<GdalSourceLayer>(const_cast<GdalSourceLayer*>(this)),
        std::move(part), std::move(values), numbering_.fidOf(feature)));
    // The scale range is copied at this moment; a later change to the layer's range does not reach
    // a member already fetched.
    member->setMinDataScale(getMinDataScale());
    member->setMaxDataScale(getMaxDataScale());
    return TERVASpoType(member);
}

// ---- GdalSourceFeature ------------------------------------------------------------

GdalSourceFeature::GdalSourceFeature(GdalMap& map, const TERVAObjectId& id,
                                     TERVASpoTType<GdalSourceLayer> layer,
                                     TERVAType<TERVAGeometry> geometry,
                                     std::vector<FieldValue> values, long long fid)
    : TERVAGeometryFeature(map, id, std::move(geometry)),
      layer_(std::move(layer)),
      values_(std::move(values)),
      fields_(*this),
      fid_(fid) {}

GdalSourceFeature::~GdalSourceFeature() = default;

// The array points at members of this feature, so it must not be used after the feature is gone.
// The data fields come before the FID source.
TERVAArray<const TERVAAttributeSource*> GdalSourceFeature::getAttributeSources() const {
    TERVAArray<const TERVAAttributeSource*> sources;
    sources.reserve(2);
    sources.append(&fields_);
    sources.append(&fid_);
    return sources;
}

bool GdalSourceFeature::FieldSource::hasAttribute(const TERVAUString& name) const {
    // Asks the schema shared by the layer's sources, so the answer is the same for every feature
    // of the layer, whatever its own source contains.
    return feature_.layer_->getSchema().find(name.c_str()) >= 0;
}

TERVAType<TERVADataItem> GdalSourceFeature::FieldSource::getAttribute(const TERVAUString& name,
                                                                      long& status) const {
    status = 0;
    // The position in the schema is also the index into values_, since fetch() sized the vector by
    // the same schema. An unknown name gives NOT_FOUND and an empty holder.
    const int field = feature_.layer_->getSchema().find(name.c_str());
    if (field < 0) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVADataItem>();
    }
    return feature_.values_[static_cast<std::size_t>(field)].item();
}

}  // namespace terva_gdal
