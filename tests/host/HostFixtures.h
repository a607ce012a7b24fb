#pragma once

// Small concrete classes over the host's abstract bases, shared by the host
// tests.

#include "TERVAExtentManager.h"
#include "TERVAMap.h"
#include "TERVAPolygonSymbolizer.h"
#include "TERVASpatialObject.h"
#include "TERVASpoTType.h"

// The const on scalar results repeats the signatures of TERVAMap.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace terva_test {

using namespace TERVAPP_3_12_0;

// A plain spatial object that counts its destruction.
class CountedObject : public TERVASpatialObject {
public:
    CountedObject(TERVASpatialDataSet* dataSet, unsigned long long id, int* deaths = nullptr)
        : TERVASpatialObject(dataSet, TERVAObjectId(id)), deaths_(deaths) {}
    CountedObject(TERVASpatialDataSet* dataSet, unsigned long long id, const TERVACover& cover,
                  int* deaths = nullptr)
        : CountedObject(dataSet, id, deaths) {
        setCover(cover);
    }

    using TERVASpatialObject::setCover;

protected:
    ~CountedObject() override {
        if (deaths_ != nullptr) ++*deaths_;
    }

private:
    int* deaths_;
};

// The least a concrete map has to supply: objects come from the
// dictionary, extents and display attributes from members.
class TestMap : public TERVAMap {
public:
    explicit TestMap(int* deaths = nullptr, double referenceScale = 0.0)
        : TERVAMap(TERVASession(), "test map", TERVA::READ_ONLY, referenceScale), deaths_(deaths) {}

    TERVASpoType getObject(const TERVAObjectId& id, long& status) override {
        status = 0;
        return checkDictionary(id);
    }
    long updateCover() override { return 0; }
    const long getAttribInfo(const TERVAUString&, TERVAArray<TERVAMetaAttribute>&) override {
        return 0;
    }
    TERVADispAttLookUpTable& getDispAttLookUpTable() override { return table_; }
    TERVAExtentManager& getExtentManager() override { return extents_; }
    const long setAnnotatorInTable(const TERVAUString&, const TERVAAnnotator*) override {
        return 0;
    }
    const long setAnnotatorOnMap(const TERVAUString&, bool) override { return 0; }
    long addExtent(const TERVASpatialExtent* extent, bool replace) override {
        return replace ? extents_.replaceExtent(*extent) : extents_.addExtent(*extent);
    }
    const TERVAPolygonSymbolizer& getPolySymbolizer(const TERVAUString&) const override {
        return symbolizer_;
    }

    using TERVAMap::addSelInfo;
    using TERVAMap::addToDictionary;
    using TERVAMap::clearDictionary;
    using TERVAMap::getAllFromDictionary;
    using TERVAMap::removeFromDictionary;
    using TERVAMap::setCover;

protected:
    ~TestMap() override {
        if (deaths_ != nullptr) ++*deaths_;
    }

private:
    int* deaths_;
    TERVADispAttLookUpTable table_;
    TERVAExtentManager extents_;
    TERVAPolygonSymbolizer symbolizer_;
};

// A new map in a handle.
inline TERVASpoTType<TestMap> newMap(int* deaths = nullptr) {
    return TERVASpoTType<TestMap>(new TestMap(deaths));
}

}  // namespace terva_test
