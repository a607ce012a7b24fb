// The map-progress listener: heard on the thread that installed it only,
// and the listener a scope replaced comes back when it ends.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TERVAMapProgress.h"

using namespace TERVAPP_3_12_0;

namespace {

// Appends "done/total " to the string it is given.
void record(void* context, unsigned long done, unsigned long total) {
    *static_cast<std::string*>(context) += std::to_string(done) + "/" + std::to_string(total) + " ";
}

TEST(MapProgressTest, ScopesNestAndOtherThreadsAreNotHeard) {
    TERVAMapProgress::report(1, 9);  // nobody listens: nothing happens
    std::string outer, inner;
    {
        TERVAMapProgress::Scope listening(&record, &outer);
        TERVAMapProgress::report(1, 3);
        {
            TERVAMapProgress::Scope nested(&record, &inner);
            TERVAMapProgress::report(2, 3);
            std::thread([] { TERVAMapProgress::report(7, 7); }).join();
        }
        TERVAMapProgress::report(3, 3);
        // A scope without a callback silences the thread.
        TERVAMapProgress::Scope silent(nullptr, nullptr);
        TERVAMapProgress::report(4, 4);
    }
    TERVAMapProgress::report(5, 5);
    EXPECT_EQ("1/3 3/3 ", outer);
    EXPECT_EQ("2/3 ", inner);
    EXPECT_EQ(nullptr, TERVAMapProgress::install(TERVAMapProgress::Listener()).callback);
}

}  // namespace
