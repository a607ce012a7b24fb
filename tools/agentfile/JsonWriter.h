#pragma once

// A JSON document written to a stream as it goes, value by value, without a
// tree in memory.
//
// The layout is that of nlohmann::json's dump(2) (two spaces per level, a
// line per member and per element, "{}" and "[]" for empty containers), and
// strings are escaped as dump(2, ' ', false, error_handler_t::replace)
// escapes them: text that is not valid UTF-8 gets U+FFFD in place of the
// bad bytes, so that any bytes give valid JSON. Documents written before
// this writer existed were dumped that way, and scripts may compare them.
//
// The caller keeps the structure right: key() before each member of an
// object and only there, every begin matched by its end. Nothing is checked.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OutputBuffer.h"

namespace agentfile_tool {

// Prints `document`, a tree in memory, on standard output in the layout
// and escaping described above, followed by a line break.
void printJsonDocument(const nlohmann::ordered_json& document);

class JsonWriter {
public:
    // Writes to `out`, which must stay open while the writer lives, in
    // pieces of `bufferSize` bytes (see OutputBuffer).
    explicit JsonWriter(FILE* out, std::size_t bufferSize = OutputBuffer::kDefaultCapacity);
    // Writes into `sink` the elements of an array that is the `depth`th
    // open container of a document, after `before` of its elements: the
    // same bytes the document's own writer would write there, so that runs
    // of elements can be composed apart and written in order (see
    // elementsWritten()). The array is not closed here.
    JsonWriter(std::string& sink, std::size_t depth, std::size_t before,
               std::size_t bufferSize = OutputBuffer::kDefaultCapacity);
    // Flushes what is still buffered (see flush()).
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A member name escaped once, for a name written many times.
    class Key {
    public:
        explicit Key(const char* name);

    private:
        friend class JsonWriter;
        // Makes composed_ for a member at `levels` levels.
        void compose(std::size_t levels) const;

        std::string quoted_;  // the escaped name in quotes, then ": "
        // The line start of a member after the first of its object at
        // levels_ levels, then quoted_, then padding; made when first used.
        mutable std::string composed_;
        mutable std::size_t composedLength_ = 0;  // without the padding
        mutable std::size_t levels_ = 0;          // 0: none made yet
    };

    // The name of the next member of the current object.
    void key(const char* name) { key(name, std::strlen(name)); }
    void key(const char* name, std::size_t length);
    void key(const Key& name);

    void string(const char* text);  // null writes null
    void string(const std::string& text) { string(text.data(), text.size()); }
    // The `length` bytes at `text` (never null).
    void string(const char* text, std::size_t length);
    void null();
    void boolean(bool value);
    void number(unsigned long long value);

    // Counts `count` elements of the current array as written, by writers
    // made for them as above, to the same stream after flush().
    void elementsWritten(std::size_t count) { levels_.back() += count; }

    // Hands the buffered text to the stream. A write error shows in the
    // stream's error indicator (ferror), as for any other output.
    void flush();

private:
    // `separator`, a line break and the indentation of `levels` levels.
    void lineStart(char separator, std::size_t levels);
    // The separator and the indentation before a value or a member.
    void beforeValue();
    void open();
    void close(char bracket);
    void escaped(const char* text, std::size_t length);
    void escapedInPieces(const char* text, std::size_t length);
    // A line break and the indentation of `levels` levels.
    void newLine(std::size_t levels);

    OutputBuffer out_;
    std::size_t piece_;                // the most bytes of a string escaped in one go
    std::vector<std::size_t> levels_;  // members written so far, per open container
    bool afterKey_ = false;            // a key was written; its value comes next
};

}  // namespace agentfile_tool
