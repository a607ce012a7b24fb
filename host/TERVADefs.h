#pragma once

// Enumerations shared by the host services and the layer library.

namespace TERVAPP_3_12_0 {

struct TERVA {
    // Which end of a list an element is added at.
    enum WHICH_END { HEAD = 0, TAIL = 1 };

    // How a map is opened. The layer library passes the value through to the
    // map without interpreting it.
    enum OPEN_MODE { READ_ONLY = 0, READ_WRITE = 1, CREATE = 2 };

    // Relation tests between two geometries (TERVAGeometry::relate).
    // DISJOINT (3) is the one the layer feature uses for its XY test.
    enum GEOM_OPERATOR {
        INTERSECTS = 0,  // the geometries share at least one point
        WITHIN = 1,      // this geometry lies inside the other
        CONTAINS = 2,    // the other geometry lies inside this one
        DISJOINT = 3,    // the geometries share no point
        TOUCHES = 4,     // they meet on their boundaries only
        EQUALS = 5       // they cover the same points
    };
};

}  // namespace TERVAPP_3_12_0
