/*
 * Serves GET and HEAD over HTTP/1.1 with Boost.Beast, on a pool of threads that share one
 * io_context. The accept loop makes a Session for each connection, which reads a request, calls
 * the handler, writes the answer and reads again while the connection is kept alive. Sessions own
 * themselves through the shared_ptr in their pending operation and reach options, handler and log
 * through the server's State. watchSignals has to come before start, and requestStop ends the
 * loops that wait then joins.
 */
#include "HttpServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace terva_server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// GET requests carry no body worth reading; a little is allowed so that a
// client sending one by habit is answered rather than cut off.
constexpr std::size_t kBodyLimit = 64 * 1024;
// Connections beyond this many are closed on accepting.
constexpr int kMaxConnections = 512;
// The longest path a log line shows.
constexpr std::size_t kLoggedPathLimit = 200;

}  // namespace

std::string loggedPath(const std::string& target) {
    static const char kHex[] = "0123456789ABCDEF";
    // The query is left out of the log. find gives npos without a '?', and min turns that into the
    // target's length.
    const std::size_t end = std::min(target.find('?'), target.size());
    std::string path;
    for (std::size_t i = 0; i < end && path.size() < kLoggedPathLimit; ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        // Blanks, control characters and bytes from 0x7f up are escaped, so a target cannot break
        // a log line: "/a b?x=1" becomes "/a%20b". An escape begun at 199 characters makes the
        // path 202 long, as the limit is tested between characters.
        if (c <= 0x20 || c >= 0x7f) {
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 15];
        } else {
            path += static_cast<char>(c);
        }
    }
    if (end > 0 && path.size() >= kLoggedPathLimit && end > kLoggedPathLimit) path += "...";
    return path.empty() ? "-" : path;
}

// Member order matters: options is initialised before ioc, whose constructor reads
// options.threads, and ioc before the acceptor built on it.
struct HttpServer::State {
    HttpServerOptions options;
    Handler handler;
    Log log;
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::optional<net::signal_set> signals;
    std::vector<int> signalNumbers;
    std::function<void(int)> onSignal;
    std::vector<std::thread> threads;
    std::atomic<int> connections{0};

    State(HttpServerOptions o, Handler h, Log l)
        : options(std::move(o)),
          handler(std::move(h)),
          log(std::move(l)),
          ioc(static_cast<int>(options.threads)) {}

    void accept();
    void waitForSignal();
};

namespace {

using Clock = std::chrono::steady_clock;

// One client connection. Each asynchronous step binds shared_from_this, so the session lives as
// long as an operation is pending; when a handler returns without starting another, the last
// reference goes, the socket closes and the connection count drops.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, HttpServer::State& state)
        : stream_(std::move(socket)),
          buffer_(state.options.headerLimit + kBodyLimit),
          state_(state) {
        ++state_.connections;
    }
    ~Session() { --state_.connections; }

    void run() {
        // Moves the first read onto the connection's strand. It cannot happen in the constructor,
        // where shared_from_this does not work yet.
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Session::readRequest, shared_from_this()));
    }

private:
    void readRequest() {
        // A parser serves a single message, so each request gets a new one. buffer_ is kept, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_.options.headerLimit));
        parser_->body_limit(kBodyLimit);
        // One deadline for the whole request: request line, headers, body.
        stream_.expires_after(std::chrono::seconds(state_.options.timeoutSeconds));
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        // Log times start here, once the request is read or has failed, so a slow client does not
        // count towards them.
        started_ = Clock::now();
        if (ec == http::error::end_of_stream) return close();
        if (ec == beast::error::timeout) {
            // The deadline also covers the wait for a next request on a kept connection. With
            // nothing received that is just an idle client, and it goes unlogged.
            if (parser_->got_some()) logLine("-", "-", 408, 0);
            return;  // the stream is closed already
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return refuse(431, "the request's line and headers are too long\n");
        if (ec == http::error::body_limit) return refuse(413, "the request's body is too long\n");
        if (ec) {
            // These mean the connection has gone, and without any bytes there is no request to
            // answer.
            if (ec == net::error::operation_aborted || ec == net::error::connection_reset ||
                ec == net::error::eof || !parser_->got_some())
                return;
            return refuse(400, "the request is no well-formed HTTP request\n");
        }

        const auto& request = parser_->get();
        HttpRequest in;
        in.method = std::string(request.method_string());
        in.target = std::string(request.target());
        in.host = std::string(request[http::field::host]);
        const bool head = request.method() == http::verb::head;
        HttpResponse out;
        if (request.method() != http::verb::get && !head) {
            out.status = 405;
            out.body = "only GET and HEAD are served\n";
            out.headers.emplace_back("Allow", "GET, HEAD");
        } else {
            try {
                // The handler runs on one of the server's threads and blocks it until it returns,
                // so as many slow handlers as there are threads hold up all other connections.
                out = state_.handler(in);
            } catch (const std::exception&) {
                out = HttpResponse();
                out.status = 500;
                out.body = "the server failed to answer\n";
            }
        }
        respond(in.method, in.target, std::move(out), head, request.keep_alive());
    }

    // Answers a request that could not be read in full. The connection is not kept, because the
    // unread rest would be taken for the next request. The target is logged only if the headers
    // were parsed completely.
    void refuse(unsigned int status, const char* text) {
        HttpResponse out;
        out.status = status;
        out.body = text;
        const std::string target =
            parser_->is_header_done() ? std::string(parser_->get().target()) : "-";
        respond("-", target, std::move(out), false, false);
    }

    void respond(const std::string& method, const std::string& target, HttpResponse out, bool head,
                 bool keepAlive) {
        // The response is a member because async_write goes on reading it after this function has
        // returned.
        response_.emplace();
        auto& response = *response_;
        response.result(static_cast<http::status>(out.status));
        response.version(11);
        response.set(http::field::server, "agentfile");
        response.set(http::field::content_type, out.contentType);
        for (const auto& header : out.headers) response.set(header.first, header.second);
        response.keep_alive(keepAlive);
        const std::size_t bytes = out.body.size();
        if (head) {
            // HEAD announces the length GET would have sent but carries no body, and the log shows
            // 0 bytes for it.
            response.content_length(bytes);
        } else {
            response.body() = std::move(out.body);
            response.prepare_payload();
        }
        // Logged before the write starts, so the time covers the handler but not the sending, and
        // the line appears even if the client never gets the answer.
        logLine(method, target, out.status, head ? 0 : bytes);
        stream_.expires_after(std::chrono::seconds(state_.options.timeoutSeconds));
        http::async_write(stream_, response,
                          beast::bind_front_handler(&Session::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, std::size_t) {
        // Returning starts no further operation, which ends the session.
        if (ec) return;
        if (!response_->keep_alive()) return close();
        // Frees the last body before what may be a long wait for the next request.
        response_.reset();
        readRequest();
    }

    void close() {
        beast::error_code ignored;
        // Shuts down only the sending side, which tells the client that the answer is complete.
        // The socket itself closes when the session is destroyed.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    void logLine(const std::string& method, const std::string& target, unsigned int status,
                 std::size_t bytes) {
        if (!state_.log) return;
        const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        char line[64];
        std::snprintf(line, sizeof line, " %u %zu %.1f", status, bytes, ms);
        state_.log(method + " " + loggedPath(target) + line);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    HttpServer::State& state_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    Clock::time_point started_ = Clock::now();
};

}  // namespace

void HttpServer::State::accept() {
    // Each connection gets its own strand, so the handlers of one session never run at the same
    // time although several threads run the io_context.
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            // Just one accept is pending at a time and the next starts after this handler's work,
            // so the count cannot pass the limit: with 511 open another is taken, with 512 it is
            // closed.
            if (connections.load() >= kMaxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Session>(std::move(socket), *this)->run();
            }
        }
        // An accept serves one connection, so it is renewed here, also after an error other than
        // the cancellation above.
        accept();
    });
}

void HttpServer::State::waitForSignal() {
    signals->async_wait([this](beast::error_code ec, int number) {
        if (ec) return;
        // Runs on a server thread, so the callback may call requestStop but not wait or stop,
        // which would have that thread join itself. The wait is good for one signal and is renewed
        // afterwards.
        if (onSignal) onSignal(number);
        waitForSignal();
    });
}

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Log log)
    : state_(std::make_unique<State>(std::move(options), std::move(handler), std::move(log))) {}

HttpServer::~HttpServer() { stop(); }

// Only stores the values; start reads them once, so a later call registers no new signals.
void HttpServer::watchSignals(std::vector<int> signals, std::function<void(int)> callback) {
    state_->signalNumbers = std::move(signals);
    state_->onSignal = std::move(callback);
}

bool HttpServer::start(std::string& error) {
    State& s = *state_;
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(s.options.address, ec);
    if (ec) {
        error = "\"" + s.options.address + "\" is no IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec keeps the first failure for the
    // message. reuse_address lets a restarted server bind while old connections on the port are
    // still winding down.
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + s.options.address + " port " +
                std::to_string(s.options.port) + ": " + ec.message();
        beast::error_code ignored;
        s.acceptor.close(ignored);
        return false;
    }
    // Asked of the socket rather than the options, because port 0 lets the system choose a free
    // one.
    boundPort_ = s.acceptor.local_endpoint().port();
    if (!s.signalNumbers.empty()) {
        s.signals.emplace(s.ioc);
        for (int number : s.signalNumbers) s.signals->add(number);
        s.waitForSignal();
    }
    // The accept, like the signal wait, must be pending before the threads start: run returns at
    // once when the io_context has no work.
    s.accept();
    const unsigned int threads = std::max(1u, s.options.threads);
    for (unsigned int i = 0; i < threads; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    return true;
}

// Returns without waiting. Handlers already running finish, but queued ones are not run, so
// answers still being sent may be cut short.
void HttpServer::requestStop() { state_->ioc.stop(); }

// Blocks until every thread has left run, which takes a requestStop from elsewhere. Clearing the
// list makes a second call do nothing, so stop can be followed by the destructor.
void HttpServer::wait() {
    for (std::thread& thread : state_->threads)
        if (thread.joinable()) thread.join();
    state_->threads.clear();
}

void HttpServer::stop() {
    requestStop();
    wait();
}

}  // namespace terva_server
