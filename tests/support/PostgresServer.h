#pragma once

// A PostgreSQL 15 server with PostGIS 3 of the test program's own, for the
// tests that need a real database (Debian: postgresql-15-postgis-3, added by
// scripts/setup).
//
// The server is a fresh cluster made by initdb in a temporary directory:
// its data directory and its Unix socket are there, it listens on no TCP
// port, and it runs without fsync (nothing it holds outlives the test).
// initdb, pg_ctl and postgres run as the "postgres" system user (through
// runuser) when the test runs as root, else as the test's own user. The
// cluster that installing the package may have made is never touched.
//
// Roles: "postgres" (the superuser, local trust) sets the data up; "mapper"
// logs in with a password (scram-sha-256), owns nothing and may read and
// change every table of the database "gis" -- so that only the session's
// read-only setting and the quoting of names keep a map from changing
// anything.
//
// Lifetime: the server stops when the object is destroyed (also when a
// test fails or throws). shared() makes one server for the whole program
// on first use; PostgresServer::Environment (registered once per program)
// stops it at the end of the run, before static destruction.
//
// Not thread-safe: one thread sets up and stops the server; any number of
// clients may use it meanwhile.

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "TestSupport.h"

namespace terva_test {

class PostgresServer {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kPostgisControl =
        "/usr/share/postgresql/15/extension/postgis.control";
    static constexpr const char* kDatabase = "gis";
    static constexpr const char* kUser = "mapper";
    static constexpr const char* kPassword = "s3cret-Pw4-mapper";

    // Why no server can be started here ("" when one can): the programs or
    // PostGIS are not installed.
    static std::string unavailable() {
        struct stat info;
        const std::string initdb = std::string(kBin) + "/initdb";
        if (stat(initdb.c_str(), &info) != 0)
            return initdb + " is missing (Debian: postgresql-15, through scripts/setup)";
        if (stat(kPostgisControl, &info) != 0)
            return "PostGIS is missing (Debian: postgresql-15-postgis-3, through scripts/setup)";
        if (isSuperuser() && stat("/usr/sbin/runuser", &info) != 0) return "runuser is missing";
        return std::string();
    }

    // unavailable(), and in CI (the environment variable CI is set, where
    // scripts/setup installs the packages) a failure of the calling test
    // too. TERVA_NEED_POSTGRES() skips a test with this message.
    static std::string missingHere() {
        const std::string why = unavailable();
        if (!why.empty() && std::getenv("CI") != nullptr) ADD_FAILURE() << why;
        return why.empty() ? why : "no PostgreSQL server: " + why;
    }

    // Makes the cluster, starts it and creates the database "gis" with
    // PostGIS and the role "mapper". Throws std::runtime_error with the
    // server's log on failure.
    PostgresServer() : dir_(makeTempDirectory()) {
        try {
            start();
        } catch (...) {
            stop("immediate");
            removeDirectory();
            throw;
        }
    }

    ~PostgresServer() {
        stop("fast");
        removeDirectory();
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The directory of the server's socket, the "host" of a connection.
    const std::string& socketDirectory() const { return dir_; }
    bool running() const { return running_; }

    // A libpq connection string as the superuser, or as "mapper" with its
    // password.
    std::string superuserConnection(const std::string& database = kDatabase) const {
        return "host=" + dir_ + " port=" + kPort + " dbname=" + database + " user=postgres";
    }
    std::string mapperConnection() const {
        return "host=" + dir_ + " port=" + kPort + " dbname=" + kDatabase + " user=" + kUser +
               " password=" + kPassword;
    }

    // Runs `sql` as the superuser in "gis"; the first value of the first
    // row of its last statement ("" without one). Throws on failure.
    std::string execute(const std::string& sql) const { return executeIn(kDatabase, sql); }

    // Loads the vector data set `path` as the table `table` with ogr2ogr
    // (geometry column "geom", multi-polygons kept multi, a GiST index).
    void loadWithOgr2ogr(const std::string& ogr2ogr, const std::string& path,
                         const std::string& table) const {
        run({ogr2ogr, "-f", "PostgreSQL", "PG:" + superuserConnection(), path, "-nln", table,
             "-lco", "GEOMETRY_NAME=geom", "-lco", "FID=fid", "-lco", "PRECISION=NO", "-nlt",
             "PROMOTE_TO_MULTI"},
            false);
        execute("GRANT ALL PRIVILEGES ON TABLE " + table + " TO " + kUser);
    }

    // A table `table` (fid, geom) of `count` points spread evenly at random
    // (fixed seed) over longitude -180..180 and latitude -90..90 in
    // EPSG:4326, with a GiST index; made inside the server, which is much
    // faster than loading them.
    void makePoints(const std::string& table, long count) const {
        execute("SELECT setseed(0.25); CREATE TABLE " + table +
                " AS SELECT i::integer AS fid, ST_SetSRID(ST_MakePoint(random() * 360 - 180, "
                "random() * 180 - 90), 4326)::geometry(Point, 4326) AS geom FROM "
                "generate_series(1, " +
                std::to_string(count) + ") AS i; ALTER TABLE " + table +
                " ADD PRIMARY KEY (fid); CREATE INDEX ON " + table +
                " USING gist (geom); ANALYZE " + table + "; GRANT ALL PRIVILEGES ON TABLE " +
                table + " TO " + kUser);
    }

    // Stops the server at once, as a crash would (pg_ctl stop -m
    // immediate): open connections break.
    void stopImmediately() { stop("immediate"); }

    // Stops the server (fast: open connections are closed) and starts it
    // again on the same data.
    void restart() {
        stop("fast");
        startServer();
    }

    // The server of the whole program, started on first use (throws as the
    // constructor does).
    static PostgresServer& shared() {
        std::unique_ptr<PostgresServer>& server = sharedSlot();
        if (!server) server.reset(new PostgresServer);
        return *server;
    }

    // Stops the shared server at the end of the program's tests.
    class Environment : public ::testing::Environment {
    public:
        void TearDown() override { sharedSlot().reset(); }
    };

private:
    static constexpr const char* kPort = "5432";  // names the socket file only

    static std::unique_ptr<PostgresServer>& sharedSlot() {
        static std::unique_ptr<PostgresServer> server;
        return server;
    }

    std::string data() const { return dir_ + "/data"; }
    std::string log() const { return dir_ + "/server.log"; }

    // Runs a program as the server's user (`asServerUser`) or as the test's
    // own; throws with its output when it fails.
    void run(std::vector<std::string> argv, bool asServerUser) const {
        if (asServerUser && isSuperuser())
            argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
        const std::string out = dir_ + "/command.out";
        const int code = spawnAndWait(argv, {"LC_ALL=C"}, out, out);
        if (code != 0)
            throw std::runtime_error(argv.back() + " failed (" + std::to_string(code) +
                                     "): " + readFile(out) + readFile(log()));
    }

    void start() {
        if (isSuperuser()) {
            // The server's user must own the directory it works in.
            struct stat info;
            if (stat("/var/lib/postgresql", &info) != 0 ||
                chown(dir_.c_str(), info.st_uid, info.st_gid) != 0)
                throw std::runtime_error("cannot hand " + dir_ + " to the postgres user");
        }
        const std::string bin = kBin;
        run({bin + "/initdb", "-D", data(), "-U", "postgres", "-E", "UTF8", "--locale=C",
             "--auth-local=trust", "--auth-host=reject", "--no-sync", "--no-instructions"},
            true);
        writeFile(data() + "/pg_hba.conf",
                  "local all postgres trust\nlocal all all scram-sha-256\n");
        startServer();
        executeIn("postgres", std::string("CREATE DATABASE ") + kDatabase);
        execute(std::string("CREATE EXTENSION postgis; CREATE ROLE ") + kUser +
                " LOGIN PASSWORD '" + kPassword + "'; GRANT ALL ON SCHEMA public TO " + kUser);
    }

    void startServer() {
        run({std::string(kBin) + "/pg_ctl", "-D", data(), "-l", log(), "-w", "-t", "60", "-o",
             "-c listen_addresses='' -c unix_socket_directories='" + dir_ + "' -c port=" + kPort +
                 " -c fsync=off -c full_page_writes=off",
             "start"},
            true);
        running_ = true;
    }

    std::string executeIn(const std::string& database, const std::string& sql) const {
        std::unique_ptr<PGconn, void (*)(PGconn*)> connection(
            PQconnectdb(superuserConnection(database).c_str()), PQfinish);
        if (PQstatus(connection.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect: " +
                                     std::string(PQerrorMessage(connection.get())));
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection.get(), sql.c_str()),
                                                              PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQerrorMessage(connection.get()));
        if (status != PGRES_TUPLES_OK || PQntuples(result.get()) == 0) return std::string();
        return PQgetvalue(result.get(), 0, 0);
    }

    void stop(const char* mode) {
        if (!running_) return;
        running_ = false;
        try {
            run({std::string(kBin) + "/pg_ctl", "-D", data(), "-m", mode, "-w", "-t", "60", "stop"},
                true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the PostgreSQL server did not stop: " << e.what();
        }
    }

    void removeDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string dir_;
    bool running_ = false;
};

}  // namespace terva_test

#define TERVA_NEED_POSTGRES()                                                   \
    do {                                                                        \
        const std::string missing_ = terva_test::PostgresServer::missingHere(); \
        if (!missing_.empty()) GTEST_SKIP() << missing_;                        \
    } while (false)
