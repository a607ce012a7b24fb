#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileInterface.h"
#include "TestSupport.h"
#include "agentfile/TERVAOrderedWriter.h"

using namespace TERVAPP_3_12_0;
using agentfile::writeInOrder;

namespace {

// The buffer the writer asks for: text appended, then written whole.
struct Text {
    std::string bytes;
    const char* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }
    void clear() { bytes.clear(); }
};

std::unique_ptr<Text> makeText() { return std::unique_ptr<Text>(new Text); }

// The text of piece `piece`: its number, then bytes that differ from piece
// to piece, of a length that varies too (some pieces are empty).
std::string pieceText(std::size_t piece) {
    if (piece % 11 == 10) return "";
    std::string text = std::to_string(piece) + ":";
    text.append(100 + piece % 97 * 40, static_cast<char>('a' + piece % 26));
    return text + "\n";
}

std::string piecesBefore(std::size_t end) {
    std::string text;
    for (std::size_t piece = 0; piece < end; ++piece) text += pieceText(piece);
    return text;
}

// Where two texts first differ (their common length when one is the start
// of the other), or npos when they are equal.
std::size_t firstDifference(const std::string& a, const std::string& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at.first == a.end() && at.second == b.end()) return std::string::npos;
    return static_cast<std::size_t>(at.first - a.begin());
}

}  // namespace

// Every piece arrives once, whole and in order, whatever the number of
// workers: the buffers are reused as soon as their piece is written.
TEST(OrderedWriterTest, PiecesArriveWholeAndInOrder) {
    for (const unsigned workers : {0u, 1u, 3u})
        for (const std::size_t pieces : {0u, 1u, 2u, 7u, 300u}) {
            auto out = terva_test::streamWith("");
            const long status = writeInOrder(out.get(), pieces, workers, makeText,
                                             [](std::size_t piece, Text& text) {
                                                 text.bytes += pieceText(piece);
                                                 return 0L;
                                             });
            EXPECT_EQ(0, status);
            EXPECT_EQ(piecesBefore(pieces), terva_test::contentsOf(out.get()))
                << pieces << " pieces, " << workers << " workers";
        }
}

// The first refusal in order is the result; the pieces before it are
// written, it and those after it not, even when later pieces were composed
// (or refused) first. An exception is thrown again the same way.
TEST(OrderedWriterTest, TheFirstRefusalInOrderStopsTheWriting) {
    struct Case {
        std::size_t refused;  // the first piece refused
        bool throws;
    };
    for (const unsigned workers : {0u, 1u, 3u})
        for (const Case c : {Case{0, false}, Case{5, false}, Case{99, false}, Case{5, true}}) {
            auto out = terva_test::streamWith("");
            const auto compose = [&c](std::size_t piece, Text& text) {
                // Pieces after the first refused one fail too, some of them
                // other ways, to see that order decides.
                if (piece >= c.refused) {
                    if (c.throws) throw std::runtime_error("piece " + std::to_string(piece));
                    return piece % 2 == 0 ? 108871L : 108932L + static_cast<long>(piece);
                }
                text.bytes += pieceText(piece);
                return 0L;
            };
            const std::string where = "refused at " + std::to_string(c.refused) + ", " +
                                      std::to_string(workers) + " workers";
            if (c.throws) {
                EXPECT_THROW(writeInOrder(out.get(), 100, workers, makeText, compose),
                             std::runtime_error)
                    << where;
            } else {
                const long expected =
                    c.refused % 2 == 0 ? 108871L : 108932L + static_cast<long>(c.refused);
                EXPECT_EQ(expected, writeInOrder(out.get(), 100, workers, makeText, compose))
                    << where;
            }
            EXPECT_EQ(piecesBefore(c.refused), terva_test::contentsOf(out.get())) << where;
        }
}

// A loaded file of many pieces' worth of records (composed on several
// threads at once) is written as its records write one by one, on a stream
// and by save().
TEST(OrderedWriterTest, ALargeLoadedFileWritesAsItsRecordsDoOneByOne) {
    terva_test::TempDir dir;
    std::string text =
        "#**********************************************************\n"
        "#          TERVA Spatial Framework Spatial Agent File\n"
        "#**********************************************************\n"
        "Version:1.0\nformat:x\n";
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        text += "LayerName:layer" + n + "\n\tcolour:" + n + "\n\tdirectory:data/d" +
                std::to_string(i % 7) + "\n\t\tFile:f" + n + ".shp\n\n";
    }
    terva_test::writeFile(dir.file("big.agent"), text);
    TERVASpatialAgentFileInterface file(dir.file("big.agent").c_str());
    ASSERT_EQ(0, file.getStatus());
    ASSERT_EQ(40000u, file.getNumRecords());

    auto one = terva_test::streamWith("");
    for (const TERVASpatialAgentFileRecord& record : file.getRecords()) {
        TERVASpatialAgentFileRecord copy(record);
        ASSERT_EQ(0, copy.write(one.get()));
    }
    const std::string blocks = terva_test::contentsOf(one.get());

    auto all = terva_test::streamWith("");
    ASSERT_EQ(0, file.write(all.get()));
    const std::string written = terva_test::contentsOf(all.get());
    ASSERT_GT(written.size(), blocks.size());
    EXPECT_EQ(std::string::npos,
              firstDifference(blocks, written.substr(written.size() - blocks.size())));
    ASSERT_EQ(0, file.save(dir.file("saved.agent").c_str()));
    EXPECT_EQ(std::string::npos,
              firstDifference(written, terva_test::readFile(dir.file("saved.agent"))));
}
