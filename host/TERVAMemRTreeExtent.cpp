/*
 * Stores pairs of a box and an id value in a Boost R-tree and finds the ids whose boxes meet a
 * rectangle. Covers are checked and turned into boxes before an entry is inserted or removed.
 * Exceptions from those operations and from searches become status values, so callers see a status
 * instead of a throw.
 */
#include "TERVAMemRTreeExtent.h"

#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/function_output_iterator.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Box, unsigned long long>;

Box toBox(const TERVACover& cover) {
    return Box(Point(cover.getMinX(), cover.getMinY()), Point(cover.getMaxX(), cover.getMaxY()));
}

bool finiteCover(const TERVACover& cover) {
    return std::isfinite(cover.getMinX()) && std::isfinite(cover.getMinY()) &&
           std::isfinite(cover.getMaxX()) && std::isfinite(cover.getMaxY());
}

}  // namespace

// Defined here so that the header needs no Boost types; the destructor is also defined in this
// file because unique_ptr needs the complete type to delete it.
struct TERVAMemRTreeExtent::Tree {
    bgi::rtree<Value, bgi::rstar<16>> rtree;
};

TERVAMemRTreeExtent::TERVAMemRTreeExtent(const char* kind, const char* name, unsigned int number)
    : TERVASpatialExtent(kind, name, number), tree_(new Tree) {}

TERVAMemRTreeExtent::TERVAMemRTreeExtent(const TERVAMemRTreeExtent& other)
    : TERVASpatialExtent(other), tree_(new Tree(*other.tree_)) {}

TERVAMemRTreeExtent::~TERVAMemRTreeExtent() = default;

long TERVAMemRTreeExtent::insert(const TERVAObjectId& id, const TERVACover& cover) {
    if (cover.isNull() || !finiteCover(cover)) return TERVAHostStatus::INVALID_ARGUMENT;
    try {
        tree_->rtree.insert(Value(toBox(cover), id.getValue()));
    } catch (const std::exception&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
    return 0;
}

long TERVAMemRTreeExtent::remove(const TERVAObjectId& id, const TERVACover& cover) {
    // insert refuses such covers, so no entry can match one.
    if (cover.isNull() || !finiteCover(cover)) return TERVAHostStatus::NOT_FOUND;
    try {
        // Box and id must both match: with id 7 stored under (0,0)-(1,1), removing 7 with
        // (0,0)-(2,2) gives NOT_FOUND. One call removes a single entry, even if duplicates exist.
        return tree_->rtree.remove(Value(toBox(cover), id.getValue())) == 1
                   ? 0
                   : TERVAHostStatus::NOT_FOUND;
    } catch (const std::exception&) {
        return TERVAHostStatus::OUT_OF_MEMORY;
    }
}

TERVAOIdCol* TERVAMemRTreeExtent::query(const TERVACover& cover, long& status) const {
    status = 0;
    if (cover.isNull()) return nullptr;
    try {
        std::unique_ptr<TERVAOIdCol> ids;
        // Boxes that only touch at an edge or corner count as meeting.
        tree_->rtree.query(bgi::intersects(toBox(cover)),
                           boost::make_function_output_iterator([&ids](const Value& value) {
                               // Created at the first hit, so a search without hits returns null.
                               // Until release, the unique_ptr frees a partly filled collection if
                               // an exception is thrown.
                               if (!ids) ids.reset(new TERVAOIdCol);
                               ids->add(TERVAObjectId(value.second), TERVA::TAIL);
                           }));
        return ids.release();
    } catch (const std::exception&) {
        status = TERVAHostStatus::OUT_OF_MEMORY;
        return nullptr;
    }
}

TERVASpatialExtent* TERVAMemRTreeExtent::copy() const {
    try {
        return new TERVAMemRTreeExtent(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

unsigned long TERVAMemRTreeExtent::getEntryCount() const {
    // Counts entries, not distinct ids: an id inserted twice counts as two.
    return static_cast<unsigned long>(tree_->rtree.size());
}

}  // namespace TERVAPP_3_12_0
