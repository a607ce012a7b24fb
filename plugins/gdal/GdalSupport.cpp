/*
 * Keeps a failure detail for each thread, sets GDAL up, and classifies and joins paths. A failing
 * step calls fail or failWithGdal, which store the masked text in the thread's slot and give the
 * status back; detail reads the slot until clearDetail empties it or the next failure overwrites
 * it. The path functions keep no state and work on the text alone, without asking the file system.
 */
#include "GdalSupport.h"

#include <cctype>
#include <cstring>

#include <mutex>

#include <cpl_conv.h>
#include <gdal.h>

#include "TERVAPasswordMask.h"

namespace terva_gdal {

namespace {

// The flag is apart from the text so that a failure with an empty text still counts as a detail.
struct Detail {
    bool set = false;
    std::string text;
};

Detail& threadDetail() {
    thread_local Detail detail;
    return detail;
}

}  // namespace

void ensureGdal() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

ThreadConfigOption::ThreadConfigOption(const char* key, const char* value) : key_(key) {
    // The old value is copied because GDAL's own string may not outlive the set call below.
    if (const char* old = CPLGetThreadLocalConfigOption(key, nullptr)) {
        hadValue_ = true;
        previous_ = old;
    }
    CPLSetThreadLocalConfigOption(key, value);
}

ThreadConfigOption::~ThreadConfigOption() {
    // Null removes the option from this thread, so one that was unset before is unset again rather
    // than empty.
    CPLSetThreadLocalConfigOption(key_, hadValue_ ? previous_.c_str() : nullptr);
}

BuildSettings::BuildSettings()
    : noListing_("GDAL_DISABLE_READDIR_ON_OPEN", "YES"),
      noMatching_("USE_OSR_FIND_MATCHES", "NO") {}

void clearDetail() {
    Detail& d = threadDetail();
    d.set = false;
    d.text.clear();
}

long fail(long status, const std::string& text) {
    Detail& d = threadDetail();
    d.set = true;
    d.text = TERVAPP_3_12_0::TERVAMaskPasswords(text);
    return status;
}

long failWithGdal(long status, const std::string& context, const std::string& path) {
    const std::string message = CPLGetLastErrorMsg() != nullptr ? CPLGetLastErrorMsg() : "";
    if (message.empty()) return fail(status, context + path);
    // With the path "a.shp", the message "a.shp: not found" is used as it is, while "not found"
    // becomes "a.shp: not found", so the path shows once.
    if (message.find(path) != std::string::npos) return fail(status, context + message);
    return fail(status, context + path + ": " + message);
}

// The pointer leads into this thread's slot, so it holds only until the next fail or clearDetail
// on the same thread.
const char* detail() {
    const Detail& d = threadDetail();
    return d.set ? d.text.c_str() : nullptr;
}

bool isNetworkPath(const std::string& path) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("://") != std::string::npos) return true;
    // Without a closing slash the names also match variants such as "/vsicurl_streaming/".
    static const char* const kNetworkFileSystems[] = {"/vsicurl",  "/vsis3",      "/vsigs",
                                                      "/vsiaz",    "/vsiadls",    "/vsioss",
                                                      "/vsiswift", "/vsiwebhdfs", "/vsihdfs"};
    for (const char* system : kNetworkFileSystems)
        if (lower.find(system) != std::string::npos) return true;
    static const char* const kNetworkDrivers[] = {
        "pg:",   "mysql:",         "oci:",   "mssql:", "odbc:", "mongodb:", "mongodbv3:",
        "es:",   "elasticsearch:", "carto:", "wfs:",   "wms:",  "wcs:",     "oapif:",
        "eeda:", "plscenes:",      "ngw:",   "dods:",  "daas:", "csw:",     "amigocloud:",
        "hana:", "http:",          "https:", "ftp:",   "ftps:"};
    // Only a leading prefix counts, and its colon belongs to it: "PG:dbname=gis" matches,
    // "pgdata/roads.shp" does not.
    for (const char* driver : kNetworkDrivers)
        if (lower.compare(0, std::strlen(driver), driver) == 0) return true;
    return false;
}

std::string platformPath(const char* path) {
    std::string out = path != nullptr ? path : "";
#if !defined(_WIN32)
    for (char& c : out)
        if (c == '\\') c = '/';
#endif
    return out;
}

bool isAbsolutePath(const char* path) {
    if (path == nullptr || *path == '\0') return false;
#if defined(_WIN32)
    if (path[0] == '/' || path[0] == '\\') return true;
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':';
#else
    return path[0] == '/';
#endif
}

std::string joinPath(const std::string& directory, const char* name) {
    const std::string file = name != nullptr ? name : "";
    if (directory.empty() || isAbsolutePath(file.c_str())) return file;
    if (directory.back() == '/' || directory.back() == '\\') return directory + file;
    return directory + "/" + file;
}

}  // namespace terva_gdal
