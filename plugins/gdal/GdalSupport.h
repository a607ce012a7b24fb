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

// While it lives, GDAL does not list a data file's directory when it opens
// the file (GDAL_DISABLE_READDIR_ON_OPEN=YES on this thread only): drivers
// probe for the side-car files they need (.shx, .dbf, .prj ...) by name
// instead. A listing per opened file costs time in proportion to the
// directory's size, so a map of many files in one directory would build in
// quadratic time. What was set on this thread before comes back at the end.
class NoDirectoryListing {
public:
    NoDirectoryListing();
    ~NoDirectoryListing();
    NoDirectoryListing(const NoDirectoryListing&) = delete;
    NoDirectoryListing& operator=(const NoDirectoryListing&) = delete;

private:
    bool hadValue_ = false;
    std::string previous_;
};

// The failure detail of the calling thread (see terva_plugin_status_detail).
void clearDetail();
// Sets the detail to `text` and returns `status`, for "return fail(...)".
long fail(long status, const std::string& text);
// As fail, about the file `path`, with GDAL's last error message on this
// thread: `context`, then the message when it names the file itself, else
// the path, ": " and the message (the path alone without a message).
long failWithGdal(long status, const std::string& context, const std::string& path);
// The detail, or null when there is none.
const char* detail();

// A directory of an agent file record as a path of this platform: on POSIX
// systems every backslash becomes "/" (the agent file joins its directories
// with backslashes); on Windows it stays.
std::string platformPath(const char* path);

// `name` inside `directory` ("directory/name"); `name` alone when the
// directory is empty. A `name` that is already absolute is kept as it is.
std::string joinPath(const std::string& directory, const char* name);

bool isAbsolutePath(const char* path);

}  // namespace terva_gdal
