#pragma once

// The database callbacks "sqlite" of the GDAL plug-in, on the SQLite C API.
//
// Connection getter: opens the database file named by its first text,
// read-only (SQLITE_OPEN_READONLY; the name is a file name, never a "file:"
// URI), and checks that it is a SQLite database. The second and third texts
// are not used. Status 0 and the connection, or an empty holder with
//   Status::CANNOT_OPEN_DATABASE  no name, no such file, no permission, or
//                                 a file that is no SQLite database.
//
// Attribute getter: describes the table (or view) named by its first text
// on a connection of the getter above, with PRAGMA table_info; the name
// goes into the statement as a quoted identifier (double quotes, any double
// quote in it doubled), never as SQL text. The other three texts are not
// used. Each column becomes one TERVAMetaAttribute: its name, the declared
// type up to any "(" ("VARCHAR(20)" gives "VARCHAR"; a column without a
// declared type gives "") and the first number in the brackets as its size
// (20; 0 without one). The descriptions are read when the getter runs: the
// attributes stay valid after the connection is closed. Status 0 and the
// attributes, or an empty holder with
//   Status::NOT_A_SQLITE_CONNECTION  a null table name, or a connection
//                                    not made by the getter above;
//   Status::NO_SUCH_TABLE            the table has no columns: it does not
//                                    exist;
//   Status::DATABASE_FAILURE         SQLite failed.
//
// Both set the plug-in's failure detail (the file or table and SQLite's own
// message) on failure.

#include <string>

#include "TERVADBAttributes.h"
#include "TERVAType.h"

namespace terva_gdal {

// What this header takes from the layer library.
using TERVAPP_3_12_0::TERVADBAttributes;
using TERVAPP_3_12_0::TERVADBConnection;
using TERVAPP_3_12_0::TERVAMetaAttribute;
using TERVAPP_3_12_0::TERVAType;

TERVAType<TERVADBConnection> sqliteConnection(const char* database, const char* unused1,
                                              const char* unused2, long& status);

TERVAType<TERVADBAttributes> sqliteAttributes(const char* table, const char* unused1,
                                              const char* unused2, const char* unused3,
                                              const TERVADBConnection& connection, long& status);

// A column named `name` of the declared type `declaredType` (may be null),
// as both database callbacks describe columns: "VARCHAR(20)" gives the
// type "VARCHAR" and the size 20, "REAL" gives "REAL" and 0.
TERVAMetaAttribute describeColumn(const char* name, const char* declaredType);

// `name` as an SQL identifier: in double quotes, with each double quote in
// it doubled.
std::string quoteIdentifier(const char* name);

}  // namespace terva_gdal
