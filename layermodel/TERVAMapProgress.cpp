/*
 * Keeps one progress listener per thread and passes progress counts to it; install() returns the
 * listener it replaces, so that a caller can put it back afterwards.
 */
#include "TERVAMapProgress.h"

namespace TERVAPP_3_12_0 {

namespace {

thread_local TERVAMapProgress::Listener listener_;

}  // namespace

TERVAMapProgress::Listener TERVAMapProgress::install(Listener listener) noexcept {
    const Listener previous = listener_;
    listener_ = listener;
    return previous;
}

void TERVAMapProgress::report(unsigned long done, unsigned long total) noexcept {
    const Listener listener = listener_;
    if (listener.callback != nullptr) listener.callback(listener.context, done, total);
}

}  // namespace TERVAPP_3_12_0
