#pragma once

// The real-world sample data sets that scripts/fetch-testdata unpacks from
// Debian packages into TERVA_TESTDATA_DIR (a definition of the test
// program's build), by the name of their main file. A test that needs one
// skips with a message when it is not there:
//
//   const std::string world = terva_test::realData("world.gpkg");
//   if (world.empty()) GTEST_SKIP() << terva_test::realDataMissing("world.gpkg");

#include <sys/stat.h>

#include <cstring>
#include <string>

#ifndef TERVA_TESTDATA_DIR
#define TERVA_TESTDATA_DIR ""
#endif

namespace terva_test {

struct RealDataSet {
    const char* name;  // the file's own name
    const char* path;  // inside TERVA_TESTDATA_DIR
};

// Every data set the tests use, with the package folder it comes from.
inline const RealDataSet* realDataSets(std::size_t& count) {
    static const RealDataSet sets[] = {
        {"naturalearth_lowres.shp",
         "python3-geopandas/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/"
         "naturalearth_lowres.shp"},
        {"world.gpkg", "r-cran-spdata/usr/lib/R/site-library/spData/shapes/world.gpkg"},
        {"boston_tracts.shp",
         "r-cran-spdata/usr/lib/R/site-library/spData/shapes/boston_tracts.shp"},
        {"NY8_utm18.shp", "r-cran-spdata/usr/lib/R/site-library/spData/shapes/NY8_utm18.shp"},
        {"nc.shp", "r-cran-sf/usr/lib/R/site-library/sf/shape/nc.shp"},
        {"nc.gpkg", "r-cran-sf/usr/lib/R/site-library/sf/gpkg/nc.gpkg"},
        {"lux.shp", "r-cran-terra/usr/lib/R/site-library/terra/ex/lux.shp"},
        {"elev.tif", "r-cran-terra/usr/lib/R/site-library/terra/ex/elev.tif"},
        {"L7_ETMs.tif", "r-cran-stars/usr/lib/R/site-library/stars/tif/L7_ETMs.tif"},
    };
    count = sizeof sets / sizeof sets[0];
    return sets;
}

// The full path of the data set `name`, or "" when it is unknown or has not
// been fetched.
inline std::string realData(const char* name) {
    std::size_t count = 0;
    const RealDataSet* sets = realDataSets(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(sets[i].name, name) != 0) continue;
        const std::string path = std::string(TERVA_TESTDATA_DIR) + "/" + sets[i].path;
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? path : std::string();
    }
    return std::string();
}

// The skip message for a data set that is not there.
inline std::string realDataMissing(const char* name) {
    return std::string(name) + " is not in " + TERVA_TESTDATA_DIR +
           " (scripts/fetch-testdata unpacks it)";
}

}  // namespace terva_test
