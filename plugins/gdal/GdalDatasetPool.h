#pragma once

// Open OGR data sets of the layers that query their source, in one
// process-wide pool of bounded size.
//
// A source (SourceSpec) names what to open: a data set (a file, or a
// connection string such as "PG:dbname=..."), with open options, and in it
// an OGR layer by name (the first layer when none is named) or the result
// of an SQL statement. An OpenLayer is one open handle of a source: a
// GDALDataset and the OGR layer read from it.
//
// The pool keeps handles that nobody uses (idle) for their next borrower,
// and closes the least recently used idle handle first whenever more
// handles are open than its capacity allows. A borrowed handle belongs to
// its borrower alone until the lease ends, so no OGR data set or layer is
// ever used by two threads at once; two threads querying one source each
// borrow a handle of their own (the pool opens a second one). When every
// open handle is borrowed, a borrower gets a new one beyond the capacity
// rather than waiting (no thread ever waits for another's lease, so leases
// cannot deadlock); the excess is closed as the leases end. The number of
// open handles is therefore at most the capacity plus the number of threads
// holding a lease at the same moment.
//
// Capacity: the environment variable TERVA_GDAL_OPEN_DATASETS when it holds
// a positive number, else a quarter of the soft open-file limit
// (RLIMIT_NOFILE) clamped to 8 .. 256, read when the pool is first used; a
// data set holds one to four files open (a shapefile's .shp, .shx, .dbf and
// .qix; a GeoPackage's database and its journal).
//
// Thread-safety: every operation may be called from any thread at any time.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace terva_gdal {

struct SourceSpec {
    std::string name;                      // what GDALOpenEx opens
    std::string layer;                     // OGR layer name; "" for the first layer
    std::string sql;                       // when not empty: its result layer instead
    std::vector<std::string> openOptions;  // "KEY=VALUE"
};

// One open handle of a source. Not thread-safe: one user at a time.
class OpenLayer {
public:
    // Opens `spec` read-only as vector data. Null on failure, with `status`
    // Status::CANNOT_OPEN (the data set) or Status::NO_SUCH_OGR_LAYER (the
    // named layer, or the SQL statement's result), and GDAL's reason in
    // `why`.
    static std::unique_ptr<OpenLayer> open(const SourceSpec& spec, long& status, std::string& why);

    // Takes over `dataset` and its layer `layer` (an SQL result when
    // `fromSql`, released before the data set is closed).
    OpenLayer(GDALDatasetUniquePtr dataset, OGRLayer* layer, bool fromSql);
    ~OpenLayer();
    OpenLayer(const OpenLayer&) = delete;
    OpenLayer& operator=(const OpenLayer&) = delete;

    GDALDataset& dataset() { return *dataset_; }
    OGRLayer& layer() { return *layer_; }

    // Transformations between the layer's CRS and the map's made for this
    // handle (a PROJ transformation may be used by one thread at a time):
    // each is a clone of the prototype given the first time, owned by the
    // handle. Null prototypes give null.
    OGRCoordinateTransformation* toMap(const OGRCoordinateTransformation* prototype);
    OGRCoordinateTransformation* fromMap(const OGRCoordinateTransformation* prototype);

private:
    GDALDatasetUniquePtr dataset_;
    OGRLayer* layer_;
    bool fromSql_;
    std::unique_ptr<OGRCoordinateTransformation> toMap_, fromMap_;
    bool madeToMap_ = false, madeFromMap_ = false;
};

class DatasetPool {
public:
    // The process's pool (created on first use, never destroyed before the
    // process ends; its handles are closed at exit).
    static DatasetPool& instance();

    explicit DatasetPool(std::size_t capacity);
    ~DatasetPool();
    DatasetPool(const DatasetPool&) = delete;
    DatasetPool& operator=(const DatasetPool&) = delete;

    // A borrowed handle; given back to the pool (idle) when the lease ends,
    // or closed when discard() was called (a handle that failed).
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();

        explicit operator bool() const { return handle_ != nullptr; }
        OpenLayer* operator->() const { return handle_.get(); }
        OpenLayer& operator*() const { return *handle_; }
        void discard() { discard_ = true; }

    private:
        friend class DatasetPool;
        Lease(DatasetPool* pool, const void* owner, std::unique_ptr<OpenLayer> handle);
        void end();

        DatasetPool* pool_ = nullptr;
        const void* owner_ = nullptr;
        std::unique_ptr<OpenLayer> handle_;
        bool discard_ = false;
    };

    // A handle of `spec` for `owner` (the identity of one source: the
    // pointer of the object that describes it, the same for every borrow):
    // an idle one of that owner when there is one, else a newly opened one.
    // On failure an empty lease, with the status and reason of
    // OpenLayer::open.
    Lease borrow(const void* owner, const SourceSpec& spec, long& status, std::string& why);

    // Adds `handle`, just opened for `owner`, as an idle handle.
    void keep(const void* owner, std::unique_ptr<OpenLayer> handle);

    // Closes every idle handle of `owner` (its source is going away; it
    // must have no lease).
    void forget(const void* owner);

    // Sets the capacity (at least 0) and closes idle handles beyond it.
    void setCapacity(std::size_t capacity);
    std::size_t capacity() const;
    // Handles open now: idle and borrowed.
    std::size_t openCount() const;

private:
    struct Idle {
        const void* owner;
        std::unique_ptr<OpenLayer> handle;
    };
    using IdleList = std::list<Idle>;  // most recently used first

    void giveBack(const void* owner, std::unique_ptr<OpenLayer> handle, bool discard);
    // Moves idle handles beyond the capacity into `closing` (closed by the
    // caller after unlocking). Called with the mutex held.
    void trim(std::vector<std::unique_ptr<OpenLayer>>& closing);
    void take(IdleList::iterator entry, std::vector<std::unique_ptr<OpenLayer>>& closing);

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::size_t borrowed_ = 0;
    IdleList idle_;
    std::unordered_multimap<const void*, IdleList::iterator> byOwner_;
};

}  // namespace terva_gdal
