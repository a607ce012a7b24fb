// agentfile serve FILE... [--bind ADDRESS] [--port N] [--threads N]
//                 [--timeout SECONDS] [--quiet] [--plugin PATH]...:
// serves the maps of agent files as a Web Map Service with a web map page.

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveMap.h"
#include "TERVASpatialObject.h"
#include "Tool.h"
#include "server/CrsTransform.h"
#include "server/HttpServer.h"
#include "server/MapCatalog.h"
#include "server/MapPainters.h"
#include "server/ServerStatus.h"
#include "server/StaticFiles.h"
#include "server/WmsService.h"

using namespace TERVAPP_3_12_0;
using namespace terva_server;

namespace agentfile_tool {

namespace {

// The initial values here are the defaults that apply when an option is not given. The ranges are
// checked where addServeCommand declares the options, and runServe relies on those checks, for
// example when it narrows the port.
struct ServeOptions {
    std::vector<std::string> paths;
    std::string bind = "127.0.0.1";
    unsigned int port = 8080;
    unsigned int threads = 4;
    unsigned int timeout = 10;
    unsigned int maxSize = 4096;
    bool quiet = false;
    std::string leaflet = "/usr/share/javascript/leaflet";  // Debian's libjs-leaflet
    std::vector<std::string> plugIns;
};

// Lines to standard error, whole, from any thread; what clients sent is
// outside text, so each line is printed escaped.
class Log {
public:
    // The line is escaped before the lock is taken, so threads wait for each other only while
    // writing. Print and flush share one lock, which keeps two lines from mixing.
    void operator()(const std::string& line) {
        const std::string shown = printable(line);
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "%s\n", shown.c_str());
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

// Owns one built map together with its spatial objects, so both live exactly as long as the copy
// handed to the catalog.
class LiveCopy final : public MapCopy {
public:
    // Dereferences live.map unchecked, so it may be called only after buildMap has succeeded for
    // this copy.
    TERVAMap& map() override { return *live.map; }
    const TERVASpOCol* objects() const override { return &live.objects; }
    LiveMap live;
};

// Turns what the tool knows of a layer into the server's description of it. Without scales of its
// own, the layer keeps the scale limits that LayerDescription starts with.
LayerDescription describe(const LayerInfo& info) {
    LayerDescription layer;
    layer.layerName = info.name;
    layer.predicate = info.predicate;
    layer.queryable = info.kind == "vector";
    layer.cover = info.cover;
    if (info.hasScales) {
        layer.minScale = info.minScale;
        // A maximum at or above NO_MAX_SCALE means no upper limit, which the description expresses
        // as -1; a maximum of 50000 below that constant passes through unchanged.
        layer.maxScale = info.maxScale >= TERVASpatialObject::NO_MAX_SCALE ? -1 : info.maxScale;
    }
    for (unsigned int i = 0; i < info.attributes.getCount(); ++i)
        layer.attributes.push_back(info.attributes[i].getName().c_str());
    return layer;
}

// Builds the copies of a map through the plug-ins (failures are reported
// on standard error by buildMap, and so logged).
MapBuilder builderFor(const std::vector<std::string>& plugIns) {
    // The plug-in paths are captured by value because the catalog calls the builder again on each
    // reload. On false, description and built may already be partly filled: if the third copy
    // fails, two are in built. The caller must therefore use them only on true.
    return [plugIns](const std::string& path, unsigned int copies, MapDescription& description,
                     std::vector<std::unique_ptr<MapCopy>>& built, std::string& error) {
        for (unsigned int i = 0; i < copies; ++i) {
            auto copy = std::make_unique<LiveCopy>();
            copy->live.progress = false;  // standard error is the server's log
            if (!buildMap(path, plugIns, copy->live)) {
                error = "the map does not build";
                return false;
            }
            // Every copy comes from the same file, so the description is taken once, from the
            // first. With 4 copies, the map is built four times but described once.
            if (i == 0) {
                std::vector<LayerInfo> layers;
                if (!describeLayers(path, copy->live, layers)) {
                    error = "the map's layers cannot be described";
                    return false;
                }
                TERVAMap& map = *copy->live.map;
                description.title = map.getName();
                description.crs = map.getCoordSystem().getName();
                // A map may have no cover; the description then keeps its initial one.
                if (map.getCover() != nullptr) description.cover = *map.getCover();
                std::string reason;
                // An unknown coordinate system rejects the whole map, before any layer is added to
                // the description or any copy to built.
                if (!isKnownCrs(description.crs, reason)) {
                    error = std::to_string(kServerUnknownCrs) + ": " +
                            serverStatusText(kServerUnknownCrs) + " (\"" + description.crs + "\")";
                    return false;
                }
                for (const LayerInfo& info : layers) description.layers.push_back(describe(info));
            }
            built.push_back(std::move(copy));
        }
        return true;
    };
}

// Rebuilds the maps on a thread of its own when asked, so that the server
// goes on answering with the old maps meanwhile.
class Reloader {
public:
    Reloader(MapCatalog& catalog, Log& log)
        : catalog_(catalog), log_(log), thread_([this] { run(); }) {}
    // The flag is set under the mutex so that the worker cannot miss it between testing its
    // condition and going to sleep. The join waits for a reload in progress, so stopping can take
    // as long as that reload.
    ~Reloader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // Only sets a flag and returns, so the caller never waits for a build. Requests merge: three
    // that arrive during one reload lead to a single further reload.
    void request() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = true;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            // Stopping is tested first, so a reload still pending at shutdown is dropped.
            if (stopping_) return;
            // Cleared before the reload starts, not after it, so that a request arriving meanwhile
            // sets it again and the newer files are read too.
            pending_ = false;
            // The lock is released while the maps build; otherwise request() and the destructor
            // would block for the whole reload.
            lock.unlock();
            log_("reloading the maps");
            const unsigned int replaced = catalog_.reload();
            log_("reloaded " + std::to_string(replaced) + " of the maps");
            lock.lock();
        }
    }

    MapCatalog& catalog_;
    Log& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false, stopping_ = false;
    // Must stay the last member: the thread starts in the constructor and at once uses the mutex,
    // the condition and the flags, which have to be initialised before it.
    std::thread thread_;
};

HttpResponse notFound() {
    HttpResponse response;
    response.status = 404;
    response.body = "not found\n";
    return response;
}

// The order of the locals matters, as they are destroyed in reverse. The log and the catalog come
// first because the reloader's thread uses both until it is joined.
int runServe(const ServeOptions& options) {
    Log log;
    const unsigned int threads = std::max(1u, options.threads);
    // The catalog gets the same count as the HTTP server has threads.
    MapCatalog catalog(options.paths, threads, builderFor(options.plugIns),
                       [&log](const std::string& line) { log(line); });
    // Maps load before the port is opened, so a failure here ends the command without a client
    // ever connecting.
    if (!catalog.load()) return kExitFileFailed;

    StaticFiles files;
    files.addPage();
    // A missing Leaflet folder is only a warning, since /wms works without it.
    if (files.addDirectory("/leaflet/", options.leaflet) == 0)
        log(std::string("warning: ") + std::to_string(kServerNoLeaflet) + ": " +
            serverStatusText(kServerNoLeaflet) + " (" + options.leaflet + ")");

    HttpServerOptions http;
    http.address = options.bind;
    http.port = static_cast<unsigned short>(options.port);
    http.threads = threads;
    http.timeoutSeconds = options.timeout;

    WmsOptions wms;
    wms.maxWidth = wms.maxHeight = options.maxSize;
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
    // 8080 becomes "[::1]:8080".
    wms.defaultHost =
        (options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind) +
        ":" + std::to_string(options.port);
    WmsService service(catalog, makeMapPainter(), wms);

    const auto handler = [&](const HttpRequest& request) {
        // For "/wms?REQUEST=GetMap", question is 4, the path is "/wms" and the query starts at 5.
        // Without a question mark, npos makes the path the whole target, and the query must be
        // given as empty, because npos + 1 wraps to 0 and would pass the path as the query.
        const std::size_t question = request.target.find('?');
        const std::string path = request.target.substr(0, question);
        if (path == "/wms")
            return service.handle(
                request, question == std::string::npos ? "" : request.target.substr(question + 1));
        const StaticFiles::File* file = files.find(path);
        if (file == nullptr) return notFound();
        HttpResponse response;
        response.contentType = file->contentType;
        response.body = file->content;
        return response;
    };
    // Quiet mode passes an empty log function to the server only; startup and reload lines are
    // still written.
    HttpServer server(http, handler,
                      options.quiet ? HttpServer::Log()
                                    : HttpServer::Log([&log](const std::string& l) { log(l); }));
    Reloader reloader(catalog, log);
    server.watchSignals({SIGHUP, SIGINT, SIGTERM}, [&](int number) {
        if (number == SIGHUP)
            reloader.request();
        else
            server.requestStop();
    });
    std::string error;
    if (!server.start(error)) {
        // Written directly and not through the log, so the error text is escaped here.
        std::fprintf(stderr, "agentfile serve: %ld: %s (%s)\n", kServerCannotListen,
                     serverStatusText(kServerCannotListen), printable(error).c_str());
        return kExitFileFailed;
    }
    // The port is asked of the server because option value 0 lets the system choose one.
    log("serving " + std::to_string(options.paths.size()) + " map" +
        (options.paths.size() == 1 ? "" : "s") + " at http://" +
        (options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind) +
        ":" + std::to_string(server.port()) + "/");
    server.wait();
    return kExitOk;
}

}  // namespace

Command addServeCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "serve", "Serve the maps of agent files as a Web Map Service with a web map page");
    sub->footer(
        "Builds each file's map once and serves it read-only: the OGC Web Map Service\n"
        "(1.3.0 and 1.1.1) at /wms, and a web map page at / (Leaflet, from the installed\n"
        "libjs-leaflet). SIGHUP rebuilds the maps from their files; a map that fails to\n"
        "build keeps the one served before. SIGINT and SIGTERM stop the server. One line\n"
        "per request goes to standard error: method, path, status, bytes, milliseconds.\n\n" +
        exitCodeHelp());
    // Shared because CLI11 keeps references to these fields and fills them when it parses, after
    // this function has returned. The returned callable holds the options until the command runs.
    auto options = std::make_shared<ServeOptions>();
    sub->add_option("FILE", options->paths, "agent files to serve")->required();
    sub->add_option("--bind", options->bind,
                    "the address to listen on (default 127.0.0.1: this machine only; "
                    "0.0.0.0 serves every network)")
        ->type_name("ADDRESS");
    sub->add_option("--port", options->port, "the port (default 8080; 0: any free port)")
        ->check(CLI::Range(0u, 65535u));
    sub->add_option("--threads", options->threads, "requests answered at once (default 4)")
        ->check(CLI::Range(1u, 256u));
    sub->add_option("--timeout", options->timeout,
                    "seconds a client has for a whole request, and for reading the answer "
                    "(default 10)")
        ->check(CLI::Range(1u, 3600u));
    sub->add_option("--max-size", options->maxSize,
                    "the widest and highest map drawn, in pixels (default 4096)")
        ->check(CLI::Range(1u, 16384u));
    sub->add_option("--leaflet", options->leaflet,
                    "the folder of Leaflet's files (default: where libjs-leaflet installs them)")
        ->type_name("DIRECTORY");
    sub->add_flag("--quiet", options->quiet, "no log line per request");
    addPlugInOption(*sub, options->plugIns);
    return {sub, [options] { return runServe(*options); }};
}

}  // namespace agentfile_tool
