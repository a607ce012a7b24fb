#pragma once

// Helpers shared by the parts of the GDAL plug-in: GDAL's one-time set-up,
// silencing its error printing for the length of a call, the failure detail
// of the calling thread, and paths of agent file records.

#include <string>

#include <cpl_error.h>

namespace terva_gdal {

// Registers GDAL's drivers, once per process (thread-safe).
void ensureGdal();

// While it lives, GDAL's errors on this thread go to no output (GDAL's
// quiet handler) instead of standard error, and they are reset when it is
// made, so that CPLGetLastErrorMsg tells of this call only.
class QuietGdalErrors {
public:
    QuietGdalErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

// While it lives, the GDAL configuration option `key` has `value` on this
// thread only (CPLSetThreadLocalConfigOption); what was set on this thread
// before comes back at the end.
class ThreadConfigOption {
public:
    ThreadConfigOption(const char* key, const char* value);
    ~ThreadConfigOption();
    ThreadConfigOption(const ThreadConfigOption&) = delete;
    ThreadConfigOption& operator=(const ThreadConfigOption&) = delete;

private:
    const char* key_;
    bool hadValue_ = false;
    std::string previous_;
};

// What the plug-in asks of GDAL while a map builds, to keep the work per
// data file independent of how many files there are and to do no work the
// map does not need:
// - GDAL_DISABLE_READDIR_ON_OPEN=YES: GDAL does not list a data file's
//   directory when it opens the file; drivers probe for the side-car files
//   they need (.shx, .dbf, .prj ...) by name instead. A listing per opened
//   file costs time in proportion to the directory's size, which made maps
//   of many files in one directory build in quadratic time.
// - USE_OSR_FIND_MATCHES=NO: the shapefile driver does not search PROJ's
//   database for the EPSG definition that matches each .prj. The map
//   compares CRSs by equivalence, which needs no code, and identifies only
//   its own CRS, once (see MapCrs).
class BuildSettings {
public:
    BuildSettings();

private:
    ThreadConfigOption noListing_;
    ThreadConfigOption noMatching_;
};

// The failure detail of the calling thread (see terva_plugin_status_detail).
void clearDetail();
// Sets the detail to `text`, its passwords masked (TERVAMaskPasswords), and
// returns `status`, for "return fail(...)".
long fail(long status, const std::string& text);
// As fail, about the file `path`, with GDAL's last error message on this
// thread: `context`, then the message when it names the file itself, else
// the path, ": " and the message (the path alone without a message).
long failWithGdal(long status, const std::string& context, const std::string& path);
// The detail, or null when there is none.
const char* detail();

// True when GDAL would read `path` over the network: a URL scheme followed
// by "//" anywhere in it ("http://", also inside "/vsizip//vsicurl/..."),
// one of GDAL's network file systems anywhere ("/vsicurl/", "/vsis3/" ...,
// any letter case), or a leading connection prefix of a network or database
// driver ("WMS:", "PG:" ...). Local names, drive letters ("C:\\") and the
// subdataset syntax of file formats ("NETCDF:file.nc:var") are not.
bool isNetworkPath(const std::string& path);

// A directory of an agent file record as a path of this platform: on POSIX
// systems every backslash becomes "/" (the agent file joins its directories
// with backslashes); on Windows it stays.
std::string platformPath(const char* path);

// `name` inside `directory` ("directory/name"); `name` alone when the
// directory is empty. A `name` that is already absolute is kept as it is.
std::string joinPath(const std::string& directory, const char* name);

bool isAbsolutePath(const char* path);

}  // namespace terva_gdal
