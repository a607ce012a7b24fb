#pragma once

// The database callbacks "postgresql" of the GDAL plug-in, on libpq, beside
// "sqlite" (SqliteCallbacks.h): a record whose "database" tag is a
// PostgreSQL connection string ("PG:host=... dbname=...", see
// PostgresConnection.h) takes its attribute descriptions from the server.
//
// Connection getter: connects with the connection string given as its
// first text, in a read-only session. The second and third texts are not
// used. Status 0 and the connection, or an empty holder with
//   Status::BAD_CONNECTION_STRING  no text, or no "PG:" connection string;
//   Status::CANNOT_CONNECT         the server is down or refuses the
//                                  connection (unknown database, role or
//                                  password ...).
//
// Attribute getter: describes the table or view named by its first text
// ("name" or "schema.name", split at the first "."; each part as the
// catalog spells it) on a connection of the getter above. The names reach
// the server only as quoted identifiers (PQescapeIdentifier), the type
// numbers only as bound parameters; one statement per call
// (PQexecParams). The other three texts are not used. Each column becomes
// one TERVAMetaAttribute: its name, its type as the server names it
// (format_type) up to any "(" ("character varying(20)" gives "character
// varying") and the first number in the brackets as its size (20; 0
// without one). Status 0 and the attributes (read when the getter runs;
// they outlive the connection), or an empty holder with
//   Status::NOT_A_POSTGRESQL_CONNECTION  a null table name, or a
//                                        connection not made by the getter
//                                        above;
//   Status::NO_SUCH_TABLE                no table, view or schema of that
//                                        name;
//   Status::CONNECTION_LOST              the server went away;
//   Status::QUERY_FAILED                 the server refused the statement
//                                        (no privilege ...).
//
// Both set the plug-in's failure detail on failure: the server (host,
// port, database; never the password) and the server's own message.
// A connection is used by one thread at a time.

#include "TERVADBAttributes.h"
#include "TERVAType.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVADBAttributes;
using TERVAPP_3_12_0::TERVADBConnection;
using TERVAPP_3_12_0::TERVAType;

TERVAType<TERVADBConnection> postgresConnection(const char* connection, const char* unused1,
                                                const char* unused2, long& status);

TERVAType<TERVADBAttributes> postgresAttributes(const char* table, const char* unused1,
                                                const char* unused2, const char* unused3,
                                                const TERVADBConnection& connection, long& status);

}  // namespace terva_gdal
