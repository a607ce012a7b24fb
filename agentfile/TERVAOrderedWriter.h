#pragma once

// Text composed in pieces on threads of its own and written in order
// (internal to the layer library): while the calling thread hands one
// piece to the stream, worker threads compose the next ones, each into a
// buffer of its own.

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace TERVAPP_3_12_0 {
namespace agentfile {

// Keeps the asynchronous signals sent to the process (SIGTERM, SIGINT, ...)
// away from the calling thread: they go to a thread that writes, whose
// handler may undo a save in progress (fileio) without another thread
// writing beside it. Faults still reach the thread that causes them.
inline void keepSignalsFromThisThread() {
#if !defined(_WIN32)
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&signals, fault);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif
}

// How many workers writeInOrder() should have for `pieces` pieces: none
// for one piece (nothing to overlap), else one fewer than the machine's
// cores, at least one and at most three.
inline unsigned workersFor(std::size_t pieces) {
    if (pieces <= 1) return 0;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? (cores - 1 < 3 ? cores - 1 : 3) : 1;
}

// Composes the pieces 0 .. pieces - 1 with compose(piece, buffer), which
// appends the piece's text to `buffer` (cleared before) and returns 0 or a
// refusal, on up to `workers` threads, and writes each piece to `stream`
// with one fwrite of buffer.data(), buffer.size(), in order, on the calling
// thread. At most two pieces per worker wait composed. Buffers come from
// makeBuffer() (a std::unique_ptr<Buffer>); Buffer has data(), size() and
// clear(). compose must be safe to run on several threads at once for
// different pieces. Asynchronous signals never reach the workers (see
// keepSignalsFromThisThread).
//
// Stops at the first piece, in order, that compose refuses and returns its
// refusal: the pieces before it are written, it and those after it are not.
// An exception of compose is thrown again here once the workers have
// stopped. Without workers (none asked for, or none could be started) the
// calling thread composes and writes the pieces one by one. Write errors
// are the stream's (ferror).
template <typename MakeBuffer, typename Compose>
long writeInOrder(FILE* stream, std::size_t pieces, unsigned workers, MakeBuffer makeBuffer,
                  Compose compose) {
    using Buffer = typename decltype(makeBuffer())::element_type;
    const auto writeOut = [stream](const Buffer& buffer) {
        if (buffer.size() != 0) std::fwrite(buffer.data(), 1, buffer.size(), stream);
    };

    struct Slot {
        std::unique_ptr<Buffer> buffer;
        bool composed = false;
        long status = 0;
        std::exception_ptr error;
    };
    const std::size_t slotCount = 2 * static_cast<std::size_t>(workers);
    std::vector<Slot> slots(slotCount);
    for (Slot& slot : slots) slot.buffer = makeBuffer();

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;     // the next piece to compose
    std::size_t written = 0;  // pieces written; the slots of those are free
    bool stop = false;
    const auto work = [&] {
        keepSignalsFromThisThread();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock,
                         [&] { return stop || next >= pieces || next < written + slotCount; });
            if (stop || next >= pieces) return;
            const std::size_t piece = next++;
            Slot& slot = slots[piece % slotCount];
            lock.unlock();
            long status = 0;
            std::exception_ptr error;
            try {
                slot.buffer->clear();
                status = compose(piece, *slot.buffer);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot.status = status;
            slot.error = error;
            slot.composed = true;
            changed.notify_all();
        }
    };

    // The workers stop and are joined however this function ends.
    struct Crew {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        std::vector<std::thread> threads;
        ~Crew() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& thread : threads) thread.join();
        }
    } crew{mutex, changed, stop, {}};
    for (unsigned i = 0; i < workers && i < pieces; ++i) {
        try {
            crew.threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // as many as could be started
        }
    }

    if (crew.threads.empty()) {
        std::unique_ptr<Buffer> buffer = makeBuffer();
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            buffer->clear();
            const long status = compose(piece, *buffer);
            if (status != 0) return status;
            writeOut(*buffer);
        }
        return 0;
    }

    for (std::size_t piece = 0; piece < pieces; ++piece) {
        Slot& slot = slots[piece % slotCount];
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return slot.composed; });
        if (slot.error) std::rethrow_exception(slot.error);
        if (slot.status != 0) return slot.status;
        lock.unlock();
        writeOut(*slot.buffer);
        lock.lock();
        slot.composed = false;
        written = piece + 1;
        changed.notify_all();
    }
    return 0;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
