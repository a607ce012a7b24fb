/*
 * Keeps a layer's members in a spatial index and their attributes in one flat table, stored row
 * after row. index() fills the index and widens the layer's cover. query() and addSelInfo() take
 * candidates from the index by cover, fetch them from the data set by id and then test the
 * geometry. Table cells are addressed by the numbers that addRow() and addField() return.
 */
#include "TERVAMemoryLayer.h"

#include <utility>

#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVAMemoryFeature.h"
#include "TERVAPreparedGeometry.h"
#include "TERVASpatialDataSet.h"

namespace TERVAPP_3_12_0 {

namespace {

// Shared edges count as inside, so a cover equal to the outer one passes.
bool coverInside(const TERVACover& inner, const TERVACover& outer) {
    return outer.getMinX() <= inner.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
           outer.getMinY() <= inner.getMinY() && inner.getMaxY() <= outer.getMaxY();
}

}  // namespace

TERVAMemoryLayer::TERVAMemoryLayer(TERVAMap& map, const TERVATextualAttributes& attributes,
                                   const TERVAObjectId& id, const char* fileName, const char* name)
    : TERVAAnnotatedLayer(map, attributes, id, fileName),
      name_(name),
      members_("TERVAMemoryFeature", name != nullptr && *name != '\0' ? name : "layer", 0) {
    // An error already set by the base class is kept; the index's status is taken over only when
    // there is none.
    if (getStatus() == 0 && members_.getStatus() != 0) setStatus(members_.getStatus());
}

TERVAMemoryLayer::~TERVAMemoryLayer() = default;

const char* TERVAMemoryLayer::getClassName() const { return "TERVAMemoryLayer"; }

long TERVAMemoryLayer::index(const TERVAObjectId& id, const TERVACover& cover) {
    if (cover.isNull()) return TERVAHostStatus::NO_COVER;
    const long status = members_.insert(id, cover);
    if (status != 0) return status;
    // The cover grows only after the insert has succeeded, so a refused member does not widen it.
    // The first member has nothing to unite with and supplies the cover itself; after that, a
    // layer from 0 to 10 in x given a member from 5 to 15 becomes 0 to 15.
    const TERVACover* own = getCover();
    setCover(own != nullptr ? own->unite(cover) : cover);
    return 0;
}

// A null result with status 0 means that nothing was found; with any other status the query
// failed. Callers must check the status to tell them apart.
TERVAType<TERVAOIdCol> TERVAMemoryLayer::query(const TERVACover& cover, long& status) const {
    status = 0;
    TERVASpatialDataSet* map = getDataSet();
    if (map == nullptr) {
        status = TERVAHostStatus::NOT_FOUND;
        return TERVAType<TERVAOIdCol>();
    }
    const TERVAType<TERVAOIdCol> candidates(members_.query(cover, status));
    if (status != 0 || candidates == nullptr) return TERVAType<TERVAOIdCol>();

    // The cover only names candidates; the geometry decides. A geometry
    // lies within its own cover, so testing it against the whole window is
    // what intersectXY does; the window is prepared once for all of them.
    const TERVARectangleGeometry rectangle(cover);
    const TERVAPreparedGeometry window(rectangle);
    if (window.getStatus() != 0) {
        status = window.getStatus();
        return TERVAType<TERVAOIdCol>();
    }
    TERVAType<TERVAOIdCol> found(new TERVAOIdCol);
    for (const TERVAObjectId& id : *candidates) {
        const TERVASpoType member = map->getObject(id, status);
        if (status != 0) return TERVAType<TERVAOIdCol>();
        if (member == nullptr || member->getCover() == nullptr) continue;  // gone meanwhile
        // A member whose cover lies wholly in the window must meet it, so the costlier geometry
        // test is kept for those that stick out. With a window from 0 to 10 on both axes, a member
        // from 2 to 4 is accepted at once, while one from 8 to 12 is tested.
        bool meets = coverInside(*member->getCover(), cover);
        if (!meets) {
            // Only TERVAMemoryFeature can be tested against the prepared window here; other
            // classes answer through their own intersectXY().
            const auto* feature = dynamic_cast<const TERVAMemoryFeature*>(member.ptr());
            meets = feature != nullptr
                        ? window.relate(feature->geometry(), TERVA::INTERSECTS, status)
                        : member->intersectXY(cover, status);
            if (status != 0) return TERVAType<TERVAOIdCol>();
        }
        if (meets) found->add(id, TERVA::TAIL);
    }
    // An empty list is returned as null, the same answer as when the index names no candidates.
    if (found->getCount() == 0) return TERVAType<TERVAOIdCol>();
    return found;
}

// Appends to the caller's lists without clearing them. Entries added before a failure stay there,
// so a nonzero status can come with a partial selection.
long TERVAMemoryLayer::addSelInfo(const TERVAGeometry& geometry,
                                  TERVADList<TERVASelectionInfo>& selection,
                                  TERVADList<double>* distances) const {
    if (geometry.getStatus() != 0) return geometry.getStatus();
    TERVASpatialDataSet* map = getDataSet();
    if (map == nullptr) return TERVAHostStatus::NOT_FOUND;
    long status = 0;
    const TERVAType<TERVAOIdCol> candidates(members_.query(geometry.getCover(), status));
    if (status != 0 || candidates == nullptr) return status;
    // One selecting geometry against many members: prepared once here.
    const TERVAPreparedGeometry selecting(geometry);
    for (const TERVAObjectId& id : *candidates) {
        const TERVASpoType member = map->getObject(id, status);
        if (status != 0) return status;
        if (member == nullptr || member->getCover() == nullptr) continue;
        const TERVAType<TERVAGeometry> shape = member->getGeometry(status);
        if (status != 0) return status;
        if (shape == nullptr) continue;
        // A geometry class that GEOS cannot prepare asks the member's own.
        const bool meets = selecting.getStatus() == 0
                               ? selecting.relate(*shape, TERVA::INTERSECTS, status)
                               : shape->relate(geometry, TERVA::INTERSECTS, status);
        if (status != 0) return status;
        if (!meets) continue;
        const TERVACover& c = *member->getCover();
        selection.add(TERVASelectionInfo(id, c.getMinX(), c.getMinY(), c.getMaxX(), c.getMaxY()),
                      TERVA::TAIL);
        // One distance goes in for each selection entry, which keeps the two lists in step.
        if (distances != nullptr) distances->add(0.0, TERVA::TAIL);
    }
    return 0;
}

const long TERVAMemoryLayer::getAttribInfo(TERVAArray<TERVAMetaAttribute>& attributes) const {
    // Database attributes, when the layer has them, are described by the base class. Otherwise the
    // table's own fields are described in field number order, and the result replaces what the
    // array held.
    if (getTextualAttributes().getDBAttributes() != nullptr)
        return TERVALayer::getAttribInfo(attributes);
    TERVAArray<TERVAMetaAttribute> described;
    described.reserve(getFieldCount());
    for (const Field& field : fields_)
        described.append(TERVAMetaAttribute(TERVAUString(field.name.c_str()),
                                            TERVAUString(field.typeName.c_str()), field.width));
    attributes = described;
    return 0;
}

unsigned int TERVAMemoryLayer::addField(const std::string& name, const char* typeName,
                                        unsigned int width, bool numeric) {
    const auto found = fieldIndex_.find(name);
    // A repeated name returns the existing number; the type, width and numeric flag first given
    // stay in force.
    if (found != fieldIndex_.end()) return found->second;
    const unsigned int index = getFieldCount();
    // The number of fields is the row stride, so a new field moves the cells: with two fields
    // growing to three, row 1 field 0 goes from position 2 to 3. This must come before
    // fields_.push_back(), because cell() still has to read with the old stride.
    if (rows_ > 0) {
        // Widen every row by one empty value.
        std::vector<Value> wider(static_cast<std::size_t>(rows_) * (index + 1));
        for (unsigned int row = 0; row < rows_; ++row)
            for (unsigned int field = 0; field < index; ++field)
                wider[static_cast<std::size_t>(row) * (index + 1) + field] =
                    std::move(cell(row, field));
        values_ = std::move(wider);
    }
    fields_.push_back(Field{name, typeName != nullptr ? typeName : "", width, numeric});
    fieldIndex_.emplace(name, index);
    return index;
}

int TERVAMemoryLayer::findField(const char* name) const {
    // Null and unknown names both give -1, so callers must test the sign before using the result
    // as a field number.
    if (name == nullptr) return -1;
    const auto found = fieldIndex_.find(name);
    return found != fieldIndex_.end() ? static_cast<int>(found->second) : -1;
}

unsigned int TERVAMemoryLayer::addRow() {
    // Adds one empty value per field. With no fields yet this adds nothing, but the row still
    // counts and addField() gives it cells later.
    values_.resize(values_.size() + fields_.size());
    return rows_++;
}

// Row and field must be numbers already handed out, as no range check is made. With 3 fields, row
// 2 field 1 is position 2 * 3 + 1 = 7. The reference does not outlast an addRow() or addField()
// call, which may move the values.
TERVAMemoryLayer::Value& TERVAMemoryLayer::cell(unsigned int row, unsigned int field) {
    return values_[static_cast<std::size_t>(row) * fields_.size() + field];
}

void TERVAMemoryLayer::setNumber(unsigned int row, unsigned int field, double value) {
    Value& target = cell(row, field);
    // The kind decides which member item() reads, so it must change together with the value.
    target.kind = Value::NUMBER;
    target.number = value;
}

void TERVAMemoryLayer::setText(unsigned int row, unsigned int field, std::string value) {
    Value& target = cell(row, field);
    target.kind = Value::TEXT;
    target.text = std::move(value);
}

// Makes a new item on each call, so the caller's item is separate from the table.
TERVAType<TERVADataItem> TERVAMemoryLayer::getValue(unsigned int row, unsigned int field) const {
    return values_[static_cast<std::size_t>(row) * fields_.size() + field].item();
}

}  // namespace TERVAPP_3_12_0
