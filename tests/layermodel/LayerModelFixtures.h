#pragma once

// Small concrete classes shared by the layer model tests: attribute sources
// and values, a feature with attribute sources over the layer feature's
// base, plain objects, and the plug-in kit's memory map and layer made to
// record their calls and to fail on request.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TERVAAnnotator.h"
#include "TERVAAttributeSource.h"
#include "TERVADBAttributes.h"
#include "TERVADataItem.h"
#include "TERVADispAttLookUpTable.h"
#include "TERVAExtentManager.h"
#include "TERVAGeometry.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerMap.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASession.h"
#include "TERVASpatialExtent.h"
#include "TERVASpoTType.h"
#include "TERVATextualAttributes.h"

// The const on scalar results repeats the signatures of the bases.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

namespace terva_test {

using namespace TERVAPP_3_12_0;

// ---------------------------------------------------------------------------
// Geometries.

inline TERVAType<TERVAGeometry> pointAt(double x, double y) {
    return TERVAType<TERVAGeometry>(new TERVAPointGeometry(x, y));
}
inline TERVAType<TERVAGeometry> lineThrough(std::initializer_list<double> xy) {
    const std::vector<double> v(xy);
    return TERVAType<TERVAGeometry>(
        new TERVALineStringGeometry(v.data(), static_cast<unsigned int>(v.size() / 2)));
}
inline TERVAType<TERVAGeometry> polygonOf(std::initializer_list<double> xy) {
    const std::vector<double> v(xy);
    return TERVAType<TERVAGeometry>(
        new TERVAPolygonGeometry(v.data(), static_cast<unsigned int>(v.size() / 2)));
}

// ---------------------------------------------------------------------------
// Attribute values and sources.

// A text value that counts its live instances and can refuse to copy.
class CountedItem : public TERVADataItem {
public:
    static int alive;
    explicit CountedItem(std::string text, bool copyable = true)
        : text_(std::move(text)), copyable_(copyable) {
        ++alive;
    }
    CountedItem(const CountedItem& other)
        : TERVADataItem(other), text_(other.text_), copyable_(other.copyable_) {
        ++alive;
    }
    ~CountedItem() override { --alive; }
    TERVAType<TERVADataItem> copy() const override {
        return copyable_ ? TERVAType<TERVADataItem>(new CountedItem(*this))
                         : TERVAType<TERVADataItem>();
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    bool copyable_;
};
inline int CountedItem::alive = 0;

// The text of a value, or "(empty)" / "(other)".
inline std::string textOf(const TERVAType<TERVADataItem>& value) {
    if (value == nullptr) return "(empty)";
    auto* item = dynamic_cast<const CountedItem*>(value.ptr());
    return item != nullptr ? item->text() : "(other)";
}

// A source holding named values. Each name answers a CountedItem with its
// text; a name given no text answers an empty holder. With a failure
// status set, getAttribute reports it (and still hands a value back, which
// the feature must delete).
class TestSource : public TERVAAttributeSource {
public:
    TestSource& hold(const std::string& name, const char* text, bool copyable = true) {
        values_[name] = text != nullptr ? std::make_pair(true, std::string(text))
                                        : std::make_pair(false, std::string());
        copyable_[name] = copyable;
        return *this;
    }
    TestSource& failWith(long status) {
        failure_ = status;
        return *this;
    }

    bool hasAttribute(const TERVAUString& name) const override {
        ++hasCalls;
        return values_.count(name.c_str()) != 0;
    }
    TERVAType<TERVADataItem> getAttribute(const TERVAUString& name, long& status) const override {
        ++getCalls;
        status = failure_;
        auto it = values_.find(name.c_str());
        if (it == values_.end() || !it->second.first) return TERVAType<TERVADataItem>();
        return TERVAType<TERVADataItem>(
            new CountedItem(it->second.second, copyable_.at(name.c_str())));
    }

    mutable int hasCalls = 0;
    mutable int getCalls = 0;

private:
    std::map<std::string, std::pair<bool, std::string>> values_;
    std::map<std::string, bool> copyable_;
    long failure_ = 0;
};

// ---------------------------------------------------------------------------
// Database attributes, annotators, look-up table.

inline TERVAArray<TERVAMetaAttribute> metaAttributes(std::initializer_list<const char*> names) {
    TERVAArray<TERVAMetaAttribute> out;
    for (const char* name : names) out.append(TERVAMetaAttribute(name, "varchar", 16));
    return out;
}

inline std::vector<std::string> namesOf(const TERVAArray<TERVAMetaAttribute>& attributes) {
    std::vector<std::string> out;
    for (const TERVAMetaAttribute& attribute : attributes)
        out.push_back(attribute.getName().c_str());
    return out;
}

// Database attributes with a fixed answer and status.
class StubDBAttributes : public TERVADBAttributes {
public:
    StubDBAttributes(TERVAArray<TERVAMetaAttribute> attributes, long status)
        : attributes_(std::move(attributes)), status_(status) {}
    TERVAArray<TERVAMetaAttribute> getAttribInfo(long& status) const override {
        status = status_;
        return attributes_;
    }

private:
    TERVAArray<TERVAMetaAttribute> attributes_;
    long status_;
};

// Textual attributes named `name`, with database attributes when
// `attributes` is given.
inline TERVATextualAttributes textualAttributes(const char* name,
                                                const TERVAArray<TERVAMetaAttribute>* attributes,
                                                long status = 0) {
    TERVATextualAttributes out(name, nullptr, nullptr, 0);
    if (attributes != nullptr)
        out.setDBAttributes(
            TERVAType<TERVADBAttributes>(new StubDBAttributes(*attributes, status)));
    return out;
}

// An annotator that counts its live instances and can refuse to copy.
class CountedAnnotator : public TERVAAnnotator {
public:
    static int alive;
    explicit CountedAnnotator(const char* attribute, bool copyable = true)
        : TERVAAnnotator(attribute), copyable_(copyable) {
        ++alive;
    }
    CountedAnnotator(const CountedAnnotator& other)
        : TERVAAnnotator(other), copyable_(other.copyable_) {
        ++alive;
    }
    ~CountedAnnotator() override { --alive; }
    TERVAAnnotator* copy() const override {
        return copyable_ ? new CountedAnnotator(*this) : nullptr;
    }

private:
    bool copyable_;
};
inline int CountedAnnotator::alive = 0;

// A look-up table that records what it is handed and can refuse with a
// status (then it takes nothing out of the holder).
class RecordingTable : public TERVADispAttLookUpTable {
public:
    long setAnnotator(TERVAType<TERVAAnnotator>& annotator, const char* name) override {
        ++setCalls;
        lastHeld = annotator.ptr();
        lastName = name != nullptr ? name : "(null)";
        if (refusal != 0) return refusal;
        return TERVADispAttLookUpTable::setAnnotator(annotator, name);
    }
    long removeAnnotator(const char* name) override {
        ++removeCalls;
        lastName = name != nullptr ? name : "(null)";
        if (refusal != 0) return refusal;
        return TERVADispAttLookUpTable::removeAnnotator(name);
    }

    long refusal = 0;
    int setCalls = 0;
    int removeCalls = 0;
    const TERVAAnnotator* lastHeld = nullptr;
    std::string lastName;
};

// ---------------------------------------------------------------------------
// Extents.

// An extent that reports its entries in insertion order, or fails.
class ListExtent : public TERVASpatialExtent {
public:
    explicit ListExtent(const char* name, unsigned int number = 0, long failure = 0)
        : TERVASpatialExtent("list", name, number), failure_(failure) {}
    ListExtent(const ListExtent& other) = default;

    void insert(unsigned long long id, const TERVACover& cover) {
        entries_.emplace_back(TERVAObjectId(id), cover);
    }

    // With a failure status, a collection is still handed back: the caller
    // must delete it.
    TERVAOIdCol* query(const TERVACover& cover, long& status) const override {
        status = failure_;
        std::unique_ptr<TERVAOIdCol> ids(new TERVAOIdCol);
        for (const auto& entry : entries_)
            if (entry.second.intersects(cover)) ids->add(entry.first, TERVA::TAIL);
        if (failure_ == 0 && ids->getCount() == 0) return nullptr;
        return ids.release();
    }
    TERVASpatialExtent* copy() const override { return new ListExtent(*this); }
    unsigned long getEntryCount() const override {
        return static_cast<unsigned long>(entries_.size());
    }

private:
    std::vector<std::pair<TERVAObjectId, TERVACover>> entries_;
    long failure_;
};

// ---------------------------------------------------------------------------
// Objects of a map.

// A plain spatial object (not a layer).
class PlainObject : public TERVASpatialObject {
public:
    PlainObject(TERVASpatialDataSet& dataSet, unsigned long long id)
        : TERVASpatialObject(&dataSet, TERVAObjectId(id)) {}
    PlainObject(TERVASpatialDataSet& dataSet, unsigned long long id, const TERVACover& cover)
        : PlainObject(dataSet, id) {
        setCover(cover);
    }
};

// A feature with a geometry (its cover is the geometry's), attribute
// sources and a layer. getGeometry can be made to fail.
class TestFeature : public TERVALayerFeature {
public:
    TestFeature(TERVASpatialDataSet& dataSet, const TERVALayer& layer, unsigned long long id,
                TERVAType<TERVAGeometry> geometry)
        : TERVALayerFeature(dataSet, TERVAObjectId(id)),
          layer_(&layer),
          geometry_(std::move(geometry)) {
        if (geometry_ != nullptr) setCover(geometry_->getCover());
    }

    TERVAType<TERVAGeometry> getGeometry(long& status) const override {
        ++geometryCalls;
        status = geometryFailure;
        if (status != 0 || geometry_ == nullptr) return TERVAType<TERVAGeometry>();
        return geometry_->copy();
    }
    TERVAArray<const TERVAAttributeSource*> getAttributeSources() const override {
        TERVAArray<const TERVAAttributeSource*> out;
        out.reserve(static_cast<unsigned int>(sources.size()));
        for (const TERVAAttributeSource* source : sources) out.append(source);
        return out;
    }
    const TERVALayer& getLayer() const override { return *layer_; }

    // Gives the feature a cover of its own choosing (the geometry stays).
    void coverWith(const TERVACover& cover) { setCover(cover); }
    void dropCover() { clearCover(); }
    using TERVALayerFeature::updateCover;

    std::vector<const TERVAAttributeSource*> sources;
    long geometryFailure = 0;
    mutable int geometryCalls = 0;

private:
    const TERVALayer* layer_;
    TERVAType<TERVAGeometry> geometry_;
};

// The kit's memory map, whose objects come from its dictionary, with a
// recording look-up table. getObject can be made to fail.
class TestLayerMap : public TERVAMemoryMap {
public:
    explicit TestLayerMap(const char* name = "test map", double referenceScale = 0.0,
                          TERVA::OPEN_MODE mode = TERVA::READ_ONLY)
        : TERVAMemoryMap(TERVASession(), name, mode, referenceScale) {}

    TERVASpoType getObject(const TERVAObjectId& id, long& status) override {
        ++objectFetches;
        status = objectFailure;
        if (status != 0) return TERVASpoType();
        return TERVAMemoryMap::getObject(id, status);
    }
    // The tests give the map its cover themselves.
    long updateCover() override { return 0; }
    TERVADispAttLookUpTable& getDispAttLookUpTable() override { return table; }

    // Puts a new object into the dictionary (which then keeps it alive) and
    // hands it back.
    template <typename T>
    T& adopt(T* object) {
        addToDictionary(*object);
        return *object;
    }

    // The manager's R-tree extent `name`#`number`, made on first use.
    TERVAMemRTreeExtent& rtree(const char* name, unsigned int number = 0) {
        TERVAExtentManager& extents = getExtentManager();
        if (extents.getExtent(0, name, number) == nullptr)
            extents.addExtent(TERVAMemRTreeExtent("test", name, number));
        return dynamic_cast<TERVAMemRTreeExtent&>(*extents.getExtent(0, name, number));
    }
    // Indexes `object` under its id and cover in the extent `name`.
    void index(const char* name, const TERVASpatialObject& object) {
        rtree(name).insert(object.getId(), *object.getCover());
    }

    using TERVALayerMap::addSelInfo;
    using TERVALayerMap::addToDictionary;
    using TERVALayerMap::clearDictionary;
    using TERVALayerMap::removeFromDictionary;
    using TERVALayerMap::setCoordSystem;
    using TERVALayerMap::setCover;

    RecordingTable table;
    long objectFailure = 0;
    int objectFetches = 0;

protected:
    ~TestLayerMap() override = default;
};

// The kit's memory layer (members in an R-tree, found by their geometry)
// with test features as members. Every pure operation records its calls
// and can be given a status to answer.
class TestLayer : public TERVAMemoryLayer {
public:
    TestLayer(TestLayerMap& map, const char* name, unsigned long long id,
              const TERVATextualAttributes& attributes, const char* fileName = nullptr)
        : TERVAMemoryLayer(map, attributes, TERVAObjectId(id), fileName, name) {}
    TestLayer(TestLayerMap& map, const char* name, unsigned long long id = 0)
        : TestLayer(map, name, id, textualAttributes(name, nullptr)) {}
    TestLayer(const TestLayer& other) = default;

    // A feature of this layer with `geometry`, a member of the layer's map
    // (when it has a cover; its cover widens the layer's).
    TestFeature& addMember(unsigned long long id, TERVAType<TERVAGeometry> geometry) {
        TERVASpoTType<TestFeature> feature(
            new TestFeature(*getDataSet(), *this, id, std::move(geometry)));
        features_.push_back(feature);
        if (feature->getCover() != nullptr)
            dynamic_cast<TERVAMemoryMap&>(*getDataSet()).addMember(*this, *feature);
        return *feature;
    }
    const std::vector<TERVASpoTType<TestFeature>>& members() const { return features_; }

    long showAnnotator() override {
        ++shows;
        TERVAMemoryLayer::showAnnotator();
        return showStatus;
    }
    long hideAnnotator() override {
        ++hides;
        TERVAMemoryLayer::hideAnnotator();
        return hideStatus;
    }
    // One entry per member (its id and cover) and a distance of 1.0 each.
    long addSelInfo(const TERVAGeometry& /*geometry*/, TERVADList<TERVASelectionInfo>& selection,
                    TERVADList<double>* distances) const override {
        ++selectionCalls;
        for (const auto& feature : features_) {
            if (feature->getCover() == nullptr) continue;
            const TERVACover& c = *feature->getCover();
            selection.add(TERVASelectionInfo(feature->getId(), c.getMinX(), c.getMinY(),
                                             c.getMaxX(), c.getMaxY()),
                          TERVA::TAIL);
            if (distances != nullptr) distances->add(1.0, TERVA::TAIL);
        }
        return selectionStatus;
    }
    TERVAType<TERVAOIdCol> query(const TERVACover& cover, long& status) const override {
        ++queries;
        lastQueryCover = cover;
        if (queryFailure != 0) {
            // Hands a collection back anyway: the caller must delete it.
            status = queryFailure;
            TERVAType<TERVAOIdCol> partial(new TERVAOIdCol);
            partial->add(TERVAObjectId(4242), TERVA::TAIL);
            return partial;
        }
        status = 0;
        if (addsNothing) return TERVAType<TERVAOIdCol>();
        return TERVAMemoryLayer::query(cover, status);
    }

    long showStatus = 0;
    long hideStatus = 0;
    long selectionStatus = 0;
    long queryFailure = 0;
    bool addsNothing = false;
    int shows = 0;
    int hides = 0;
    mutable int selectionCalls = 0;
    mutable int queries = 0;
    mutable TERVACover lastQueryCover;

private:
    std::vector<TERVASpoTType<TestFeature>> features_;
};

inline TERVASpoTType<TestLayerMap> newLayerMap(const char* name = "test map") {
    return TERVASpoTType<TestLayerMap>(new TestLayerMap(name));
}

}  // namespace terva_test
