#pragma once

// A small HTTP/1.1 server for read-only services: GET and HEAD requests
// answered by one handler, on a pool of threads.
//
// Built on Boost.Beast and Boost.Asio (Debian's libboost-dev, header-only).
// They give what a public server needs and a simpler library lacks: one
// deadline over the whole request (tcp_stream::expires_after covers the
// request line, the headers and any body together, so a client that
// trickles one byte a second is cut off when the deadline passes, not kept
// alive by each byte), a limit on the size of the request head and body
// enforced while parsing, and a thread pool that shares one io_context.
// (cpp-httplib, the other HTTP library Debian offers, only times each read,
// so a slow client holds a thread for as long as it keeps sending.)
//
// Every request gets exactly one log line (when a log function is given):
// "METHOD PATH STATUS BYTES MILLISECONDS". PATH is the target without its
// query (which may be long and is the client's business), cut to 200 bytes,
// with control and non-ASCII bytes written as %XX.
//
// Thread-safety: the handler is called from the pool's threads at the same
// time for different connections; it must be safe for that. requestStop may
// be called from any thread (a signal callback included); the other
// operations from the thread that owns the server.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace terva_server {

struct HttpRequest {
    std::string method;  // "GET" or "HEAD"
    std::string target;  // as sent: "/wms?SERVICE=WMS&..."
    std::string host;    // the Host header, "" when there is none
};

struct HttpResponse {
    unsigned int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones
};

struct HttpServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port (see HttpServer::port)
    unsigned int threads = 4;
    unsigned int timeoutSeconds = 10;     // whole request, and whole response
    std::size_t headerLimit = 16 * 1024;  // request line and headers, bytes
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Log = std::function<void(const std::string&)>;

    HttpServer(HttpServerOptions options, Handler handler, Log log);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens, then starts the threads. Returns false with a
    // reason in `error` when the address is no IP address or cannot be
    // bound.
    bool start(std::string& error);
    // The bound port (the chosen one when the options asked for 0).
    unsigned short port() const { return boundPort_; }
    // Before start: calls `callback` (on a pool thread) with the number of
    // each of `signals` that arrives, for as long as the server runs. The
    // callback must return quickly (hand long work to a thread of its own).
    void watchSignals(std::vector<int> signals, std::function<void(int)> callback);

    // Asks the server to stop: no more connections are accepted and the
    // threads end once their current handler returns.
    void requestStop();
    // Blocks until the threads have ended (after requestStop).
    void wait();
    // requestStop, then wait.
    void stop();

    struct State;  // the io_context, acceptor and threads (HttpServer.cpp)

private:
    std::unique_ptr<State> state_;
    unsigned short boundPort_ = 0;
};

// PATH for the log line, as described above.
std::string loggedPath(const std::string& target);

}  // namespace terva_server
