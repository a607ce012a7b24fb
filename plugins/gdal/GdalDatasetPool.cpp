/*
 * Shares a limited number of open GDAL data sets among owners, so that reading many layers need
 * not keep all their files open. borrow() takes an idle handle of the owner or opens a new one,
 * and the Lease gives it back when it ends, to be kept or discarded. Idle handles sit in a list
 * with the latest returned in front, and byOwner_ points into that list, so both must change
 * together under the mutex. When idle and borrowed handles together exceed the capacity, trim()
 * closes idle ones from the back.
 */
#include "GdalDatasetPool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <cpl_string.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "GdalSupport.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

namespace {

std::size_t defaultCapacity() {
    if (const char* text = std::getenv("TERVA_GDAL_OPEN_DATASETS")) {
        // The whole text must be a number above zero: "12" is taken, while "12x", "0" and an empty
        // text fall through to the computed limit.
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) return static_cast<std::size_t>(value);
    }
    std::size_t limit = 1024;
#if !defined(_WIN32)
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limit = static_cast<std::size_t>(files.rlim_cur);
#endif
    // A quarter of the file limit, kept between 8 and 256: 1024 gives 256, 400 gives 100 and 20
    // gives 8 instead of 5.
    return std::min<std::size_t>(256, std::max<std::size_t>(8, limit / 4));
}

}  // namespace

// ---- OpenLayer ------------------------------------------------------------------

std::unique_ptr<OpenLayer> OpenLayer::open(const SourceSpec& spec, long& status, std::string& why) {
    status = 0;
    CPLStringList options;
    for (const std::string& option : spec.openOptions) options.AddString(option.c_str());
    CPLErrorReset();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(
        spec.name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
        options.List()));
    if (!dataset) {
        status = Status::CANNOT_OPEN;
        why = CPLGetLastErrorMsg();
        return nullptr;
    }
    OGRLayer* layer = nullptr;
    // An SQL statement wins over a layer name, and with neither the first layer is taken.
    if (!spec.sql.empty())
        layer = dataset->ExecuteSQL(spec.sql.c_str(), nullptr, nullptr);
    else
        layer =
            spec.layer.empty() ? dataset->GetLayer(0) : dataset->GetLayerByName(spec.layer.c_str());
    if (layer == nullptr) {
        status = spec.layer.empty() && spec.sql.empty() ? Status::CANNOT_OPEN
                                                        : Status::NO_SUCH_OGR_LAYER;
        why = *CPLGetLastErrorMsg() != '\0' ? CPLGetLastErrorMsg()
              : !spec.sql.empty()           ? "the SQL statement gives no layer"
              : spec.layer.empty()          ? "no vector layer"
                                            : "no OGR layer \"" + spec.layer + "\"";
        return nullptr;
    }
    return std::unique_ptr<OpenLayer>(new OpenLayer(std::move(dataset), layer, !spec.sql.empty()));
}

OpenLayer::OpenLayer(GDALDatasetUniquePtr dataset, OGRLayer* layer, bool fromSql)
    : dataset_(std::move(dataset)), layer_(layer), fromSql_(fromSql) {}

OpenLayer::~OpenLayer() {
    // Closing reports nothing: a data set whose database went away has
    // GDAL complain as it closes, after its failure was reported.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    toMap_.reset();
    fromMap_.reset();
    // The result set of an SQL statement has to go back to its data set before that closes, so
    // dataset_ goes last.
    if (fromSql_ && layer_ != nullptr && dataset_) dataset_->ReleaseResultSet(layer_);
    dataset_.reset();
    CPLPopErrorHandler();
}

OGRCoordinateTransformation* OpenLayer::toMap(const OGRCoordinateTransformation* prototype) {
    // The first call decides for good: the handle clones the prototype once for its own use, and
    // if that call brought null, later calls return null whatever they pass.
    if (!madeToMap_ && prototype != nullptr) toMap_.reset(prototype->Clone());
    madeToMap_ = true;
    return toMap_.get();
}

OGRCoordinateTransformation* OpenLayer::fromMap(const OGRCoordinateTransformation* prototype) {
    if (!madeFromMap_ && prototype != nullptr) fromMap_.reset(prototype->Clone());
    madeFromMap_ = true;
    return fromMap_.get();
}

// ---- Lease ----------------------------------------------------------------------

DatasetPool::Lease::Lease(DatasetPool* pool, const void* owner, std::unique_ptr<OpenLayer> handle)
    : pool_(pool), owner_(owner), handle_(std::move(handle)) {}

DatasetPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_),
      owner_(other.owner_),
      handle_(std::move(other.handle_)),
      discard_(other.discard_) {
    // Leaves the source without a pool, so its end() gives nothing back.
    other.pool_ = nullptr;
}

DatasetPool::Lease& DatasetPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        end();
        pool_ = other.pool_;
        owner_ = other.owner_;
        handle_ = std::move(other.handle_);
        discard_ = other.discard_;
        other.pool_ = nullptr;
    }
    return *this;
}

DatasetPool::Lease::~Lease() { end(); }

void DatasetPool::Lease::end() {
    if (pool_ != nullptr && handle_) pool_->giveBack(owner_, std::move(handle_), discard_);
    pool_ = nullptr;
}

// ---- DatasetPool ----------------------------------------------------------------

DatasetPool& DatasetPool::instance() {
    // Never destroyed: layers of maps that outlive static destruction still
    // give their handles back.
    static DatasetPool* const pool = new DatasetPool(defaultCapacity());
    return *pool;
}

DatasetPool::DatasetPool(std::size_t capacity) : capacity_(capacity) {}

DatasetPool::~DatasetPool() = default;

DatasetPool::Lease DatasetPool::borrow(const void* owner, const SourceSpec& spec, long& status,
                                       std::string& why) {
    status = 0;
    std::vector<std::unique_ptr<OpenLayer>> closing;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = byOwner_.find(owner);
        if (found != byOwner_.end()) {
            std::unique_ptr<OpenLayer> handle = std::move(found->second->handle);
            idle_.erase(found->second);
            byOwner_.erase(found);
            ++borrowed_;
            return Lease(this, owner, std::move(handle));
        }
        // Room for the one about to be opened.
        ++borrowed_;
        // Counting before opening lets other threads see this room as taken. If all handles are
        // borrowed, nothing can be closed and the open goes ahead: with capacity 8 and 8 borrowed,
        // a ninth makes 9.
        trim(closing);
    }
    // Closes the trimmed handles before the new one opens, and outside the lock.
    closing.clear();
    BuildSettings settings;  // no directory listing, no .prj matching
    std::unique_ptr<OpenLayer> handle = OpenLayer::open(spec, status, why);
    if (!handle) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Takes back the count made above, as no Lease will do it.
        --borrowed_;
        return Lease();
    }
    return Lease(this, owner, std::move(handle));
}

void DatasetPool::keep(const void* owner, std::unique_ptr<OpenLayer> handle) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // giveBack() counts one borrowed handle less, so this one is counted as borrowed first.
        ++borrowed_;
    }
    giveBack(owner, std::move(handle), false);
}

void DatasetPool::giveBack(const void* owner, std::unique_ptr<OpenLayer> handle, bool discard) {
    std::vector<std::unique_ptr<OpenLayer>> closing;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --borrowed_;
        if (discard) {
            closing.push_back(std::move(handle));
        } else {
            idle_.push_front(Idle{owner, std::move(handle)});
            byOwner_.emplace(owner, idle_.begin());
        }
        // Closes the handle just returned as well when borrowed ones alone fill the capacity: 8
        // borrowed and this one idle make 9 against 8.
        trim(closing);
    }
    // Closed outside the lock: closing a data set may take a while.
}

void DatasetPool::forget(const void* owner) {
    std::vector<std::unique_ptr<OpenLayer>> closing;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Idle handles only; those on loan are not in the list and come back through giveBack().
        auto range = byOwner_.equal_range(owner);
        for (auto it = range.first; it != range.second; ++it) {
            closing.push_back(std::move(it->second->handle));
            idle_.erase(it->second);
        }
        byOwner_.erase(range.first, range.second);
    }
}

void DatasetPool::setCapacity(std::size_t capacity) {
    // Declared before the lock and so destroyed after it: the handles close with the mutex free.
    std::vector<std::unique_ptr<OpenLayer>> closing;
    const std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
    trim(closing);
}

std::size_t DatasetPool::capacity() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

std::size_t DatasetPool::openCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size() + borrowed_;
}

// Call with mutex_ held. Handles are moved to closing rather than destroyed, so that the caller
// can close them after unlocking.
void DatasetPool::trim(std::vector<std::unique_ptr<OpenLayer>>& closing) {
    while (!idle_.empty() && idle_.size() + borrowed_ > capacity_)
        take(std::prev(idle_.end()), closing);
}

void DatasetPool::take(IdleList::iterator entry, std::vector<std::unique_ptr<OpenLayer>>& closing) {
    auto range = byOwner_.equal_range(entry->owner);
    // An owner may have several idle handles, so the index entry is found by its list position,
    // not by the owner alone.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == entry) {
            byOwner_.erase(it);
            break;
        }
    closing.push_back(std::move(entry->handle));
    idle_.erase(entry);
}

}  // namespace terva_gdal
