#include "JsonWriter.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace agentfile_tool {

namespace {

constexpr std::size_t kFlushAt = 1 << 16;
constexpr std::size_t kIndentStep = 2;

// Printable ASCII, which JSON strings carry as it is (DEL too) but for the
// quote and the backslash, each escaped with a backslash.
bool isAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x80; }

}  // namespace

void printJsonDocument(const nlohmann::ordered_json& document) {
    std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

JsonWriter::JsonWriter(FILE* out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }

JsonWriter::~JsonWriter() { flush(); }

void JsonWriter::flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
}

void JsonWriter::put(const char* text, std::size_t length) {
    buffer_.append(text, length);
    if (buffer_.size() >= kFlushAt) flush();
}

void JsonWriter::indent(std::size_t levels) { buffer_.append(levels * kIndentStep, ' '); }

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    put(levels_.back()++ == 0 ? "[\n" : ",\n", 2);
    indent(levels_.size());
}

void JsonWriter::key(const char* name) {
    put(levels_.back()++ == 0 ? "{\n" : ",\n", 2);
    indent(levels_.size());
    escaped(name, std::strlen(name));
    put(": ", 2);
    afterKey_ = true;
}

void JsonWriter::open() {
    beforeValue();
    levels_.push_back(0);
}

void JsonWriter::close(char bracket) {
    const bool empty = levels_.back() == 0;
    levels_.pop_back();
    if (empty) {
        const char pair[2] = {bracket == '}' ? '{' : '[', bracket};
        put(pair, 2);
        return;
    }
    buffer_ += '\n';
    indent(levels_.size());
    put(&bracket, 1);
}

void JsonWriter::beginObject() { open(); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open(); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::escaped(const char* text, std::size_t length) {
    std::size_t ascii = 0;
    while (ascii < length && isAscii(static_cast<unsigned char>(text[ascii]))) ++ascii;
    if (ascii == length) {
        buffer_ += '"';
        for (const char* p = text; p != text + length;) {
            const char* special = p;
            while (special != text + length && *special != '"' && *special != '\\') ++special;
            buffer_.append(p, special);
            if (special == text + length) break;
            buffer_ += '\\';
            buffer_ += *special;
            p = special + 1;
        }
        put("\"", 1);
        return;
    }
    // Control characters, UTF-8 and the replacement of bytes that are not
    // UTF-8, exactly as the library that dumped these documents before.
    const std::string dumped = nlohmann::json(std::string(text, length))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    put(dumped.data(), dumped.size());
}

void JsonWriter::string(const char* text) {
    if (text == nullptr) {
        null();
        return;
    }
    beforeValue();
    escaped(text, std::strlen(text));
}

void JsonWriter::string(const std::string& text) {
    beforeValue();
    escaped(text.data(), text.size());
}

void JsonWriter::null() {
    beforeValue();
    put("null", 4);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    if (value)
        put("true", 4);
    else
        put("false", 5);
}

void JsonWriter::number(unsigned long long value) {
    beforeValue();
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", value);
    put(digits, static_cast<std::size_t>(length));
}

}  // namespace agentfile_tool
