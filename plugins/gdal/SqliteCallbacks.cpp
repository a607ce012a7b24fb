#include "SqliteCallbacks.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>

#include <sqlite3.h>

#include "GdalSupport.h"
#include "TERVAHostStatus.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

struct DatabaseCloser {
    // sqlite3_close_v2 puts off the actual close until the last open statement is finalized, so a
    // statement that outlives this holder does no harm.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Owns the open database and keeps the file name for the attribute getter's messages. As the type
// is local to this file, it also marks a connection as one that sqliteConnection() made.
class SqliteConnection final : public TERVADBConnection {
public:
    SqliteConnection(DatabasePtr db, std::string path)
        : db_(std::move(db)), path_(std::move(path)) {}

    sqlite3* get() const { return db_.get(); }
    const std::string& path() const { return path_; }

private:
    DatabasePtr db_;
    std::string path_;
};

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// "NUMERIC(10, 2)" gives "NUMERIC" and 10, as strtoul stops at the comma. Trimming drops the blank
// left by "VARCHAR (20)", and brackets that do not start with a digit, as in "T(max)", leave the
// size 0.
TERVAMetaAttribute describeColumn(const char* name, const char* declaredType) {
    const std::string type = declaredType != nullptr ? declaredType : "";
    const std::size_t bracket = type.find('(');
    unsigned int size = 0;
    if (bracket != std::string::npos) {
        const char* digits = type.c_str() + bracket + 1;
        while (*digits == ' ' || *digits == '\t') ++digits;
        if (std::isdigit(static_cast<unsigned char>(*digits))) {
            const unsigned long value = std::strtoul(digits, nullptr, 10);
            // A number too large for the size is capped at 4294967295 rather than cut to its low
            // bits.
            size = value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<unsigned int>(value);
        }
    }
    return TERVAMetaAttribute(TERVAUString(name),
                              TERVAUString(trimmed(type.substr(0, bracket)).c_str()), size);
}

// The name a"b becomes "a""b"; a null name gives the empty identifier "".
std::string quoteIdentifier(const char* name) {
    std::string quoted = "\"";
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        if (*c == '"') quoted += '"';
        quoted += *c;
    }
    quoted += '"';
    return quoted;
}

TERVAType<TERVADBConnection> sqliteConnection(const char* database, const char*, const char*,
                                              long& status) {
    clearDetail();
    try {
        status = 0;
        if (database == nullptr || *database == '\0') {
            status = fail(Status::CANNOT_OPEN_DATABASE, "no database file named");
            return TERVAType<TERVADBConnection>();
        }
        sqlite3* raw = nullptr;
        // No SQLITE_OPEN_URI: the name is a file name, whatever it looks like.
        const int opened = sqlite3_open_v2(database, &raw, SQLITE_OPEN_READONLY, nullptr);
        DatabasePtr db(raw);  // closed on every path, also after a failed open
        if (opened != SQLITE_OK) {
            status = fail(Status::CANNOT_OPEN_DATABASE,
                          std::string(database) + ": " +
                              (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
            return TERVAType<TERVADBConnection>();
        }
        // SQLite reads the file lazily: ask for the schema now, so that a
        // file that is no database fails here and not later.
        sqlite3_stmt* rawStatement = nullptr;
        int result = sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master", -1,
                                        &rawStatement, nullptr);
        StatementPtr statement(rawStatement);
        if (result == SQLITE_OK) result = sqlite3_step(statement.get());
        // count(*) gives exactly one row, even for a database without tables, so any result but a
        // row is a failure.
        if (result != SQLITE_ROW) {
            status = fail(Status::CANNOT_OPEN_DATABASE,
                          std::string(database) + ": " + sqlite3_errmsg(db.get()));
            return TERVAType<TERVADBConnection>();
        }
        // Ends the half-read statement, and with it its read lock on the file, before the
        // connection is handed over.
        statement.reset();
        return TERVAType<TERVADBConnection>(new SqliteConnection(std::move(db), database));
    } catch (const std::bad_alloc&) {
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
        return TERVAType<TERVADBConnection>();
    }
}

TERVAType<TERVADBAttributes> sqliteAttributes(const char* table, const char*, const char*,
                                              const char*, const TERVADBConnection& connection,
                                              long& status) {
    clearDetail();
    try {
        status = 0;
        // The cast gives null for a connection of another class, which is then refused below
        // instead of being used as a SQLite handle.
        const auto* sqlite = dynamic_cast<const SqliteConnection*>(&connection);
        if (table == nullptr || sqlite == nullptr) {
            status = fail(Status::NOT_A_SQLITE_CONNECTION,
                          table == nullptr ? "no table named"
                                           : "the connection was not opened by \"sqlite\"");
            return TERVAType<TERVADBAttributes>();
        }
        // A pragma takes no bound parameters: the name goes in as a quoted
        // identifier, so that it can never be read as SQL.
        const std::string sql = "PRAGMA table_info(" + quoteIdentifier(table) + ")";
        sqlite3_stmt* rawStatement = nullptr;
        int result = sqlite3_prepare_v2(sqlite->get(), sql.c_str(), -1, &rawStatement, nullptr);
        StatementPtr statement(rawStatement);
        // sqlite3_errmsg tells of the latest call on the connection, so this must run straight
        // after the call that failed, while the statement is not yet finalized.
        const auto sqliteFailure = [&] {
            status = fail(Status::DATABASE_FAILURE, sqlite->path() + ": table \"" + table +
                                                        "\": " + sqlite3_errmsg(sqlite->get()));
            return TERVAType<TERVADBAttributes>();
        };
        if (result != SQLITE_OK) return sqliteFailure();

        TERVAType<TERVAFixedDBAttributes> attributes(new TERVAFixedDBAttributes);
        unsigned int columns = 0;
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
            // table_info: cid, name, type, notnull, dflt_value, pk.
            const auto* name =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
            const auto* type =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 2));
            attributes->add(describeColumn(name, type));
            ++columns;
        }
        // The loop also ends on an error part way; only SQLITE_DONE means that every column was
        // read, so a partial list is not returned.
        if (result != SQLITE_DONE) return sqliteFailure();
        if (columns == 0) {
            status = fail(Status::NO_SUCH_TABLE,
                          sqlite->path() + ": no table \"" + table + "\" in the database");
            return TERVAType<TERVADBAttributes>();
        }
        return TERVAType<TERVADBAttributes>(attributes.release());
    } catch (const std::bad_alloc&) {
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
        return TERVAType<TERVADBAttributes>();
    }
}

}  // namespace terva_gdal
