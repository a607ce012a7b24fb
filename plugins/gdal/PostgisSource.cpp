/*
 * Turns a record's PostgreSQL tags into a source to open, and puts GDAL's failures on it into
 * PostgreSQL's terms. read must succeed first: it parses the connection and sets the table or the
 * statement, leaving the other empty, and spec, name and failure build on these. failure tries a
 * session of its own to tell an unreachable server from a refused statement.
 */
#include "PostgisSource.h"

#include "GdalSupport.h"
#include "TervaGdalPlugIn.h"

namespace terva_gdal {

namespace {

constexpr const char* kConnectionTag = "pg connection";
constexpr const char* kTableTag = "pg table";
constexpr const char* kSqlTag = "pg sql";

}  // namespace

// One tag is enough, so a record with an incomplete set still counts as PostGIS and read can say
// what is missing.
bool PostgisSource::isNamedBy(const TERVASpatialAgentFileRecord& record) {
    return record.getTag(kConnectionTag) != nullptr || record.getTag(kTableTag) != nullptr ||
           record.getTag(kSqlTag) != nullptr;
}

long PostgisSource::read(const TERVASpatialAgentFileRecord& record, const std::string& layer) {
    const std::string prefix = "layer \"" + layer + "\": ";
    const char* connection = record.getTag(kConnectionTag);
    const char* table = record.getTag(kTableTag);
    const char* sql = record.getTag(kSqlTag);
    // The two null tests are equal when both tags are there or both are missing, the two cases to
    // refuse. A missing connection is told first, whatever the other tags.
    if (connection == nullptr || (table == nullptr) == (sql == nullptr))
        return fail(
            Status::INCOMPLETE_SOURCE_TAGS,
            prefix + (connection == nullptr
                          ? "\"" + std::string(table != nullptr ? kTableTag : kSqlTag) +
                                "\" without \"pg connection\""
                          : std::string(table != nullptr ? "both \"pg table\" and \"pg sql\""
                                                         : "neither \"pg table\" nor \"pg "
                                                           "sql\"")));
    std::string why;
    if (!connection_.parse(connection, why))
        return fail(Status::BAD_CONNECTION_STRING,
                    prefix + "\"pg connection\" is no PostgreSQL connection string: " + why);
    table_ = table != nullptr ? table : "";
    sql_ = sql != nullptr ? sql : "";
    name_ = "PostgreSQL " + connection_.server() +
            (table != nullptr ? ", table \"" + table_ + "\"" : std::string(", SQL query"));
    return 0;
}

SourceSpec PostgisSource::spec() const {
    SourceSpec spec;
    spec.name = connection_.gdalText();
    spec.layer = table_;
    spec.sql = sql_;
    return spec;
}

long PostgisSource::failure(long status, const std::string& context, const std::string& why) const {
    std::string unreachable;
    // A trial session, dropped at the end of this statement: only whether it opened, and the
    // reason if not, is used.
    const bool opens = static_cast<bool>(connection_.open(unreachable));
    const std::string lead = context + name_ + ": ";
    if (!opens) {
        // These statuses arise while a source is being opened, so there was no working session to
        // lose; SOURCE_READ_FAILED, for one, gives CONNECTION_LOST instead.
        const bool building = status == Status::CANNOT_OPEN ||
                              status == Status::NO_SUCH_OGR_LAYER ||
                              status == Status::SOURCE_REOPEN_FAILED;
        return fail(
            building ? Status::CANNOT_CONNECT : Status::CONNECTION_LOST,
            lead + (building ? "cannot connect: " : "the connection was lost: ") + unreachable);
    }
    // A pooled session whose server restarted since: libpq's own words for
    // a session that broke, while a new one opens.
    for (const char* broken : {"server closed the connection", "no connection to the server",
                               "terminating connection", "connection to server was lost"})
        if (why.find(broken) != std::string::npos)
            return fail(Status::CONNECTION_LOST, lead + "the connection was lost: " + why);
    // An empty sql_ means that the source is a table. For a statement the same status falls
    // through to QUERY_FAILED.
    if (status == Status::NO_SUCH_OGR_LAYER && sql_.empty())
        return fail(status, lead + "no such table or view" + (why.empty() ? "" : ": " + why));
    return fail(Status::QUERY_FAILED, lead + "the server refused the statement: " + why);
}

}  // namespace terva_gdal
