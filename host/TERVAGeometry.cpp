#include "TERVAGeometry.h"

#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <string>
#include <variant>

#include "TERVAHostStatus.h"

namespace TERVAPP_3_12_0 {

namespace bg = boost::geometry;

namespace {

using Point = bg::model::d2::point_xy<double>;
using Line = bg::model::linestring<Point>;
using Polygon = bg::model::polygon<Point>;  // clockwise, closed
using Ring = Polygon::ring_type;

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

template <typename Range>
void writePoints(const Range& points, std::vector<double>& xy) {
    xy.clear();
    xy.reserve(2 * points.size());
    for (const Point& p : points) {
        xy.push_back(p.x());
        xy.push_back(p.y());
    }
}

// Reads `pointCount` interleaved points; false on a null array or a
// non-finite coordinate.
template <typename Range>
bool readPoints(const double* xy, unsigned int pointCount, Range& points) {
    if (xy == nullptr) return false;
    points.reserve(pointCount + 1);
    for (unsigned int i = 0; i < pointCount; ++i) {
        const double x = xy[2 * i], y = xy[2 * i + 1];
        if (!finite(x, y)) return false;
        points.push_back(Point(x, y));
    }
    return true;
}

// A closed ring of a polygon, in the model's orientation; false when the
// input is not a usable ring.
bool readRing(const double* xy, unsigned int pointCount, Ring& ring) {
    if (pointCount < 3 || !readPoints(xy, pointCount, ring)) return false;
    if (!bg::equals(ring.front(), ring.back())) ring.push_back(ring.front());
    if (ring.size() < 4) return false;
    return true;
}

// DE-9IM matrix cells, row-major: II IB IE BI BB BE EI EB EE.
enum { II = 0, IB = 1, IE = 2, BI = 3, BB = 4, BE = 5, EI = 6, EB = 7, EE = 8 };

bool meets(const std::string& m, int cell) { return m[cell] != 'F'; }

}  // namespace

struct TERVAGeometry::Shape {
    std::variant<Point, Line, Polygon> geometry;
};

TERVAGeometry::TERVAGeometry() = default;

TERVAGeometry::TERVAGeometry(const TERVAGeometry& other)
    : TERVAObject(other), shape_(other.shape_ ? new Shape(*other.shape_) : nullptr) {
    setStatus(other.getStatus());
}

TERVAGeometry::~TERVAGeometry() = default;

void TERVAGeometry::setShape(std::unique_ptr<Shape> shape) {
    shape_ = std::move(shape);
    setStatus(shape_ ? 0 : TERVAHostStatus::INVALID_GEOMETRY);
}

TERVAType<TERVAGeometry> TERVAGeometry::create(const TERVACover& cover, long& status) {
    status = 0;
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
    if (getStatus() != 0 || other.getStatus() != 0) {
        status = getStatus() != 0 ? getStatus() : other.getStatus();
        return false;
    }
    if (!shape_ || !other.shape_) {
        status = TERVAHostStatus::UNSUPPORTED;
        return false;
    }
    switch (op) {
        case TERVA::INTERSECTS:
        case TERVA::WITHIN:
        case TERVA::CONTAINS:
        case TERVA::DISJOINT:
        case TERVA::TOUCHES:
        case TERVA::EQUALS:
            break;
        default:
            status = TERVAHostStatus::INVALID_ARGUMENT;
            return false;
    }

    std::string m;
    try {
        m = std::visit([](const auto& a, const auto& b) { return bg::relation(a, b).str(); },
                       shape_->geometry, other.shape_->geometry);
    } catch (const std::exception&) {
        status = TERVAHostStatus::GEOMETRY_FAILURE;
        return false;
    }
    if (m.size() != 9) {
        status = TERVAHostStatus::GEOMETRY_FAILURE;
        return false;
    }

    const bool intersects = meets(m, II) || meets(m, IB) || meets(m, BI) || meets(m, BB);
    switch (op) {
        case TERVA::INTERSECTS:
            return intersects;
        case TERVA::DISJOINT:
            return !intersects;
        case TERVA::WITHIN:
            return meets(m, II) && !meets(m, IE) && !meets(m, BE);
        case TERVA::CONTAINS:
            return meets(m, II) && !meets(m, EI) && !meets(m, EB);
        case TERVA::TOUCHES:
            return !meets(m, II) && intersects;
        case TERVA::EQUALS:
            return meets(m, II) && !meets(m, IE) && !meets(m, BE) && !meets(m, EI) && !meets(m, EB);
    }
    return false;
}

TERVACover TERVAGeometry::getCover() const {
    if (!shape_ || getStatus() != 0) return TERVACover();
    struct Bounds {
        double minX, minY, maxX, maxY;
        void add(const Point& p) {
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    };
    Bounds b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    if (const Point* point = std::get_if<Point>(&shape_->geometry)) {
        b.add(*point);
    } else if (const Line* line = std::get_if<Line>(&shape_->geometry)) {
        for (const Point& p : *line) b.add(p);
    } else {
        // The holes lie inside the outer ring.
        for (const Point& p : std::get<Polygon>(shape_->geometry).outer()) b.add(p);
    }
    return TERVACover(b.minX, b.minY, b.maxX, b.maxY);
}

void TERVAGeometry::print(std::ostream& out, unsigned int indent) const {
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
    std::unique_ptr<Shape> shape;
    if (finite(x, y)) shape.reset(new Shape{Point(x, y)});
    setShape(std::move(shape));
}

TERVAType<TERVAGeometry> TERVAPointGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVAPointGeometry(*this));
}

TERVALineStringGeometry::TERVALineStringGeometry(const double* xy, unsigned int pointCount)
    : pointCount_(pointCount) {
    Line line;
    std::unique_ptr<Shape> shape;
    if (pointCount >= 2 && readPoints(xy, pointCount, line) && bg::length(line) > 0.0)
        shape.reset(new Shape{std::move(line)});
    setShape(std::move(shape));
}

void TERVALineStringGeometry::getXY(std::vector<double>& xy) const {
    xy.clear();
    if (const Shape* shape = getShape())
        if (const Line* line = std::get_if<Line>(&shape->geometry)) writePoints(*line, xy);
}

TERVAType<TERVAGeometry> TERVALineStringGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVALineStringGeometry(*this));
}

TERVAPolygonGeometry::TERVAPolygonGeometry(const double* xy, unsigned int pointCount) {
    std::unique_ptr<Shape> shape;
    try {
        Polygon polygon;
        if (readRing(xy, pointCount, polygon.outer())) {
            bg::correct(polygon);
            if (bg::is_valid(polygon)) shape.reset(new Shape{std::move(polygon)});
        }
    } catch (const std::exception&) {
        shape.reset();
    }
    setShape(std::move(shape));
}

long TERVAPolygonGeometry::addHole(const double* xy, unsigned int pointCount) {
    if (getStatus() != 0) return getStatus();
    Shape* shape = getShape();
    try {
        Polygon polygon = std::get<Polygon>(shape->geometry);
        polygon.inners().emplace_back();
        if (!readRing(xy, pointCount, polygon.inners().back()))
            return TERVAHostStatus::INVALID_GEOMETRY;
        bg::correct(polygon);
        if (!bg::is_valid(polygon)) return TERVAHostStatus::INVALID_GEOMETRY;
        shape->geometry = std::move(polygon);
    } catch (const std::exception&) {
        return TERVAHostStatus::GEOMETRY_FAILURE;
    }
    ++holeCount_;
    return 0;
}

void TERVAPolygonGeometry::getRingXY(unsigned int ring, std::vector<double>& xy) const {
    xy.clear();
    const Shape* shape = getShape();
    const Polygon* polygon = shape != nullptr ? std::get_if<Polygon>(&shape->geometry) : nullptr;
    if (polygon == nullptr) return;
    if (ring == 0)
        writePoints(polygon->outer(), xy);
    else if (ring <= polygon->inners().size())
        writePoints(polygon->inners()[ring - 1], xy);
}

TERVAType<TERVAGeometry> TERVAPolygonGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVAPolygonGeometry(*this));
}

TERVARectangleGeometry::TERVARectangleGeometry(const TERVACover& cover) : rectangle_(cover) {
    const double x0 = cover.getMinX(), y0 = cover.getMinY();
    const double x1 = cover.getMaxX(), y1 = cover.getMaxY();
    std::unique_ptr<Shape> shape;
    if (!cover.isNull() && finite(x0, y0) && finite(x1, y1)) {
        if (x0 == x1 && y0 == y1) {
            shape.reset(new Shape{Point(x0, y0)});
        } else if (x0 == x1 || y0 == y1) {
            Line line;
            line.push_back(Point(x0, y0));
            line.push_back(Point(x1, y1));
            shape.reset(new Shape{std::move(line)});
        } else {
            Polygon polygon;
            bg::convert(bg::model::box<Point>(Point(x0, y0), Point(x1, y1)), polygon);
            shape.reset(new Shape{std::move(polygon)});
        }
    }
    setShape(std::move(shape));
}

TERVACover TERVARectangleGeometry::getCover() const {
    return getStatus() == 0 ? rectangle_ : TERVACover();
}

TERVAType<TERVAGeometry> TERVARectangleGeometry::copy() const {
    return TERVAType<TERVAGeometry>(new TERVARectangleGeometry(*this));
}

}  // namespace TERVAPP_3_12_0
