#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "agentfile/TERVABackgroundWriter.h"

using TERVAPP_3_12_0::agentfile::BackgroundWriter;

namespace {

// Block `index` of a run: its number, then bytes that differ from block to
// block, of a length that varies too.
std::string blockText(int index) {
    std::string text = std::to_string(index) + ":";
    text.append(static_cast<std::size_t>(1000 + index % 97 * 50),
                static_cast<char>('a' + index % 26));
    return text + "\n";
}

}  // namespace

// Two buffers take turns, as the record writer uses them: each is filled
// again as soon as handOver() returns for the other. The stream gets every
// block once, whole and in order, the last one through finish().
TEST(BackgroundWriterTest, BlocksArriveWholeAndInOrderFromReusedBuffers) {
    for (const int blocks : {0, 1, 2, 3, 200}) {
        auto out = terva_test::streamWith("");
        std::string expected;
        {
            BackgroundWriter writer(out.get());
            std::string buffers[2];
            for (int i = 0; i + 1 < blocks; ++i) {
                std::string& buffer = buffers[i % 2];
                buffer = blockText(i);
                expected += buffer;
                writer.handOver(buffer.data(), buffer.size());
            }
            std::string last = blocks > 0 ? blockText(blocks - 1) : "";
            expected += last;
            writer.finish(last.data(), last.size());
        }
        EXPECT_EQ(expected, terva_test::contentsOf(out.get())) << blocks << " blocks";
    }
}

// A writer destroyed without finish() (an early return of its user) still
// writes what it was given, and nothing after it.
TEST(BackgroundWriterTest, DestructionWritesWhatWasHandedOver) {
    auto out = terva_test::streamWith("");
    const std::string first = blockText(1), second = blockText(2);
    {
        BackgroundWriter writer(out.get());
        writer.handOver(first.data(), first.size());
        writer.handOver(second.data(), second.size());
    }
    EXPECT_EQ(first + second, terva_test::contentsOf(out.get()));
}
