/*
 * Checks how point, line, polygon and rectangle geometries relate to each other, plain and
 * prepared, and how they report input they refuse. One table of named pairs, each with six
 * expected answers, drives the plain, the prepared and the concurrent test; a factory turns the
 * names into fresh objects, so those tests share no geometry. Each pair is asked in both
 * directions, the second time with the converse operator, so one row covers both argument orders.
 * The other tests build their geometries by hand and cover creation from a cover, status codes,
 * foreign subclasses, holes and copies.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAGeometry.h"
#include "TERVAHostStatus.h"
#include "TERVAPreparedGeometry.h"

using namespace TERVAPP_3_12_0;

namespace {

// Builds the test geometries by name.
std::unique_ptr<TERVAGeometry> make(const std::string& name) {
    // Coordinates as x0, y0, x1, y1, ...
    static const double diagonal[] = {0, 0, 10, 10};
    // Runs along the bottom side of square and meets diagonal only in (0,0), so both pairs touch
    // without either lying within the other.
    static const double lowerEdge[] = {0, 0, 10, 0};
    static const double farLine[] = {20, 20, 30, 25};
    // Part of diagonal that reaches neither of its ends, which makes it WITHIN diagonal but not
    // EQUALS.
    static const double shortInside[] = {2, 2, 3, 3};
    static const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};  // counter-clockwise, open
    static const double neighbour[] = {10, 0, 20, 0, 20, 10, 10, 10, 10, 0};  // shares an edge
    // The rings differ in winding and in whether the first point is repeated at the end, so the
    // table also shows that neither changes an answer.
    static const double innerSquare[] = {2, 2, 2, 8, 8, 8, 8, 2, 2, 2};       // clockwise, closed
    // Has the same corners as rect(4,4,6,6): that rectangle fills the hole and meets
    // squareWithHole only along the hole's boundary.
    static const double hole[] = {4, 4, 6, 4, 6, 6, 4, 6};

    if (name == "point(5,5)") return std::make_unique<TERVAPointGeometry>(5, 5);
    if (name == "point(0,0)") return std::make_unique<TERVAPointGeometry>(0, 0);
    if (name == "point(50,50)") return std::make_unique<TERVAPointGeometry>(50, 50);
    // The second argument counts points, not doubles: diagonal holds four doubles and is passed as
    // 2.
    if (name == "diagonal") return std::make_unique<TERVALineStringGeometry>(diagonal, 2);
    if (name == "lowerEdge") return std::make_unique<TERVALineStringGeometry>(lowerEdge, 2);
    if (name == "farLine") return std::make_unique<TERVALineStringGeometry>(farLine, 2);
    if (name == "shortInside") return std::make_unique<TERVALineStringGeometry>(shortInside, 2);
    if (name == "square") return std::make_unique<TERVAPolygonGeometry>(square, 4);
    if (name == "neighbour") return std::make_unique<TERVAPolygonGeometry>(neighbour, 5);
    if (name == "innerSquare") return std::make_unique<TERVAPolygonGeometry>(innerSquare, 5);
    if (name == "squareWithHole") {
        auto polygon = std::make_unique<TERVAPolygonGeometry>(square, 4);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_EQ(0, polygon->addHole(hole, 4));
        return polygon;
    }
    if (name == "rect(0,0,10,10)")
        return std::make_unique<TERVARectangleGeometry>(TERVACover(0, 0, 10, 10));
    if (name == "rect(8,0,10,2)")
        return std::make_unique<TERVARectangleGeometry>(TERVACover(8, 0, 10, 2));
    if (name == "rect(4,4,6,6)")
        return std::make_unique<TERVARectangleGeometry>(TERVACover(4, 4, 6, 6));
    if (name == "rect(10,0,20,10)")
        return std::make_unique<TERVARectangleGeometry>(TERVACover(10, 0, 20, 10));
    if (name == "segment(0,5,10,5)")  // a rectangle of zero height
        return std::make_unique<TERVARectangleGeometry>(TERVACover(0, 5, 10, 5));
    if (name == "dot(5,5)")  // a rectangle of zero size
        return std::make_unique<TERVARectangleGeometry>(TERVACover(5, 5, 5, 5));
    // ADD_FAILURE lets the function go on, so a mistyped name yields null. The plain and prepared
    // table tests stop on that null through ASSERT_TRUE(a && b).
    ADD_FAILURE() << "no geometry " << name;
    return nullptr;
}

// Used only for failure messages. The switch has no default, so a compiler can warn about an
// enumerator without a case; a value outside the enumerators falls through to "?".
const char* opName(TERVA::GEOM_OPERATOR op) {
    switch (op) {
        case TERVA::INTERSECTS:
            return "INTERSECTS";
        case TERVA::WITHIN:
            return "WITHIN";
        case TERVA::CONTAINS:
            return "CONTAINS";
        case TERVA::DISJOINT:
            return "DISJOINT";
        case TERVA::TOUCHES:
            return "TOUCHES";
        case TERVA::EQUALS:
            return "EQUALS";
    }
    return "?";
}

// The converse of each operator: a op b == b converse(op) a.
TERVA::GEOM_OPERATOR converse(TERVA::GEOM_OPERATOR op) {
    // Only WITHIN and CONTAINS swap roles when the operands do. The other four operators are
    // symmetric and come back unchanged.
    if (op == TERVA::WITHIN) return TERVA::CONTAINS;
    if (op == TERVA::CONTAINS) return TERVA::WITHIN;
    return op;
}

// a and b are names that make() knows. answers needs six characters, because the loops read
// indexes 0 to 5 and take '1' as true and anything else as false. "100010", for example, means
// INTERSECTS and TOUCHES hold and nothing else does.
struct Relation {
    const char* a;
    const char* b;
    // Expected answers in the order INTERSECTS, WITHIN, CONTAINS, DISJOINT,
    // TOUCHES, EQUALS, as "1"/"0".
    const char* answers;
};

// The answers in a row must agree with each other: DISJOINT is the opposite of INTERSECTS, EQUALS
// comes with both WITHIN and CONTAINS, and TOUCHES excludes both of them. Contact with the
// boundary alone is not WITHIN, so a point on a corner gives "100010" while one in the interior
// gives "110000".
const Relation relations[] = {
    // point / point
    {"point(5,5)", "point(5,5)", "111001"},
    {"point(5,5)", "point(0,0)", "000100"},
    // point / line
    {"point(5,5)", "diagonal", "110000"},
    {"point(0,0)", "diagonal", "100010"},  // on the end point: boundary only
    {"point(50,50)", "diagonal", "000100"},
    // point / polygon and rectangle
    {"point(5,5)", "square", "110000"},
    {"point(0,0)", "square", "100010"},          // on a corner: boundary only
    {"point(5,5)", "squareWithHole", "000100"},  // inside the hole
    {"point(5,5)", "rect(0,0,10,10)", "110000"},
    {"point(50,50)", "rect(0,0,10,10)", "000100"},
    // line / line
    {"diagonal", "diagonal", "111001"},
    {"diagonal", "lowerEdge", "100010"},  // share the end point (0,0)
    {"shortInside", "diagonal", "110000"},
    {"farLine", "diagonal", "000100"},
    // line / polygon and rectangle
    {"diagonal", "square", "110000"},
    {"lowerEdge", "square", "100010"},         // along the boundary only
    {"diagonal", "squareWithHole", "100000"},  // crosses the hole
    {"diagonal", "rect(8,0,10,2)", "000100"},  // inside the cover, outside the rectangle
    {"diagonal", "rect(4,4,6,6)", "100000"},
    {"diagonal", "segment(0,5,10,5)", "100000"},
    // polygon / polygon
    {"square", "square", "111001"},
    {"innerSquare", "square", "110000"},
    {"square", "neighbour", "100010"},              // share an edge
    {"squareWithHole", "rect(4,4,6,6)", "100010"},  // the hole exactly
    {"square", "rect(0,0,10,10)", "111001"},
    {"square", "rect(10,0,20,10)", "100010"},
    {"innerSquare", "rect(8,0,10,2)", "100010"},  // corner (8,2)
    // rectangle / rectangle, degenerate ones included
    {"rect(0,0,10,10)", "rect(4,4,6,6)", "101000"},
    {"rect(0,0,10,10)", "rect(10,0,20,10)", "100010"},
    {"dot(5,5)", "point(5,5)", "111001"},
    {"dot(5,5)", "segment(0,5,10,5)", "110000"},
    {"rect(8,0,10,2)", "rect(4,4,6,6)", "000100"},
};

// Must keep the order of the characters in Relation::answers, since one index i selects both the
// operator and its expected answer. The loops run to a fixed 6, so a further operator needs a
// change there and in each row too.
const TERVA::GEOM_OPERATOR operators[] = {TERVA::INTERSECTS, TERVA::WITHIN,  TERVA::CONTAINS,
                                          TERVA::DISJOINT,   TERVA::TOUCHES, TERVA::EQUALS};

}  // namespace

// Asks a op b and then b converse(op) a, and expects the same answer from both. In the row
// shortInside / diagonal, "110000", index 1 demands that shortInside is WITHIN diagonal and that
// diagonal CONTAINS shortInside.
TEST(TERVAGeometryTest, RelationsBetweenEveryKindBothWays) {
    for (const Relation& r : relations) {
        auto a = make(r.a), b = make(r.b);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(0, a->getStatus()) << r.a;
        ASSERT_EQ(0, b->getStatus()) << r.b;
        for (int i = 0; i < 6; ++i) {
            const TERVA::GEOM_OPERATOR op = operators[i];
            const bool expected = r.answers[i] == '1';
            // Starts at -1 so that the first relate has to write 0; a call that left status alone
            // would fail the check.
            long status = -1;
            EXPECT_EQ(expected, a->relate(*b, op, status))
                << r.a << ' ' << opName(op) << ' ' << r.b;
            EXPECT_EQ(0, status);
            EXPECT_EQ(expected, b->relate(*a, converse(op), status))
                << r.b << ' ' << opName(converse(op)) << ' ' << r.a;
            EXPECT_EQ(0, status);
        }
    }
}

// Each side is prepared in turn and related to the plain form of the other, so every geometry in
// the table also plays the prepared part. The expected answers are those of the plain test, which
// ties the two ways of asking together.
TEST(TERVAGeometryTest, PreparedGeometriesAnswerAsRelateDoes) {
    for (const Relation& r : relations) {
        auto a = make(r.a), b = make(r.b);
        ASSERT_TRUE(a && b);
        // One prepared object serves all six operators, so an answer must not depend on which
        // operators were asked before.
        const TERVAPreparedGeometry preparedA(*a), preparedB(*b);
        ASSERT_EQ(0, preparedA.getStatus()) << r.a;
        ASSERT_EQ(0, preparedB.getStatus()) << r.b;
        for (int i = 0; i < 6; ++i) {
            const TERVA::GEOM_OPERATOR op = operators[i];
            const bool expected = r.answers[i] == '1';
            long status = -1;
            EXPECT_EQ(expected, preparedA.relate(*b, op, status))
                << "prepared " << r.a << ' ' << opName(op) << ' ' << r.b;
            EXPECT_EQ(0, status);
            EXPECT_EQ(expected, preparedB.relate(*a, converse(op), status))
                << "prepared " << r.b << ' ' << opName(converse(op)) << ' ' << r.a;
            EXPECT_EQ(0, status);
        }
    }
}

TEST(TERVAGeometryTest, APreparedGeometryOutlivesItsSourceAndKeepsItsErrors) {
    // The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5), which makes the ring invalid.
    const double bowTie[] = {0, 0, 10, 10, 10, 0, 0, 10};
    const TERVAPolygonGeometry invalid(bowTie, 4);
    const TERVAPreparedGeometry preparedInvalid(invalid);
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, preparedInvalid.getStatus());
    const TERVAPointGeometry point(5, 5);
    long status = 0;
    // False here does not mean that the two intersect: with an invalid operand even DISJOINT is
    // false, and only status tells the cases apart.
    EXPECT_FALSE(preparedInvalid.relate(point, TERVA::DISJOINT, status));
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, status);

    auto square = make("square");
    const TERVAPreparedGeometry prepared(*square);
    // Destroys the source before the next relate, so the prepared geometry must hold whatever it
    // needs itself; a bare reference to the source would dangle here.
    square.reset();
    EXPECT_TRUE(prepared.relate(point, TERVA::CONTAINS, status));
    EXPECT_EQ(0, status);
    // A valid prepared geometry still reports an invalid partner, so the status covers both
    // operands.
    EXPECT_FALSE(prepared.relate(invalid, TERVA::INTERSECTS, status));
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, status);
    EXPECT_FALSE(prepared.relate(point, static_cast<TERVA::GEOM_OPERATOR>(17), status));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
}

// Geometries shared by several threads, each relating all of them at once
// (plain and prepared), give the answers of one thread.
TEST(TERVAGeometryTest, ConcurrentRelationsGiveTheSingleThreadAnswers) {
    // Filled completely before the first thread starts. The threads only read the vectors and the
    // geometries in them, so they take no lock.
    std::vector<std::unique_ptr<TERVAGeometry>> as, bs;
    for (const Relation& r : relations) {
        as.push_back(make(r.a));
        bs.push_back(make(r.b));
    }
    constexpr int kThreads = 6, kRounds = 40;
    // One counter per thread: separate elements can be written without synchronisation, and they
    // are read only after the join.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop variable goes on changing while the threads run; the
    // rest is captured by reference and must outlive the threads.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t k = 0; k < as.size(); ++k) {
                    // Every thread prepares its own, and copies share shapes.
                    const TERVAType<TERVAGeometry> copy = as[k]->copy();
                    // Built again in each round from a geometry the other threads are using at the
                    // same moment, so preparing runs concurrently with relating as well.
                    const TERVAPreparedGeometry prepared(*bs[k]);
                    for (int i = 0; i < 6; ++i) {
                        const bool expected = relations[k].answers[i] == '1';
                        long status = 0;
                        // A wrong answer and a non-zero status count alike, once per call, so one
                        // pair can add at most 12 in a round.
                        if (copy->relate(*bs[k], operators[i], status) != expected || status != 0)
                            ++wrong[t];
                        // The prepared side is b, so the operator has to be turned round for the
                        // table's answer to apply.
                        if (prepared.relate(*as[k], converse(operators[i]), status) != expected ||
                            status != 0)
                            ++wrong[t];
                    }
                }
        });
    // Joining comes before the counters are read and before the vectors go out of scope;
    // destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

TEST(TERVAGeometryTest, CreateMakesARectangle) {
    long status = -1;
    TERVAType<TERVAGeometry> rectangle = TERVAGeometry::create(TERVACover(1, 2, 3, 4), status);
    EXPECT_EQ(0, status);
    ASSERT_TRUE(rectangle != nullptr);
    EXPECT_EQ(TERVAGeometry::RECTANGLE, rectangle->getType());
    EXPECT_EQ(TERVACover(1, 2, 3, 4), rectangle->getCover());

    const double inf = std::numeric_limits<double>::infinity();
    // A default-constructed cover and one with an infinite side are both refused with a null
    // result. status is set back to 0 in each pass, so the error code must come from that very
    // call.
    for (const TERVACover& bad : {TERVACover(), TERVACover(0, 0, inf, 1)}) {
        status = 0;
        EXPECT_TRUE(TERVAGeometry::create(bad, status) == nullptr);
        EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
    }
}

// Bad input does not stop construction: the object exists, carries INVALID_GEOMETRY and has a null
// cover. Relating it fails from either side.
TEST(TERVAGeometryTest, InvalidInputIsReportedAndRelatesToNothing) {
    const double nan = std::nan("");
    const double one[] = {1, 1};
    // Serves twice: as a line it has no length, and as a ring it has too few points.
    const double samePoints[] = {1, 1, 1, 1};
    const double withNan[] = {0, 0, nan, 1};
    const double bowTie[] = {0, 0, 10, 10, 10, 0, 0, 10};
    // All three points lie on y = 0, so the ring encloses no area.
    const double flat[] = {0, 0, 5, 0, 10, 0};
    struct Case {
        const char* what;
        std::unique_ptr<TERVAGeometry> geometry;
    };
    Case cases[] = {
        {"point with NaN", std::make_unique<TERVAPointGeometry>(nan, 0)},
        {"line of one point", std::make_unique<TERVALineStringGeometry>(one, 1)},
        {"line of zero length", std::make_unique<TERVALineStringGeometry>(samePoints, 2)},
        {"line with NaN", std::make_unique<TERVALineStringGeometry>(withNan, 2)},
        {"line without coordinates", std::make_unique<TERVALineStringGeometry>(nullptr, 3)},
        {"self-intersecting ring", std::make_unique<TERVAPolygonGeometry>(bowTie, 4)},
        {"ring without area", std::make_unique<TERVAPolygonGeometry>(flat, 3)},
        {"ring of two points", std::make_unique<TERVAPolygonGeometry>(samePoints, 2)},
        {"null rectangle", std::make_unique<TERVARectangleGeometry>(TERVACover())},
    };
    // Valid itself, so an error from relate can only stem from the other operand.
    TERVAPointGeometry good(0, 0);
    for (Case& c : cases) {
        EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, c.geometry->getStatus()) << c.what;
        EXPECT_TRUE(c.geometry->getCover().isNull()) << c.what;
        long status = 0;
        EXPECT_FALSE(c.geometry->relate(good, TERVA::DISJOINT, status)) << c.what;
        EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, status) << c.what;
        status = 0;
        // Together with the DISJOINT call above this shows both of two opposite operators
        // answering false, which valid operands never give.
        EXPECT_FALSE(good.relate(*c.geometry, TERVA::INTERSECTS, status)) << c.what;
        EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, status) << c.what;
        // A copy stays invalid.
        EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, c.geometry->copy()->getStatus()) << c.what;
    }
}

TEST(TERVAGeometryTest, UnknownOperatorAndForeignGeometry) {
    // A plug-in geometry that does not override relate.
    class Foreign : public TERVAGeometry {
    public:
        // Claims to be a POINT without deriving from TERVAPointGeometry, so the type value alone
        // does not make it usable as one. relate has to answer UNSUPPORTED.
        GEOMTYPE getType() const override { return POINT; }
        TERVAType<TERVAGeometry> copy() const override {
            return TERVAType<TERVAGeometry>(new Foreign);
        }
    };
    TERVAPointGeometry point(0, 0);
    long status = 0;
    EXPECT_FALSE(point.relate(point, static_cast<TERVA::GEOM_OPERATOR>(17), status));
    EXPECT_EQ(TERVAHostStatus::INVALID_ARGUMENT, status);
    Foreign foreign;
    EXPECT_FALSE(point.relate(foreign, TERVA::INTERSECTS, status));
    EXPECT_EQ(TERVAHostStatus::UNSUPPORTED, status);
    // Foreign sets no cover, and what it inherits then reports a null one.
    EXPECT_TRUE(foreign.getCover().isNull());
}

// The order of calls matters: one copy is taken before the first accepted hole and one after the
// last, and the same point is then related to both.
TEST(TERVAGeometryTest, HolesAreCheckedAndCopiesAreDeep) {
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const double hole[] = {4, 4, 6, 4, 6, 6, 4, 6};
    const double outside[] = {20, 20, 30, 20, 30, 30};
    TERVAPolygonGeometry polygon(square, 4);
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, polygon.addHole(outside, 3));
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, polygon.addHole(nullptr, 4));
    // Spans x from 5 to 15 and so crosses the shell's side at x = 10; a hole that is only partly
    // inside is refused.
    const double acrossTheShell[] = {5, 5, 15, 5, 15, 6, 5, 6};
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, polygon.addHole(acrossTheShell, 4));
    EXPECT_EQ(0u, polygon.getHoleCount());
    EXPECT_EQ(0, polygon.getStatus()) << "a refused hole leaves the polygon valid";

    TERVAType<TERVAGeometry> before = polygon.copy();
    ASSERT_EQ(0, polygon.addHole(hole, 4));
    EXPECT_EQ(1u, polygon.getHoleCount());
    // Covers 5 to 7 on both axes and shares the area from 5 to 6 with the hole already added.
    const double overlapping[] = {5, 5, 7, 5, 7, 7, 5, 7};
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, polygon.addHole(overlapping, 4));
    EXPECT_EQ(1u, polygon.getHoleCount());

    // Several holes at once: all of them, or none when one does not fit.
    const double left[] = {1, 1, 2, 1, 2, 2, 1, 2}, right[] = {8, 8, 9, 8, 9, 9};
    const double* const fitting[] = {left, right};
    // left would fit on its own, but overlapping collides with the existing hole, so neither is
    // kept and the count stays at 1.
    const double* const oneOverlaps[] = {left, overlapping};
    // Points per ring, in the order of the ring pointers: left has four and right, a triangle, has
    // three.
    const unsigned int counts[] = {4, 3}, fourEach[] = {4, 4};
    EXPECT_EQ(TERVAHostStatus::INVALID_GEOMETRY, polygon.addHoles(oneOverlaps, fourEach, 2));
    EXPECT_EQ(1u, polygon.getHoleCount());
    // With a count of zero the null arrays are accepted, and the call succeeds without adding a
    // hole.
    EXPECT_EQ(0, polygon.addHoles(nullptr, nullptr, 0));
    ASSERT_EQ(0, polygon.addHoles(fitting, counts, 2));
    EXPECT_EQ(3u, polygon.getHoleCount());
    long inHole = -1;
    EXPECT_TRUE(TERVAPointGeometry(1.5, 1.5).relate(polygon, TERVA::DISJOINT, inHole));
    // The triangle (8,8), (9,8), (9,9) lies below the line y = x, so (8.2,8.1) is strictly inside
    // the hole. On its edge the point would touch the polygon and not be disjoint.
    EXPECT_TRUE(TERVAPointGeometry(8.2, 8.1).relate(polygon, TERVA::DISJOINT, inHole));
    EXPECT_TRUE(TERVAPointGeometry(3, 3).relate(polygon, TERVA::WITHIN, inHole));
    EXPECT_EQ(0, inHole);

    TERVAPointGeometry centre(5, 5);
    long status = -1;
    EXPECT_TRUE(centre.relate(polygon, TERVA::DISJOINT, status));
    EXPECT_TRUE(centre.relate(*before, TERVA::WITHIN, status))
        << "the copy made before the hole has no hole";
    // Copied with three holes in place: the centre (5,5) falls into the hole from 4 to 6, while
    // the cover is still that of the shell.
    TERVAType<TERVAGeometry> after = polygon.copy();
    EXPECT_TRUE(centre.relate(*after, TERVA::DISJOINT, status));
    EXPECT_EQ(TERVACover(0, 0, 10, 10), after->getCover());

    // The points are (-1,3), (4,8) and (12,3). The middle one supplies the largest y, so the cover
    // must take in every point and not just the two ends.
    const double line[] = {-1, 3, 4, 8, 12, 3};
    TERVALineStringGeometry polyline(line, 3);
    EXPECT_EQ(3u, polyline.getPointCount());
    EXPECT_EQ(TERVACover(-1, 3, 12, 8), polyline.getCover());
    TERVAPointGeometry p(2, -3);
    EXPECT_EQ(TERVACover(2, -3, 2, -3), p.getCover());
}
