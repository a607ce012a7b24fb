#pragma once

// A PostgreSQL connection string of an agent file record, as the GDAL
// plug-in uses it: GDAL's form "PG:" followed by libpq's keyword/value
// pairs ("PG:host=db.example dbname=gis user=mapper password=..."), in the
// record's "pg connection" tag, or in its "database" tag for the
// "postgresql" database callbacks.
//
// Every session the plug-in opens is read-only: the pairs it hands to GDAL
// or libpq carry "-c default_transaction_read_only=on" in libpq's
// "options" (after any options of the record's own), so that SQL of the
// record that writes fails in the server. This guards against mistakes;
// a role that may only read is what guards a database against an agent
// file written to harm it.
//
// server() is what messages name; it never holds the password.

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;  // libpq's PGconn

namespace terva_gdal {

struct SessionCloser {
    void operator()(pg_conn* connection) const;
};
// An open libpq session, closed (PQfinish) with its holder.
using Session = std::unique_ptr<pg_conn, SessionCloser>;

// libpq's last message on `connection`, without its final line feed.
std::string libpqMessage(const pg_conn* connection);

class PostgresConnection {
public:
    PostgresConnection() = default;
    PostgresConnection(const PostgresConnection& other) : pairs_(other.pairs_) { makeLibpqPairs(); }
    PostgresConnection& operator=(const PostgresConnection& other) {
        pairs_ = other.pairs_;
        makeLibpqPairs();
        return *this;
    }

    // Reads `text`: "PG:" (any letter case) and libpq keyword/value pairs
    // (blanks between pairs, values bare or in single quotes, backslash
    // escapes). False with `why` set when it is no such text (no "PG:", a
    // pair without "=", an unclosed quote, no pair at all).
    bool parse(const std::string& text, std::string& why);

    // The connection string for GDAL's PostgreSQL driver: "PG:" and the
    // pairs, every value quoted, with the read-only options.
    std::string gdalText() const;
    // The pairs for libpq (PQconnectdbParams, expand_dbname = 0), with the
    // read-only options; keys GDAL reads itself (tables, schemas ...) left
    // out. Valid while the object lives and is not changed.
    const std::vector<const char*>& libpqKeywords() const { return keywords_; }
    const std::vector<const char*>& libpqValues() const { return values_; }

    // "host H, port P, database D" for messages (a part the text does not
    // give is left out; "the default server" when it gives none).
    std::string server() const;

    // A new read-only session with these pairs (PQconnectdbParams), its
    // server's notices not printed; null with libpq's reason in `why` when
    // the server is down or refuses the role, the password, the database
    // ... After GDAL failed, whether one opens tells a server that cannot
    // be reached from a statement that was refused.
    Session open(std::string& why) const;

private:
    void makeLibpqPairs();

    std::vector<std::pair<std::string, std::string>> pairs_;  // with the read-only options
    std::vector<const char*> keywords_, values_;              // null-terminated
};

}  // namespace terva_gdal
