#pragma once

#include <memory>
#include <vector>

#include "TERVACover.h"
#include "TERVADefs.h"
#include "TERVAHostExport.h"
#include "TERVAObject.h"
#include "TERVAType.h"

namespace TERVAPP_3_12_0 {

// A planar shape: a point, a line string, a polygon (with optional holes) or
// a rectangle. Geometries are immutable once built, except for holes added to
// a polygon.
//
// The geometry engine is GEOS (its reentrant C API), the engine of GDAL,
// PostGIS and QGIS, so that validity and relations here are theirs.
//
// Every concrete geometry checks its input when it is built and reports the
// result in its status: TERVAHostStatus::INVALID_GEOMETRY for a null
// coordinate array, too few points, a non-finite coordinate, a line of zero
// length, or a polygon that GEOS does not call valid (a ring that crosses
// itself, a ring without area, a hole outside its shell ...). A geometry
// whose status is not 0 relates to nothing.
//
// Relations follow the usual definitions for planar geometries (the
// dimensionally extended nine-intersection model): boundaries are the end
// points of a line string and the rings of a polygon; a point has no
// boundary. A rectangle whose cover is a segment or a point behaves as that
// segment or point.
//
// Thread-safety: a geometry may be read (related, copied, asked for its
// cover) from several threads at once; it is never changed by a read.
// Each thread runs GEOS in a context of its own, made on the thread's first
// use and released when the thread ends. addHole is a change: it must not
// run while another thread reads the same polygon. A copy shares the
// built shape with its source (the shape is immutable; addHole builds a new
// one), so copying costs no coordinates. Prepared geometries
// (TERVAPreparedGeometry) are not shared between threads.
class TERVAHOST_EXPORT TERVAGeometry : public TERVAObject {
public:
    enum GEOMTYPE { POINT = 0, LINESTRING = 1, POLYGON = 2, RECTANGLE = 3 };

    ~TERVAGeometry() override;

    // A rectangle geometry (TERVARectangleGeometry) of `cover`, owned by the
    // caller; status 0. A null cover or one with a non-finite bound gives an
    // empty holder and TERVAHostStatus::INVALID_ARGUMENT.
    static TERVAType<TERVAGeometry> create(const TERVACover& cover, long& status);

    // Tests `this <op> other`:
    //   INTERSECTS  they share at least one point;
    //   DISJOINT    they share no point;
    //   WITHIN      every point of this lies in the other, and their
    //               interiors meet;
    //   CONTAINS    the other lies within this;
    //   TOUCHES     they meet, but only on their boundaries;
    //   EQUALS      they hold the same points.
    // Status 0 on success; on failure the answer is false and `status` is
    // the status of a geometry that is not valid (either one), or
    // TERVAHostStatus::INVALID_ARGUMENT (unknown operator),
    // TERVAHostStatus::UNSUPPORTED (a geometry class that this base cannot
    // read; such a class overrides relate), or
    // TERVAHostStatus::GEOMETRY_FAILURE (the geometry engine failed).
    virtual bool relate(const TERVAGeometry& other, TERVA::GEOM_OPERATOR op, long& status) const;

    // The bounding rectangle; the null cover for a geometry that is not
    // valid.
    virtual TERVACover getCover() const;

    virtual GEOMTYPE getType() const = 0;

    // A heap copy of the same concrete type, owned by the caller.
    virtual TERVAType<TERVAGeometry> copy() const = 0;

    // Prints the type, the cover and the status.
    void print(std::ostream& out, unsigned int indent = 0) const override;

protected:
    // For derived classes outside this library: such a geometry has no shape
    // that this base can read, so it overrides relate and getCover.
    TERVAGeometry();
    // A copy of the shape (shared, see above). The copy keeps the source's
    // status: a geometry's status describes its content.
    TERVAGeometry(const TERVAGeometry& other);
    TERVAGeometry& operator=(const TERVAGeometry&) = delete;

    // The shape in the geometry engine's terms; defined in the library only.
    // setShape(null) marks the geometry as not valid.
    struct Shape;
    void setShape(std::unique_ptr<Shape> shape);
    const Shape* getShape() const { return shape_.get(); }

private:
    friend class TERVAPreparedGeometry;
    // Immutable once set; shared by copies.
    std::shared_ptr<const Shape> shape_;
};

// A point.
class TERVAHOST_EXPORT TERVAPointGeometry : public TERVAGeometry {
public:
    TERVAPointGeometry(double x, double y);
    TERVAPointGeometry(const TERVAPointGeometry& other) = default;

    double getX() const { return x_; }
    double getY() const { return y_; }

    GEOMTYPE getType() const override { return POINT; }
    TERVAType<TERVAGeometry> copy() const override;

private:
    double x_, y_;
};

// A line string through `pointCount` points, given as `xy`: x0, y0, x1, y1,
// ... (2 * pointCount values, which are copied). At least two points and a
// length above zero.
class TERVAHOST_EXPORT TERVALineStringGeometry : public TERVAGeometry {
public:
    TERVALineStringGeometry(const double* xy, unsigned int pointCount);
    TERVALineStringGeometry(const TERVALineStringGeometry& other) = default;

    unsigned int getPointCount() const { return pointCount_; }

    // Replaces the content of `xy` with the points as they were given (x0,
    // y0, x1, y1, ...); empty for a line string that is not valid.
    void getXY(std::vector<double>& xy) const;

    GEOMTYPE getType() const override { return LINESTRING; }
    TERVAType<TERVAGeometry> copy() const override;

private:
    unsigned int pointCount_;
};

// A polygon: an outer ring of `pointCount` points given as `xy` (x0, y0, x1,
// y1, ...; copied), closed automatically when its last point differs from
// its first, in either orientation. The ring must be simple and enclose an
// area, as GEOS tests it (two distinct vertices however close are two
// vertices).
class TERVAHOST_EXPORT TERVAPolygonGeometry : public TERVAGeometry {
public:
    TERVAPolygonGeometry(const double* xy, unsigned int pointCount);
    TERVAPolygonGeometry(const TERVAPolygonGeometry& other) = default;

    // Adds a hole, given like the outer ring. The polygon must stay valid
    // with it (the hole inside the outer ring, apart from the other holes,
    // touching them in single points at most). Returns 0, or
    // TERVAHostStatus::INVALID_GEOMETRY (bad ring, or the polygon would not
    // be valid with it; the polygon is then unchanged) or the polygon's own
    // status when that is not 0.
    long addHole(const double* xy, unsigned int pointCount);

    // Adds `count` holes at once, hole i given as `xy[i]` with
    // `pointCounts[i]` points, like addHole: all of them, or none (the
    // polygon unchanged) when a ring is not usable or the polygon would not
    // be valid with them. The polygon's validity is tested once, so this is
    // the way to add many holes. Null arrays with a count of 0 add nothing.
    long addHoles(const double* const* xy, const unsigned int* pointCounts, unsigned int count);

    unsigned int getHoleCount() const { return holeCount_; }

    // Replaces the content of `xy` with the points of ring `ring` (0 the
    // outer ring, 1 to getHoleCount() the holes in the order they were
    // added), closed (the last point repeats the first), in an orientation
    // of the geometry's choosing. Empty for a ring number without a ring and
    // for a polygon that is not valid.
    void getRingXY(unsigned int ring, std::vector<double>& xy) const;

    GEOMTYPE getType() const override { return POLYGON; }
    TERVAType<TERVAGeometry> copy() const override;

private:
    unsigned int holeCount_ = 0;
};

// An axis-aligned rectangle, as made by TERVAGeometry::create. A cover of
// zero width or height makes a segment, one of both a point. A null cover or
// a non-finite bound gives status TERVAHostStatus::INVALID_GEOMETRY.
class TERVAHOST_EXPORT TERVARectangleGeometry : public TERVAGeometry {
public:
    explicit TERVARectangleGeometry(const TERVACover& cover);
    TERVARectangleGeometry(const TERVARectangleGeometry& other) = default;

    const TERVACover& getRectangle() const { return rectangle_; }

    TERVACover getCover() const override;
    GEOMTYPE getType() const override { return RECTANGLE; }
    TERVAType<TERVAGeometry> copy() const override;

private:
    TERVACover rectangle_;
};

}  // namespace TERVAPP_3_12_0
