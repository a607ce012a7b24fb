#pragma once

// A record whose data is a PostGIS table, view or query:
//
//   LayerName:countries
//       pg connection:PG:host=db.example dbname=gis user=mapper password=...
//       pg table:public.countries          (or)   pg sql:SELECT ... FROM ...
//       directory:N/A
//           File:countries
//
// "pg connection" is a connection string of GDAL's PostgreSQL driver (see
// PostgresConnection.h; every session read-only); "pg table" names a table
// or view as GDAL's driver names its layers ("name" or "schema.name"), "pg
// sql" is a statement the server runs as written, whose result is the
// layer. The record's File lines, which the agent file format asks for, are
// not read. The layer stays in the database (a GdalSourceLayer over GDAL's
// PostgreSQL driver): every query asks the server, whose GiST index finds
// the window, so rows added after the map was built are found.
//
// What this header adds to the source layer: reading the tags, and telling
// the server's failures apart, at map building and during queries, by
// whether a new session opens (PostgresConnection::open).

#include <memory>
#include <string>

#include "GdalDatasetPool.h"
#include "PostgresConnection.h"
#include "TERVASpatialAgentFileRecord.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVASpatialAgentFileRecord;

class PostgisSource {
public:
    // Whether `record` has any of the tags above.
    static bool isNamedBy(const TERVASpatialAgentFileRecord& record);

    // Reads the tags of `record` (layer name `layer` for messages). Returns
    // 0, Status::INCOMPLETE_SOURCE_TAGS (not exactly one of "pg table" and
    // "pg sql", or no "pg connection") or Status::BAD_CONNECTION_STRING,
    // with the detail set.
    long read(const TERVASpatialAgentFileRecord& record, const std::string& layer);

    // What the source layer opens: the connection string with the
    // read-only options, and the table or the statement.
    SourceSpec spec() const;

    // "PostgreSQL host H, database D, table T" or "..., SQL query": how
    // messages and the layer name the source (never the password).
    const std::string& name() const { return name_; }

    // After GDAL failed on this source with `status` and the detail set
    // (at map building: CANNOT_OPEN or NO_SUCH_OGR_LAYER from OpenLayer;
    // during a query: SOURCE_REOPEN_FAILED or SOURCE_READ_FAILED), the
    // status the failure is in PostgreSQL's terms, its detail `context`
    // (the layer), the source's name, what failed and the reason (GDAL's
    // `why`, or libpq's when no session opens):
    //   no new session opens            CANNOT_CONNECT when a session was
    //                                   to be opened (building, or a
    //                                   handle opened again), else
    //                                   CONNECTION_LOST;
    //   a session opens, but `why` is   CONNECTION_LOST (the server
    //   libpq's for a broken session    restarted since the session was
    //                                   opened);
    //   a session opens, a statement    QUERY_FAILED, or the status given
    //   was refused                     for a missing table (NO_SUCH_OGR_LAYER).
    long failure(long status, const std::string& context, const std::string& why) const;

private:
    PostgresConnection connection_;
    std::string table_, sql_;
    std::string name_;
};

}  // namespace terva_gdal
