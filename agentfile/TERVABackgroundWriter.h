#pragma once

// Blocks of bytes handed to a stream by a thread of its own (internal to the
// layer library), so that whoever composes the next block does not wait
// while the system takes the last one: composing and writing overlap.
//
// One block is written at a time, in the order they were handed over, each
// with one fwrite; write errors are the stream's (ferror), as for any other
// output. Nothing else may use the stream between the first handOver() and
// the end of finish() (or of the destructor).

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>

namespace TERVAPP_3_12_0 {
namespace agentfile {

class BackgroundWriter {
public:
    // Writes to `stream`, which must stay open while the writer lives. The
    // thread starts with the first block; when it cannot be started, the
    // blocks are written by the caller of handOver().
    explicit BackgroundWriter(FILE* stream);
    // Waits until every block handed over is written (finish()).
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Hands the `size` bytes at `data` over to be written; they must stay
    // unchanged until the next handOver() or finish() returns. Waits first
    // until the block handed over before is written, so that its bytes may
    // be reused from then on.
    void handOver(const char* data, std::size_t size);
    // Returns once every block handed over is written, then writes the
    // `size` bytes at `data` (if any), the last block, itself: output that
    // fits one block is written without a thread.
    void finish(const char* data = nullptr, std::size_t size = 0);

private:
    void run();

    FILE* const stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // the block to write next, if any
    std::size_t pendingSize_ = 0;
    bool writing_ = false;    // the thread is writing a block
    bool finishing_ = false;  // no more blocks come
    std::thread thread_;
};

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
