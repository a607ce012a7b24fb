/*
 * Passes blocks from the composing thread to a writing thread through a single slot, pending_,
 * guarded by mutex_. handOver() fills the slot, run() empties it and writes with the mutex
 * released, and finish() ends the thread before writing the last block itself. One condition
 * variable signals both directions, so each wait tests its own condition.
 */
#include "agentfile/TERVABackgroundWriter.h"

#include <system_error>

namespace TERVAPP_3_12_0 {
namespace agentfile {

BackgroundWriter::BackgroundWriter(FILE* stream) : stream_(stream) {}

BackgroundWriter::~BackgroundWriter() { finish(); }

void BackgroundWriter::handOver(const char* data, std::size_t size) {
    if (!thread_.joinable() && !finishing_) {
        try {
            thread_ = std::thread(&BackgroundWriter::run, this);
        } catch (const std::system_error&) {
            finishing_ = true;  // no thread: every block is written here
        }
    }
    if (!thread_.joinable()) {
        std::fwrite(data, 1, size, stream_);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty slot is not enough: run() clears pending_ before it writes, so writing_ shows that
    // the previous block's bytes are still being read.
    changed_.wait(lock, [this] { return pending_ == nullptr && !writing_; });
    pending_ = data;
    pendingSize_ = size;
    changed_.notify_all();
}

void BackgroundWriter::finish(const char* data, std::size_t size) {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finishing_ = true;
        }
        changed_.notify_all();
        // Joining first keeps the last block behind the earlier ones, and makes the destructor's
        // second finish() do nothing.
        thread_.join();
    }
    if (size != 0) std::fwrite(data, 1, size, stream_);
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A block still pending when finishing_ is set is written before the thread returns.
        changed_.wait(lock, [this] { return pending_ != nullptr || finishing_; });
        if (pending_ == nullptr) return;  // finishing, and all is written
        const char* data = pending_;
        const std::size_t size = pendingSize_;
        pending_ = nullptr;
        writing_ = true;
        lock.unlock();
        std::fwrite(data, 1, size, stream_);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
