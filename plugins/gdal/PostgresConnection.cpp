/*
 * Turns a "PG:" connection string into read-only PostgreSQL sessions and into the texts that GDAL
 * and error messages need. Parsing fills one list of key/value pairs and adds the read-only option
 * to it; GDAL's text, the server's name and libpq's keyword and value arrays all come from that
 * list. The arrays hold pointers into the strings of the list, so they are rebuilt once it is
 * complete, and a session can be opened only after a successful parse.
 */
#include "PostgresConnection.h"

#include <cctype>
#include <cstring>

#include <libpq-fe.h>

namespace terva_gdal {

namespace {

constexpr const char* kReadOnly = "-c default_transaction_read_only=on";

// Keys of GDAL's PostgreSQL driver that are no libpq keywords.
bool isGdalKey(const std::string& key) {
    // libpq refuses a connection with a keyword it does not know, so these stay out of its arrays;
    // gdalText() still passes them on.
    static const char* const kGdalKeys[] = {"active_schema", "schemas", "tables",
                                            "list_all_tables"};
    for (const char* gdal : kGdalKeys)
        if (key == gdal) return true;
    return false;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Writes the form that parse() undoes: it's becomes 'it\'s', and an empty value becomes ''.
std::string quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

}  // namespace

void SessionCloser::operator()(pg_conn* connection) const { PQfinish(connection); }

std::string libpqMessage(const pg_conn* connection) {
    std::string text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool PostgresConnection::parse(const std::string& text, std::string& why) {
    pairs_.clear();
    if (text.size() < 3 || std::tolower(static_cast<unsigned char>(text[0])) != 'p' ||
        std::tolower(static_cast<unsigned char>(text[1])) != 'g' || text[2] != ':') {
        why = "it does not begin with \"PG:\"";
        return false;
    }
    bool hasOptions = false;
    std::size_t i = 3;
    for (;;) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t keyStart = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '=') ++i;
        std::string key = text.substr(keyStart, i - keyStart);
        while (i < text.size() && isBlank(text[i])) ++i;
        // "PG:host db" fails here: after the key "host" and the blank comes "d", not "=".
        if (key.empty() || i == text.size() || text[i] != '=') {
            why = "\"" + key + "\" is not followed by \"=\"";
            return false;
        }
        ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
        std::string value;
        const bool inQuotes = i < text.size() && text[i] == '\'';
        if (inQuotes) ++i;
        for (;; ++i) {
            if (i == text.size()) {
                if (inQuotes) {
                    why = "the value of \"" + key + "\" has no closing quote";
                    return false;
                }
                break;
            }
            const char c = text[i];
            if (inQuotes ? c == '\'' : isBlank(c)) {
                if (inQuotes) ++i;
                break;
            }
            if (c == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        if (key == "options") {
            // The server applies repeated settings in order, so the read-only one goes last and
            // wins over an earlier setting of the same name.
            value += (value.empty() ? "" : " ") + std::string(kReadOnly);
            hasOptions = true;
        }
        pairs_.emplace_back(std::move(key), std::move(value));
    }
    if (pairs_.empty()) {
        why = "it names no connection parameter";
        return false;
    }
    if (!hasOptions) pairs_.emplace_back("options", kReadOnly);
    // Must follow the last change to the list: a later emplace_back could move the strings and
    // leave dangling pointers in the arrays.
    makeLibpqPairs();
    return true;
}

void PostgresConnection::makeLibpqPairs() {
    keywords_.clear();
    values_.clear();
    for (const auto& pair : pairs_) {
        if (isGdalKey(pair.first)) continue;
        keywords_.push_back(pair.first.c_str());
        values_.push_back(pair.second.c_str());
    }
    // PQconnectdbParams finds the end of the arrays by the null keyword.
    keywords_.push_back(nullptr);
    values_.push_back(nullptr);
}

std::string PostgresConnection::gdalText() const {
    std::string text = "PG:";
    for (const auto& pair : pairs_)
        text += (text.size() > 3 ? " " : "") + pair.first + "=" + quoted(pair.second);
    return text;
}

std::string PostgresConnection::server() const {
    std::string host, port, database;
    for (const auto& pair : pairs_) {
        // "host" wins over "hostaddr", whichever comes first.
        if (pair.first == "host" || (pair.first == "hostaddr" && host.empty())) host = pair.second;
        if (pair.first == "port") port = pair.second;
        if (pair.first == "dbname") database = pair.second;
    }
    std::string text;
    const auto add = [&text](const char* what, const std::string& value) {
        if (value.empty()) return;
        text += (text.empty() ? "" : ", ") + std::string(what) + " " + value;
    };
    add("host", host);
    add("port", port);
    add("database", database);
    return text.empty() ? "the default server" : text;
}

Session PostgresConnection::open(std::string& why) const {
    // After a successful parse the arrays hold at least the closing null, so empty ones mean that
    // nothing was parsed.
    if (keywords_.empty()) {
        why = "no connection string";
        return Session();
    }
    Session session(PQconnectdbParams(keywords_.data(), values_.data(), 0));
    if (!session) {
        why = "out of memory";
        return session;
    }
    // libpq returns a connection object even when connecting failed; its message is copied before
    // the holder closes it on return.
    if (PQstatus(session.get()) != CONNECTION_OK) {
        why = libpqMessage(session.get());
        return Session();
    }
    // The server's notices are not the plug-in's to print.
    PQsetNoticeProcessor(
        session.get(), [](void*, const char*) {}, nullptr);
    return session;
}

}  // namespace terva_gdal
