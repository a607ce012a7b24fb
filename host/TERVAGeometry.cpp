/*
 * Builds GEOS geometries from raw coordinates, keeps each with its bounds in an immutable shared
 * Shape, and answers spatial relations on them. A constructor passes its input through the reading
 * helpers to Shape::of and then setShape; a helper reports failure by returning null, which
 * setShape finally turns into a status. relate checks statuses, shapes and the operator before it
 * asks GEOS. A prepared geometry holds a share of the shape it was made from and follows the same
 * checks. GEOS calls take the calling thread's context from geos(), the deleters included.
 */
#include "TERVAGeometry.h"

#include <geos_c.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TERVAHostStatus.h"
#include "TERVAPreparedGeometry.h"

namespace TERVAPP_3_12_0 {

namespace {

// ---- GEOS contexts ----------------------------------------------------------

// Set when the calling thread's context is gone (a geometry released while
// the thread's own thread-local objects are being destroyed, or by a static
// object at exit). Trivially destructible, so it stays readable to the end.
thread_local bool threadContextGone = false;

// Owns one GEOS context handle. Copying is deleted because two owners would finish the same handle
// twice.
class ThreadContext {
public:
    ThreadContext() : handle_(GEOS_init_r()) {}
    ~ThreadContext() {
        // Set before the handle is finished, so that a geometry released later on this thread goes
        // to lateContext() and not to a dead handle.
        threadContextGone = true;
        if (handle_ != nullptr) GEOS_finish_r(handle_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GEOSContextHandle_t get() const { return handle_; }

private:
    GEOSContextHandle_t handle_;
};

// For the rare work after a thread's context is gone: one context, made on
// first need and kept to the end of the process.
GEOSContextHandle_t lateContext() {
    // A function-local static is initialised once even when several threads arrive together. It
    // has no matching finish call, since static objects destroyed at exit may still need it.
    static const GEOSContextHandle_t handle = GEOS_init_r();
    return handle;
}

// The calling thread's GEOS context.
GEOSContextHandle_t geos() {
    // This test must come before the thread_local below: once that object is destroyed, using it
    // again would be undefined behaviour.
    if (threadContextGone) return lateContext();
    thread_local ThreadContext context;
    return context.get();
}

// Looks up the context at the moment of deletion. The last copy of a shape may die on another
// thread than the one that built it, and the context of the building thread may be finished by
// then.
struct GeometryDeleter {
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(geos(), geometry); }
};
using GeosGeometry = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

// Frees only sequences that were not handed on. The GEOS create calls take ownership of their
// sequence, so callers pass release() to keep this deleter from freeing it a second time.
struct SequenceDeleter {
    void operator()(GEOSCoordSequence* sequence) const { GEOSCoordSeq_destroy_r(geos(), sequence); }
};
using GeosSequence = std::unique_ptr<GEOSCoordSequence, SequenceDeleter>;

// ---- Building ---------------------------------------------------------------

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// A coordinate sequence of `pointCount` interleaved points, closed (the
// first point again at the end) when `close` is set and the last point
// differs from the first; null on a null array or a non-finite coordinate.
GeosSequence readPoints(const double* xy, unsigned int pointCount, bool close) {
    if (xy == nullptr || pointCount == 0) return GeosSequence();
    for (unsigned int i = 0; i < pointCount; ++i)
        if (!finite(xy[2 * i], xy[2 * i + 1])) return GeosSequence();
    // The closing test compares coordinates exactly. For the square 0,0 4,0 4,4 0,4 last is 3; the
    // point (0,4) differs from (0,0) in y, so the ring counts as open and gets a fifth point. With
    // 0,0 already repeated at the end, the input is copied as it stands.
    const unsigned int last = pointCount - 1;
    const bool open = close && (xy[0] != xy[2 * last] || xy[1] != xy[2 * last + 1]);
    // The two zeros say that the buffer holds no Z and no M values, just x and y pairs.
    if (!open) return GeosSequence(GEOSCoordSeq_copyFromBuffer_r(geos(), xy, pointCount, 0, 0));
    // The count is widened before it is doubled, so the product is not computed in unsigned int,
    // where it could wrap.
    std::vector<double> closed(xy, xy + 2 * static_cast<std::size_t>(pointCount));
    closed.push_back(xy[0]);
    closed.push_back(xy[1]);
    return GeosSequence(GEOSCoordSeq_copyFromBuffer_r(geos(), closed.data(), pointCount + 1, 0, 0));
}

// A closed ring; null when the input is not a usable ring.
GeosGeometry readRing(const double* xy, unsigned int pointCount) {
    if (pointCount < 3) return GeosGeometry();
    GeosSequence sequence = readPoints(xy, pointCount, true);
    unsigned int size = 0;
    // Counts points after closing. The input 0,0 1,1 0,0 passes the test for three points, but is
    // already closed and stays at three, so it is refused here; a triangle needs four.
    if (!sequence || GEOSCoordSeq_getSize_r(geos(), sequence.get(), &size) == 0 || size < 4)
        return GeosGeometry();
    // The ring takes the sequence.
    return GeosGeometry(GEOSGeom_createLinearRing_r(geos(), sequence.release()));
}

// A polygon of `shell` and `holes` (all taken), or null when GEOS does not
// call it valid.
GeosGeometry validPolygon(GeosGeometry shell, std::vector<GeosGeometry> holes) {
    std::vector<GEOSGeometry*> raw;
    raw.reserve(holes.size());
    // GEOS takes over the rings but not the array of pointers, so each hole is released from its
    // holder while raw stays owned by this function.
    for (GeosGeometry& hole : holes) raw.push_back(hole.release());
    GeosGeometry polygon(GEOSGeom_createPolygon_r(geos(), shell.release(), raw.data(),
                                                  static_cast<unsigned int>(raw.size())));
    // GEOSisValid_r answers 1 for valid, 0 for not valid and 2 on an exception. Comparing with 1
    // treats a failed test like an invalid polygon, and the holder then frees it.
    if (!polygon || GEOSisValid_r(geos(), polygon.get()) != 1) return GeosGeometry();
    return polygon;
}

// Makes an owned copy of a ring that GEOS only lends out, such as the exterior ring of a polygon.
// Null in gives null out, so a failed lookup can be tested once, after cloning.
GeosGeometry cloneOf(const GEOSGeometry* geometry) {
    return GeosGeometry(geometry != nullptr ? GEOSGeom_clone_r(geos(), geometry) : nullptr);
}

// Replaces the content of `xy` with the points of a line string or ring.
void writePoints(const GEOSGeometry* line, std::vector<double>& xy) {
    xy.clear();
    const GEOSContextHandle_t context = geos();
    // The sequence still belongs to the line, so it is held as a plain pointer and not freed here.
    const GEOSCoordSequence* sequence =
        line != nullptr ? GEOSGeom_getCoordSeq_r(context, line) : nullptr;
    unsigned int size = 0;
    if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0) return;
    xy.resize(2 * static_cast<std::size_t>(size));
    // A failed copy empties the vector, so the caller does not take the zeros written by resize
    // for points.
    if (GEOSCoordSeq_copyToBuffer_r(context, sequence, xy.data(), 0, 0) == 0) xy.clear();
}

// ---- Relations --------------------------------------------------------------

bool knownOperator(TERVA::GEOM_OPERATOR op) {
    // Callers test the operator here before relating. Without that, an unknown value would come
    // back from geosRelate as 2 and be reported as an engine failure instead of a bad argument.
    switch (op) {
        case TERVA::INTERSECTS:
        case TERVA::WITHIN:
        case TERVA::CONTAINS:
        case TERVA::DISJOINT:
        case TERVA::TOUCHES:
        case TERVA::EQUALS:
            return true;
    }
    return false;
}

// GEOS's answer (0, 1, or 2 when it failed) to `a op b`.
char geosRelate(const GEOSGeometry* a, const GEOSGeometry* b, TERVA::GEOM_OPERATOR op) {
    const GEOSContextHandle_t context = geos();
    switch (op) {
        case TERVA::INTERSECTS:
            return GEOSIntersects_r(context, a, b);
        case TERVA::WITHIN:
            return GEOSWithin_r(context, a, b);
        case TERVA::CONTAINS:
            return GEOSContains_r(context, a, b);
        case TERVA::DISJOINT:
            return GEOSDisjoint_r(context, a, b);
        case TERVA::TOUCHES:
            return GEOSTouches_r(context, a, b);
        case TERVA::EQUALS:
            return GEOSEquals_r(context, a, b);
    }
    return 2;
}

// Turns GEOS's answer into relate's.
bool answer(char result, long& status) {
    // Leaves status alone for a 0 or 1, so the caller must have set it to 0 beforehand.
    if (result == 0 || result == 1) return result == 1;
    status = TERVAHostStatus::GEOMETRY_FAILURE;
    return false;
}

}  // namespace

// The GEOS geometry and its bounds, fixed once built.
struct TERVAGeometry::Shape {
    Shape(GeosGeometry built, const TERVACover& bounds)
        : geometry(std::move(built)), cover(bounds) {}
    GeosGeometry geometry;
    TERVACover cover;

    // A shape of `geometry` with its bounds; null for a null geometry.
    static std::unique_ptr<Shape> of(GeosGeometry geometry) {
        // Letting null through spares the constructors a test of their own: a failed build travels
        // on to setShape.
        if (!geometry) return nullptr;
        const GEOSContextHandle_t context = geos();
        double x0, y0, x1, y1;
        // These calls return 0 on failure. One missing bound discards the geometry, so a Shape
        // always has a cover read from GEOS.
        if (GEOSGeom_getXMin_r(context, geometry.get(), &x0) == 0 ||
            GEOSGeom_getYMin_r(context, geometry.get(), &y0) == 0 ||
            GEOSGeom_getXMax_r(context, geometry.get(), &x1) == 0 ||
            GEOSGeom_getYMax_r(context, geometry.get(), &y1) == 0)
            return nullptr;
        return std::unique_ptr<Shape>(new Shape(std::move(geometry), TERVACover(x0, y0, x1, y1)));
    }
};

TERVAGeometry::TERVAGeometry() = default;

TERVAGeometry::TERVAGeometry(const TERVAGeometry& other)
    : TERVAObject(other), shape_(other.shape_) {
    // Set explicitly because relate and getCover look at the status before the shape; a copy of an
    // invalid geometry must be refused in the same way as its source.
    setStatus(other.getStatus());
}

TERVAGeometry::~TERVAGeometry() = default;

// Swaps the pointer and does not touch the old shape, so copies and prepared geometries that share
// the old one keep seeing it unchanged.
void TERVAGeometry::setShape(std::unique_ptr<Shape> shape) {
    shape_ = std::move(shape);
    setStatus(shape_ ? 0 : TERVAHostStatus::INVALID_GEOMETRY);
}

TERVAType<TERVAGeometry> TERVAGeometry::create(const TERVACover& cover, long& status) {
    status = 0;
    // The rectangle's constructor makes the same checks, but would report INVALID_GEOMETRY on the
    // object. Testing first yields an argument error and no object.
    if (cover.isNull() || !finite(cover.getMinX(), cover.getMinY()) ||
        !finite(cover.getMaxX(), cover.getMaxY())) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return TERVAType<TERVAGeometry>();
    }
    return TERVAType<TERVAGeometry>(new TERVARectangleGeometry(cover));
}

bool TERVAGeometry::relate(const TERVAGeometry& other, TERVA::GEOM_OPERATOR op,
                           long& status) const {
    status = 0;
    // When both geometries are invalid, the status of this one is reported.
    if (getStatus() != 0 || other.getStatus() != 0) {
        status = getStatus() != 0 ? getStatus() : other.getStatus();
        return false;
    }
    // Status 0 without a shape occurs for a derived class that used the default constructor and
    // never called setShape.
    if (!shape_ || !other.shape_) {
        status = TERVAHostStatus::UNSUPPORTED;
        return false;
    }
    if (!knownOperator(op)) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return false;
    }
    return answer(geosRelate(shape_->geometry.get(), other.shape_->geometry.get(), op), status);
}

TERVACover TERVAGeometry::getCover() const {
    if (!shape_ || getStatus() != 0) return TERVACover();
    return shape_->cover;
}

void TERVAGeometry::print(std::ostream& out, unsigned int indent) const {
    // Indexed by getType(), so the order must follow the GEOMTYPE values: POLYGON is 2 and prints
    // "polygon". A new type needs an entry here.
    static const char* const names[] = {"point", "line string", "polygon", "rectangle"};
    const TERVACover cover = getCover();
    out << std::string(indent, ' ') << names[getType()];
    if (!cover.isNull())
        out << " (" << cover.getMinX() << ',' << cover.getMinY() << ")-(" << cover.getMaxX() << ','
            << cover.getMaxY() << ')';
    out << " status " << getStatus() << '\n';
}

// ---------------------------------------------------------------------------

TERVAPointGeometry::TERVAPointGeometry(double x, double y) : x_(x), y_(y) {
    GeosGeometry point;
    // A non-finite coordinate leaves the holder null, which setShape records as INVALID_GEOMETRY.
    if (finite(x, y)) point.reset(GEOSGeom_createPointFromXY_r(geos(), x, y));
    setShape(Shape::of(std::move(point)));
}

TERVAType<TERVAGeometry> TERVAPointGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVAPointGeometry(*this));
}

TERVALineStringGeometry::TERVALineStringGeometry(const double* xy, unsigned int pointCount)
    : pointCount_(pointCount) {
    GeosGeometry line;
    if (pointCount >= 2) {
        // A length above zero: some point differs from the first.
        bool moves = false;
        GeosSequence sequence = readPoints(xy, pointCount, false);
        // The test of sequence also protects the reads of xy, as readPoints gives null for a null
        // array. For the points 1,1 1,1 2,1 the loop passes i = 1 and stops after i = 2, where x
        // differs. If no point differs, the sequence is freed by its holder and the line stays
        // null.
        for (unsigned int i = 1; sequence && i < pointCount && !moves; ++i)
            moves = xy[2 * i] != xy[0] || xy[2 * i + 1] != xy[1];
        if (moves) line.reset(GEOSGeom_createLineString_r(geos(), sequence.release()));
    }
    setShape(Shape::of(std::move(line)));
}

void TERVALineStringGeometry::getXY(std::vector<double>& xy) const {
    xy.clear();
    if (getStatus() == 0 && getShape() != nullptr) writePoints(getShape()->geometry.get(), xy);
}

TERVAType<TERVAGeometry> TERVALineStringGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVALineStringGeometry(*this));
}

TERVAPolygonGeometry::TERVAPolygonGeometry(const double* xy, unsigned int pointCount) {
    GeosGeometry shell = readRing(xy, pointCount);
    // The ring is built without holes at first; addHoles later rebuilds the polygon around it.
    setShape(Shape::of(shell ? validPolygon(std::move(shell), {}) : GeosGeometry()));
}

long TERVAPolygonGeometry::addHole(const double* xy, unsigned int pointCount) {
    // The two parameters serve as arrays of length one, so a single hole follows the same
    // all-or-nothing path.
    return addHoles(&xy, &pointCount, 1);
}

long TERVAPolygonGeometry::addHoles(const double* const* xy, const unsigned int* pointCounts,
                                    unsigned int count) {
    if (getStatus() != 0) return getStatus();
    // Tested before the null check, so that null arrays are accepted when there is nothing to add.
    if (count == 0) return 0;
    if (xy == nullptr || pointCounts == nullptr) return TERVAHostStatus::INVALID_GEOMETRY;
    // A new polygon of copies of the rings and the new holes; this one stays
    // as it is until that is valid.
    const GEOSContextHandle_t context = geos();
    // Borrowed from the shape held now. It must not be used after setShape below, which may free
    // that shape.
    const GEOSGeometry* current = getShape()->geometry.get();
    GeosGeometry shell = cloneOf(GEOSGetExteriorRing_r(context, current));
    const int holeCount = GEOSGetNumInteriorRings_r(context, current);
    if (!shell || holeCount < 0) return TERVAHostStatus::GEOMETRY_FAILURE;
    std::vector<GeosGeometry> holes;
    holes.reserve(static_cast<std::size_t>(holeCount) + count);
    // Existing holes go in first, so their ring numbers stay the same. With two holes present and
    // three added, the new ones become rings 3 to 5 in getRingXY.
    for (int i = 0; i < holeCount; ++i) {
        holes.push_back(cloneOf(GEOSGetInteriorRingN_r(context, current, i)));
        if (!holes.back()) return TERVAHostStatus::GEOMETRY_FAILURE;
    }
    for (unsigned int i = 0; i < count; ++i) {
        holes.push_back(readRing(xy[i], pointCounts[i]));
        if (!holes.back()) return TERVAHostStatus::INVALID_GEOMETRY;
    }
    std::unique_ptr<Shape> shape = Shape::of(validPolygon(std::move(shell), std::move(holes)));
    if (!shape) return TERVAHostStatus::INVALID_GEOMETRY;
    // Reached only with a valid replacement; the returns above leave both the shape and the hole
    // count as they were.
    setShape(std::move(shape));
    holeCount_ += count;
    return 0;
}

void TERVAPolygonGeometry::getRingXY(unsigned int ring, std::vector<double>& xy) const {
    xy.clear();
    // Ring numbers run from 0 to holeCount_ inclusive. With two holes, ring 2 is interior ring 1
    // for GEOS, which counts holes from 0, and ring 3 gives an empty result.
    if (getStatus() != 0 || getShape() == nullptr || ring > holeCount_) return;
    const GEOSContextHandle_t context = geos();
    const GEOSGeometry* polygon = getShape()->geometry.get();
    writePoints(ring == 0 ? GEOSGetExteriorRing_r(context, polygon)
                          : GEOSGetInteriorRingN_r(context, polygon, static_cast<int>(ring - 1)),
                xy);
}

TERVAType<TERVAGeometry> TERVAPolygonGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVAPolygonGeometry(*this));
}

TERVARectangleGeometry::TERVARectangleGeometry(const TERVACover& cover) : rectangle_(cover) {
    const double x0 = cover.getMinX(), y0 = cover.getMinY();
    const double x1 = cover.getMaxX(), y1 = cover.getMaxY();
    GeosGeometry shape;
    if (!cover.isNull() && finite(x0, y0) && finite(x1, y1)) {
        const GEOSContextHandle_t context = geos();
        // A rectangle without width or height would be a polygon without area, so it is built as a
        // lower-dimensional shape. The cover 1,2 to 1,5 has equal x bounds and becomes the segment
        // between those two corners.
        if (x0 == x1 && y0 == y1) {
            shape.reset(GEOSGeom_createPointFromXY_r(context, x0, y0));
        } else if (x0 == x1 || y0 == y1) {
            const double xy[] = {x0, y0, x1, y1};
            GeosSequence sequence = readPoints(xy, 2, false);
            if (sequence) shape.reset(GEOSGeom_createLineString_r(context, sequence.release()));
        } else {
            shape.reset(GEOSGeom_createRectangle_r(context, x0, y0, x1, y1));
        }
    }
    setShape(Shape::of(std::move(shape)));
}

TERVACover TERVARectangleGeometry::getCover() const {
    // Returns the cover as it was given, not the bounds read back from GEOS.
    return getStatus() == 0 ? rectangle_ : TERVACover();
}

TERVAType<TERVAGeometry> TERVARectangleGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVARectangleGeometry(*this));
}

// ---- Prepared geometries ----------------------------------------------------

struct TERVAPreparedGeometry::Prepared {
    struct Deleter {
        void operator()(const GEOSPreparedGeometry* prepared) const {
            GEOSPreparedGeom_destroy_r(geos(), prepared);
        }
    };
    // The shape first: the prepared geometry points into it.
    std::shared_ptr<const TERVAGeometry::Shape> shape;
    // Members are destroyed in reverse order, so this one goes first, while the geometry it points
    // into is still alive.
    std::unique_ptr<const GEOSPreparedGeometry, Deleter> prepared;
};

TERVAPreparedGeometry::TERVAPreparedGeometry(const TERVAGeometry& geometry) {
    if (geometry.getStatus() != 0) {
        status_ = geometry.getStatus();
        return;
    }
    if (!geometry.shape_) {
        status_ = TERVAHostStatus::UNSUPPORTED;
        return;
    }
    prepared_.reset(new Prepared);
    // Sharing the shape lets the source be destroyed, or a polygon gain holes, without affecting
    // this object; it goes on answering for the shape it was made from.
    prepared_->shape = geometry.shape_;
    prepared_->prepared.reset(GEOSPrepare_r(geos(), geometry.shape_->geometry.get()));
    if (!prepared_->prepared) {
        prepared_.reset();
        status_ = TERVAHostStatus::GEOMETRY_FAILURE;
    }
}

TERVAPreparedGeometry::~TERVAPreparedGeometry() = default;

bool TERVAPreparedGeometry::relate(const TERVAGeometry& other, TERVA::GEOM_OPERATOR op,
                                   long& status) const {
    status = 0;
    // The constructor paths that leave prepared_ null set status_ to a non-zero value, so this
    // test also guards the dereference below.
    if (status_ != 0 || other.getStatus() != 0) {
        status = status_ != 0 ? status_ : other.getStatus();
        return false;
    }
    if (!other.shape_) {
        status = TERVAHostStatus::UNSUPPORTED;
        return false;
    }
    if (!knownOperator(op)) {
        status = TERVAHostStatus::INVALID_ARGUMENT;
        return false;
    }
    const GEOSContextHandle_t context = geos();
    const GEOSPreparedGeometry* prepared = prepared_->prepared.get();
    const GEOSGeometry* geometry = other.shape_->geometry.get();
    // The prepared geometry is the left operand: WITHIN asks whether it lies in the other
    // geometry, CONTAINS whether it holds the other.
    switch (op) {
        case TERVA::INTERSECTS:
            return answer(GEOSPreparedIntersects_r(context, prepared, geometry), status);
        case TERVA::WITHIN:
            return answer(GEOSPreparedWithin_r(context, prepared, geometry), status);
        case TERVA::CONTAINS:
            return answer(GEOSPreparedContains_r(context, prepared, geometry), status);
        case TERVA::DISJOINT:
            return answer(GEOSPreparedDisjoint_r(context, prepared, geometry), status);
        case TERVA::TOUCHES:
            return answer(GEOSPreparedTouches_r(context, prepared, geometry), status);
        case TERVA::EQUALS:
            break;  // GEOS prepares no equality test
    }
    // Reached for EQUALS, which is computed on the plain geometry kept beside the prepared one.
    return answer(geosRelate(prepared_->shape->geometry.get(), geometry, op), status);
}

}  // namespace TERVAPP_3_12_0
