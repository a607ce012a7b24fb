#include "TERVALayerFeature.h"

#include "TERVAHostStatus.h"
#include "TERVALayer.h"
#include "TERVASpatialDataSet.h"
#include "agentfile/TERVAStatusCodes.h"
#include "layermodel/TERVALayerModelInternal.h"

namespace TERVAPP_3_12_0 {

TERVALayerFeature::TERVALayerFeature(TERVASpatialDataSet& dataSet) : TERVASpatialObject(&dataSet) {}

TERVALayerFeature::TERVALayerFeature(TERVASpatialDataSet& dataSet, const TERVAObjectId& id)
    : TERVASpatialObject(&dataSet, id) {}

TERVALayerFeature::TERVALayerFeature(const TERVALayerFeature& other) : TERVASpatialObject(other) {}

TERVALayerFeature::~TERVALayerFeature() = default;

const char* TERVALayerFeature::getClassName() const { return "TERVALayerFeature"; }

TERVAType<TERVADataItem> TERVALayerFeature::getAttribute(const TERVAUString& name, bool& found,
                                                         long& status) const {
    found = false;
    status = 0;
    // The array is ours and goes at the end of the call; the sources are not.
    const TERVAArray<const TERVAAttributeSource*> sources = getAttributeSources();
    for (const TERVAAttributeSource* source : sources) {
        if (source == nullptr || !source->hasAttribute(name)) continue;
        // The first holder answers, whatever it answers.
        found = true;
        TERVAType<TERVADataItem> value = source->getAttribute(name, status);
        if (status != 0 || value == nullptr) return TERVAType<TERVADataItem>();
        // The caller gets a copy made by the value itself; the source's
        // value goes with its holder.
        TERVAType<TERVADataItem> copy = value->copy();
        if (copy == nullptr) status = TERVAHostStatus::COPY_FAILED;
        return copy;
    }
    return TERVAType<TERVADataItem>();
}

long TERVALayerFeature::setDisplayAttributes(const TERVADisplayAttributes* /*attributes*/) {
    return TERVAStatus::NOT_SUPPORTED;
}

long TERVALayerFeature::updateCover() { return TERVAStatus::NOT_SUPPORTED; }

bool TERVALayerFeature::intersectXY(const TERVACover& cover, long& status) const {
    status = 0;
    const TERVACover* own = getCover();
    if (own == nullptr) return false;
    const TERVACover common = own->intersect(cover, status);
    if (status != 0 || common.isNull()) return false;

    const TERVAType<TERVAGeometry> rectangle = TERVAGeometry::create(common, status);
    if (status != 0 || rectangle == nullptr) return false;
    const TERVAType<TERVAGeometry> shape = getGeometry(status);
    if (status != 0 || shape == nullptr) return false;

    // DISJOINT answers the complement of intersection, hence the negation.
    // A failed test proves nothing, so it answers false rather than the
    // negation of the engine's "false".
    const bool disjoint = rectangle->relate(*shape, TERVA::DISJOINT, status);
    return status == 0 && !disjoint;
}

const TERVACoordSystem& TERVALayerFeature::getCoSys() const {
    const TERVASpatialDataSet* dataSet = getDataSet();
    if (dataSet == nullptr) {
        static const TERVACoordSystem unknown;
        return unknown;
    }
    return dataSet->getCoordSystem();
}

const TERVAUString& TERVALayerFeature::getLayerName() const { return getLayer().getLayerName(); }

}  // namespace TERVAPP_3_12_0
