// The streaming JSON writer against nlohmann::json's dump of the same
// document, byte for byte: layout, escaping and the replacement of bytes
// that are not UTF-8, also where a string crosses the end of the writer's
// buffer.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "JsonWriter.h"

using agentfile_tool::JsonWriter;
using agentfile_tool::OutputBuffer;

namespace {

std::string dumped(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What `write` writes through a JsonWriter with a buffer of `bufferSize`.
template <typename Write>
std::string written(Write write, std::size_t bufferSize = OutputBuffer::kDefaultCapacity) {
    FILE* file = std::tmpfile();
    if (file == nullptr) return "(no temporary file)";
    {
        JsonWriter json(file, bufferSize);
        write(json);
    }
    std::string text;
    std::rewind(file);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, got);
    std::fclose(file);
    return text;
}

// The strings as one array, by the writer and by the dump.
void expectSameArray(const std::vector<std::string>& strings, std::size_t bufferSize) {
    const std::string text = written(
        [&strings](JsonWriter& json) {
            json.beginArray();
            for (const std::string& s : strings) json.string(s);
            json.endArray();
        },
        bufferSize);
    EXPECT_EQ(dumped(nlohmann::ordered_json(strings)), text) << "buffer of " << bufferSize;
}

}  // namespace

TEST(JsonWriterTest, LayoutIsThatOfTheDump) {
    nlohmann::ordered_json deep = "bottom";
    for (int level = 0; level < 40; ++level)  // deeper than any indentation kept at hand
        deep = level % 2 == 0 ? nlohmann::ordered_json::array({deep, level})
                              : nlohmann::ordered_json({{"k", deep}});
    const nlohmann::ordered_json document = {
        {"empty object", nlohmann::ordered_json::object()},
        {"empty array", nlohmann::ordered_json::array()},
        {"numbers", {0u, 7u, 18446744073709551615ull}},
        {"flags", {true, false, nullptr}},
        {"ke\"y\n", "value"},
        {"a name of more than eight bytes, \xc3\xa4 and \xff", "value"},
        {"deep", deep},
    };

    // Member names given as text, or escaped once beforehand.
    bool keysMadeBefore = false;
    const auto writeValue = [&keysMadeBefore](JsonWriter& json, const nlohmann::ordered_json& value,
                                              const auto& self) -> void {
        if (value.is_object()) {
            json.beginObject();
            for (const auto& member : value.items()) {
                if (keysMadeBefore)
                    json.key(JsonWriter::Key(member.key().c_str()));
                else
                    json.key(member.key().c_str());
                self(json, member.value(), self);
            }
            json.endObject();
        } else if (value.is_array()) {
            json.beginArray();
            for (const auto& element : value) self(json, element, self);
            json.endArray();
        } else if (value.is_string()) {
            json.string(value.get<std::string>());
        } else if (value.is_boolean()) {
            json.boolean(value.get<bool>());
        } else if (value.is_null()) {
            json.string(nullptr);
        } else {
            json.number(value.get<unsigned long long>());
        }
    };
    for (const bool before : {false, true}) {
        keysMadeBefore = before;
        EXPECT_EQ(dumped(document),
                  written([&](JsonWriter& json) { writeValue(json, document, writeValue); }))
            << (before ? "keys made before" : "keys as text");
    }
}

TEST(JsonWriterTest, EscapesAndReplacesAsTheDump) {
    std::vector<std::string> strings = {
        "",
        "plain text, long enough for a few words of eight",
        "\"quoted\" and back\\slashed",
        std::string("nul \0 inside", 12),
        "\x7f del",
        "St\xc3\xa4"
        "dte \xe2\x82\xac \xf0\x9f\x98\x80",           // valid UTF-8 of 2, 3 and 4 bytes
        "\xc0\x80 \xc1\xbf",                           // overlong leads
        "\xe0\x80\x80 \xe0\x9f\xbf",                   // overlong of 3 bytes
        "\xed\xa0\x80 \xed\xbf\xbf",                   // surrogates
        "\xf0\x8f\xbf\xbf \xf4\x90\x80\x80 \xf5\x80",  // overlong, above U+10FFFF
        "\x80 \xbf\xbf lone continuations",
        "\xff\xfe",
        "cut at the end \xe2\x82",
        "cut before ASCII \xe2\x82x and \xf0\x9f\x98y",
        "cut before a lead \xe2\xc3\xa4 \xf0\x9f\xe2\x82\xac",
        "\xc2\x9b C1 control",
    };
    for (int byte = 0; byte < 0x20; ++byte) strings.push_back(std::string(1, char(byte)) + "x");

    // Short strings of the bytes above, mixed.
    const std::string pieces[] = {"a",    "\"",
                                  "\\",   std::string(1, '\0'),
                                  "\n",   "\x1f",
                                  "\x7f", "\xc3",
                                  "\xa4", "\xe2",
                                  "\x82", "\xac",
                                  "\xf0", "\x9f",
                                  "\xed", "\xa0",
                                  "\xff", "longer plain run"};
    std::mt19937 random(18);
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            s += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        strings.push_back(s);
    }
    expectSameArray(strings, OutputBuffer::kDefaultCapacity);
    expectSameArray(strings, 64);
}

TEST(JsonWriterTest, EscapeAtEveryPositionAroundTheEndOfTheBuffer) {
    // One string per position, the special text at that position; the
    // element's own text starts 5 bytes into the document ("[\n  \"").
    // (Nothing special: a plain string of every length.)
    const std::string specials[] = {"", "\"", "\x01", "\xc3\xa4", "\xe2\x82\xac", "\xe2", "\xff"};
    const struct {
        std::size_t bufferSize, from, to;
    } cases[] = {
        {64, 0, 200},
        {100, 0, 300},
        {OutputBuffer::kDefaultCapacity, OutputBuffer::kDefaultCapacity - 12,
         OutputBuffer::kDefaultCapacity + 4},
    };
    for (const auto& c : cases) {
        for (const std::string& special : specials) {
            std::vector<std::string> strings;
            for (std::size_t at = c.from; at < c.to; ++at)
                strings.push_back(std::string(at, 'a') + special + "tail");
            // The first string alone, so that it is the one that meets the end.
            for (const std::string& s : strings) expectSameArray({s}, c.bufferSize);
            if (c.bufferSize < 1024) expectSameArray(strings, c.bufferSize);
        }
    }
}
