/*
 * Opens PostgreSQL connections and describes a table's columns through libpq, behind the layer
 * library's database types. postgresConnection wraps the session in a PostgresDbConnection;
 * postgresAttributes accepts only such a connection, quotes the table name, asks for the columns
 * without rows, then has the server name their types. Both clear the thread's failure detail
 * first, and a failure they report sets status and detail and returns an empty handle.
 */
#include "PostgresCallbacks.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "GdalSupport.h"
#include "PostgresConnection.h"
#include "SqliteCallbacks.h"
#include "TERVAHostStatus.h"
#include "TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;

namespace terva_gdal {

namespace {

// Results must go back through PQclear; a ResultPtr does so on an early return and when an
// allocation throws.
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultClearer>;

// The text from PQescapeIdentifier is libpq's memory and must be released with PQfreemem, not with
// delete.
struct FreeMemory {
    void operator()(char* text) const { PQfreemem(text); }
};
using EscapedPtr = std::unique_ptr<char, FreeMemory>;

// Owns the session, and keeps the server's description beside it for messages, as the parsed
// connection string is gone by the time a statement fails.
class PostgresDbConnection final : public TERVADBConnection {
public:
    PostgresDbConnection(Session connection, std::string server)
        : connection_(std::move(connection)), server_(std::move(server)) {}

    PGconn* get() const { return connection_.get(); }
    const std::string& server() const { return server_; }

private:
    Session connection_;
    std::string server_;
};

// The failure of a statement on `connection`. The server gives every error
// of its own a SQLSTATE; a failure without one is libpq's, when the
// connection broke. Classes 08 (connection exception) and 57P (the server
// shutting down) are a lost connection too.
long statementFailure(const PostgresDbConnection& connection, const PGresult* result,
                      const std::string& what) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state != nullptr ? state : "";
    long status = Status::QUERY_FAILED;
    // The length of the prefixes matters: 57P01, a shutdown, is a lost connection, but 57014, a
    // cancelled statement, stays QUERY_FAILED.
    if (PQstatus(connection.get()) != CONNECTION_OK || code.empty() ||
        code.compare(0, 2, "08") == 0 || code.compare(0, 3, "57P") == 0)
        status = Status::CONNECTION_LOST;
    else if (code == "42P01" || code == "3F000")  // undefined_table, invalid_schema_name
        status = Status::NO_SUCH_TABLE;
    // The message is taken from the connection, not from the result, so this must run before
    // another statement is sent on it.
    return fail(status, connection.server() + ": " + what + ": " + libpqMessage(connection.get()));
}

// The quoted identifier of `name` ("" when libpq cannot make one).
std::string identifier(PGconn* connection, const std::string& name) {
    const EscapedPtr escaped(PQescapeIdentifier(connection, name.data(), name.size()));
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

TERVAType<TERVADBConnection> postgresConnection(const char* text, const char*, const char*,
                                                long& status) {
    clearDetail();
    try {
        status = 0;
        PostgresConnection parsed;
        std::string why;
        if (text == nullptr || !parsed.parse(text, why)) {
            status = fail(Status::BAD_CONNECTION_STRING,
                          text == nullptr ? "no connection string"
                                          : "not a PostgreSQL connection string: " + why);
            return TERVAType<TERVADBConnection>();
        }
        Session connection = parsed.open(why);
        if (!connection) {
            status = fail(Status::CANNOT_CONNECT, parsed.server() + ": cannot connect: " + why);
            return TERVAType<TERVADBConnection>();
        }
        return TERVAType<TERVADBConnection>(
            new PostgresDbConnection(std::move(connection), parsed.server()));
    } catch (const std::bad_alloc&) {
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
        return TERVAType<TERVADBConnection>();
    }
}

TERVAType<TERVADBAttributes> postgresAttributes(const char* table, const char*, const char*,
                                                const char*, const TERVADBConnection& connection,
                                                long& status) {
    clearDetail();
    try {
        status = 0;
        // A connection of another class gives null here, so no foreign object is ever used as a
        // libpq session.
        const auto* postgres = dynamic_cast<const PostgresDbConnection*>(&connection);
        if (table == nullptr || postgres == nullptr) {
            status = fail(Status::NOT_A_POSTGRESQL_CONNECTION,
                          table == nullptr ? "no table named"
                                           : "the connection was not opened by \"postgresql\"");
            return TERVAType<TERVADBAttributes>();
        }
        PGconn* pg = postgres->get();
        const std::string name = table;
        const std::size_t dot = name.find('.');
        // The first dot splits the name, and each part is quoted by itself: public.countries
        // becomes "public"."countries", where quoting the whole would name one table with a dot in
        // it. Without a dot the server's search path picks the schema. Quoting also keeps
        // capitals, which PostgreSQL would otherwise fold to lower case.
        std::string relation = identifier(pg, name.substr(dot == std::string::npos ? 0 : dot + 1));
        if (dot != std::string::npos)
            relation = identifier(pg, name.substr(0, dot)) + "." + relation;
        const std::string what = "table \"" + name + "\"";
        if (relation.empty() || relation.front() == '.') {
            status = statementFailure(*postgres, nullptr, what);
            return TERVAType<TERVADBAttributes>();
        }

        // The columns without a row: names, type numbers and modifiers.
        const std::string columnsSql = "SELECT * FROM " + relation + " LIMIT 0";
        ResultPtr columns(
            PQexecParams(pg, columnsSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        // A null result reads as an error status here, so it needs no test of its own.
        if (PQresultStatus(columns.get()) != PGRES_TUPLES_OK) {
            status = statementFailure(*postgres, columns.get(), what);
            return TERVAType<TERVADBAttributes>();
        }
        const int count = PQnfields(columns.get());
        // Array literals with one entry per column: an integer and a varchar(20) column give
        // "{23,1043}" and "{-1,24}", from which format_type makes "integer" and "character
        // varying(20)". A table without columns gives "{}" twice.
        std::string types = "{", modifiers = "{";
        for (int i = 0; i < count; ++i) {
            types += (i == 0 ? "" : ",") + std::to_string(PQftype(columns.get(), i));
            modifiers += (i == 0 ? "" : ",") + std::to_string(PQfmod(columns.get(), i));
        }
        types += "}";
        modifiers += "}";

        // The server's names of the types, in column order.
        const char* parameters[] = {types.c_str(), modifiers.c_str()};
        // The two arrays are paired by position, and the ordinality keeps the rows in column
        // order.
        ResultPtr names(PQexecParams(pg,
                                     "SELECT format_type(c.t, c.m) FROM unnest($1::oid[], "
                                     "$2::integer[]) WITH ORDINALITY AS c(t, m, n) ORDER BY c.n",
                                     2, nullptr, parameters, nullptr, nullptr, 0));
        // The loop below reads row i for column i, so there must be as many rows as columns.
        if (PQresultStatus(names.get()) != PGRES_TUPLES_OK || PQntuples(names.get()) != count) {
            status = statementFailure(*postgres, names.get(), what + ": column types");
            return TERVAType<TERVADBAttributes>();
        }
        TERVAType<TERVAFixedDBAttributes> attributes(new TERVAFixedDBAttributes);
        // Both results must still be alive here: PQfname and PQgetvalue return pointers into them,
        // not copies.
        for (int i = 0; i < count; ++i)
            attributes->add(
                describeColumn(PQfname(columns.get(), i), PQgetvalue(names.get(), i, 0)));
        return TERVAType<TERVADBAttributes>(attributes.release());
    } catch (const std::bad_alloc&) {
        status = fail(TERVAHostStatus::OUT_OF_MEMORY, "out of memory");
        return TERVAType<TERVADBAttributes>();
    }
}

}  // namespace terva_gdal
