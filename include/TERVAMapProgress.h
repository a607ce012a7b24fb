#pragma once

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {

// How far a data-type plug-in has come in building a map, for an
// application that shows it (a progress line on a terminal, a progress
// bar).
//
// The map does not exist until its factory returns, so the listener is not
// on the map: it belongs to the thread that asks for the map. The
// application installs a listener on that thread (a Scope, for the time of
// TERVASpatialAgent::createMap); the plug-in calls report() on the same
// thread, after each record it has built, with the number of records done
// and the number of records in all. A plug-in that builds on other threads
// reports from the thread that called its factory. Without a listener on
// the calling thread, report() does nothing, so a plug-in reports whether
// anyone listens or not, and maps built on other threads at the same time
// (a server) are not heard.
//
// The listener is called synchronously, inside report(); it must not throw
// and should be quick (it is called once per record).
class TERVALAYER_EXPORT TERVAMapProgress {
public:
    // `done` of `total` records are built (done <= total). `context` is the
    // one given with the callback.
    using Callback = void (*)(void* context, unsigned long done, unsigned long total);

    struct Listener {
        Callback callback = nullptr;  // null: nobody listens
        void* context = nullptr;
    };

    // Makes `listener` the calling thread's listener and returns the one it
    // replaces (a Listener without a callback when there was none).
    static Listener install(Listener listener) noexcept;

    // Tells the calling thread's listener, if any, that `done` of `total`
    // records are built.
    static void report(unsigned long done, unsigned long total) noexcept;

    // Installs a listener on the calling thread for its lifetime and puts
    // back the one it replaced when it ends.
    class Scope {
    public:
        Scope(Callback callback, void* context) : previous_(install(Listener{callback, context})) {}
        ~Scope() { install(previous_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Listener previous_;
    };
};

}  // namespace TERVAPP_3_12_0
