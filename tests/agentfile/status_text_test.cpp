/*
 * Checks the mapping from status codes to sentences. One test gathers the listed codes in a set,
 * requires each to be known, and collects their sentences in a second set, where a shared sentence
 * would show as a smaller size. The other test gives numbers outside that list, which must be
 * echoed in the fallback text.
 */
#include <set>

#include <gtest/gtest.h>

#include "TERVAStatusText.h"

using namespace TERVAPP_3_12_0;

TEST(StatusTextTest, EveryLibraryCodeHasItsOwnSentence) {
    // The library's codes: 100001, 108822, 108851-108859, 108861,
    // 108870-108872, 108876-108883, 108887, 108889, 108894-108902, 108904,
    // 108906-108916, 108919-108921, 108923-108932, 700028, and the plug-in
    // loader's 108971-108973.
    std::set<long> codes = {100001, 108822, 108861, 108887, 108889, 108904, 700028};
    // Both ends count: range(108851, 108859) adds nine codes.
    auto range = [&](long from, long to) {
        for (long c = from; c <= to; ++c) codes.insert(c);
    };
    range(108851, 108859);
    range(108870, 108872);
    range(108876, 108883);
    range(108894, 108902);
    range(108906, 108916);
    range(108919, 108921);
    range(108923, 108932);
    range(108971, 108973);  // the plug-in loader
    codes.erase(108860);

    std::set<std::string> texts;
    for (long code : codes) {
        EXPECT_TRUE(TERVAIsKnownStatus(code)) << code;
        const std::string text = TERVAStatusText(code);
        EXPECT_EQ(std::string::npos, text.find("unknown status")) << code;
        texts.insert(text);
    }
    EXPECT_EQ(codes.size(), texts.size()) << "two codes share a sentence";
    EXPECT_EQ("the layer has no directory line", TERVAStatusText(108914));
    EXPECT_EQ("success", TERVAStatusText(0));
}

TEST(StatusTextTest, UnknownCodes) {
    EXPECT_EQ("unknown status 5", TERVAStatusText(5));
    EXPECT_EQ("unknown status -1", TERVAStatusText(-1));
    EXPECT_EQ("unknown status 108860", TERVAStatusText(108860));
    // 108918 lies in the gap between 108916 and 108919.
    EXPECT_FALSE(TERVAIsKnownStatus(108918));
}
