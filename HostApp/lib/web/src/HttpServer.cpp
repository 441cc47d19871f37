#include "HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <set>
#include <strings.h>
#include <thread>

namespace hostlib::dialog::web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The page's requests are a few hundred bytes of header and, for an action,
// a few dozen of body: these bounds leave them ample room and keep what any
// client can make the server hold small.
constexpr std::size_t kHeaderBytes = 8 * 1024;
constexpr std::size_t kHeaderFields = 64;
constexpr std::size_t kBodyBytes = 64 * 1024;
constexpr std::size_t kReadBuffer = 16 * 1024;
constexpr auto kRequestTime = 2s;  // a whole request, header and body
constexpr auto kReplyTime = 1s;    // a refusal, written without a worker
constexpr auto kWriteTime = 10s;   // each piece of an answer
// Connections being read at once; those past it are closed at once, so that
// memory stays bounded however many a client opens.
constexpr std::size_t kMaxConnections = 128;
// Stop() lets the answers being written (the one to OK or Cancel among
// them) go out for that long before it shuts their sockets too.
constexpr auto kFinishTime = 300ms;

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out.push_back(' ');
        else if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2])));
            i += 2;
        } else out.push_back(s[i]);
    }
    return out;
}

std::map<std::string, std::string> ParseQuery(std::string_view q) {
    std::map<std::string, std::string> params;
    while (!q.empty()) {
        const std::size_t amp = q.find('&');
        const std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        params.emplace(Decode(pair.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1)));
    }
    return params;
}

// The whole of a piece, or false once the client is gone, the socket was
// shut down or the deadline passed. The socket is non-blocking.
bool SendAll(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

// The request broke HTTP, as opposed to a slow or vanished client.
bool IsBroken(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

} // namespace

std::string Request::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
    return {};
}

std::string Request::Param(const std::string& name) const {
    const auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

struct HttpServer::Impl {
    struct Conn;

    std::vector<std::pair<std::string, std::string>> defaults;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    Guard guard;

    std::mutex mutex;  // the connections, the jobs and stopping
    std::condition_variable work;
    std::condition_variable idle;  // a handler finished
    int busy = 0;                  // handlers running
    std::set<Conn*> conns;
    std::deque<std::shared_ptr<Conn>> jobs;
    std::vector<std::thread> workers;
    int workerCount = 1;
    bool stopping = false;

    // Last: the connections its handlers still hold unregister as it goes.
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread ioThread;
    int port = 0;

    std::string Head(const Response& res) const;
    void Accept();
    void Read(std::shared_ptr<Conn> c);
    void ReadBody(std::shared_ptr<Conn> c);
    void Reply(std::shared_ptr<Conn> c, int status, const Response* res = nullptr);
    void Work();
    void Handle(Conn& c);
};

// One connection, from its accept until its answer is written. Registered
// while its socket is open, so Stop() can shut it down from any thread.
struct HttpServer::Impl::Conn {
    Impl& server;
    beast::tcp_stream stream;
    const int fd;
    beast::flat_buffer buffer{kReadBuffer};
    http::request_parser<http::string_body> parser;
    Request req;
    const Handler* handler = nullptr;
    bool handling = false;  // a worker answers it; under the server's mutex
    std::string reply;

    Conn(Impl& s, tcp::socket socket) : server(s), stream(std::move(socket)), fd(stream.socket().native_handle()) {
        parser.header_limit(kHeaderBytes);
        parser.body_limit(kBodyBytes);
    }
    ~Conn() {
        std::lock_guard lock(server.mutex);
        server.conns.erase(this);
    }
};

std::string HttpServer::Impl::Head(const Response& res) const {
    const auto reason = http::obsolete_reason(static_cast<http::status>(res.status));
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + std::string(reason) + "\r\n";
    auto add = [&](const std::string& n, const std::string& v) { head += n + ": " + v + "\r\n"; };
    for (const auto& [n, v] : defaults) add(n, v);
    for (const auto& [n, v] : res.headers) add(n, v);
    if (!res.type.empty()) add("Content-Type", res.type);
    if (!res.stream) add("Content-Length", std::to_string(res.body.size()));
    return head + "Connection: close\r\n\r\n";
}

void HttpServer::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            std::shared_ptr<Conn> c;
            {
                std::lock_guard lock(mutex);
                if (!stopping && conns.size() < kMaxConnections) {
                    c = std::make_shared<Conn>(*this, std::move(socket));
                    conns.insert(c.get());
                }
            }
            if (c) Read(std::move(c));
        }
        Accept();
    });
}

void HttpServer::Impl::Read(std::shared_ptr<Conn> c) {
    c->stream.expires_after(kRequestTime);
    http::async_read_header(c->stream, c->buffer, c->parser, [this, c](beast::error_code ec, std::size_t) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return Reply(c, 431);
        if (ec == http::error::body_limit) return Reply(c, 413);
        if (ec) {
            // A broken request gets an answer; a slow or vanished client none.
            if (IsBroken(ec)) Reply(c, 400);
            return;
        }
        const auto& msg = c->parser.get();
        if (static_cast<std::size_t>(std::distance(msg.begin(), msg.end())) > kHeaderFields) return Reply(c, 431);
        Request& req = c->req;
        req.method = std::string(msg.method_string());
        const std::string_view target(msg.target().data(), msg.target().size());
        const std::size_t q = target.find('?');
        req.path = std::string(target.substr(0, q));
        if (q != std::string_view::npos) req.query = ParseQuery(target.substr(q + 1));
        for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        Response refusal;
        if (guard && !guard(req, refusal)) return Reply(c, refusal.status, &refusal);
        const auto route = routes.find({req.method, req.path});
        if (route == routes.end()) return Reply(c, 404);
        c->handler = &route->second;
        ReadBody(c);
    });
}

void HttpServer::Impl::ReadBody(std::shared_ptr<Conn> c) {
    auto queue = [this](std::shared_ptr<Conn> done) {
        done->req.body = std::move(done->parser.get().body());
        std::lock_guard lock(mutex);
        if (stopping) return;
        jobs.push_back(std::move(done));
        work.notify_one();
    };
    if (c->parser.is_done()) return queue(std::move(c));
    http::async_read(c->stream, c->buffer, c->parser, [this, c, queue](beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow) return Reply(c, 413);
        if (ec) {
            if (IsBroken(ec)) Reply(c, 400);
            return;
        }
        queue(c);
    });
}

// An answer written on the reading thread: small, then the connection ends.
void HttpServer::Impl::Reply(std::shared_ptr<Conn> c, int status, const Response* res) {
    Response plain;
    plain.status = status;
    const Response& r = res ? *res : plain;
    c->reply = Head(r) + r.body;
    c->stream.expires_after(kReplyTime);
    net::async_write(c->stream, net::buffer(c->reply), [c](beast::error_code, std::size_t) {
        beast::error_code ignored;
        c->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

void HttpServer::Impl::Work() {
    for (;;) {
        std::shared_ptr<Conn> c;
        {
            std::unique_lock lock(mutex);
            work.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping) return;
            c = std::move(jobs.front());
            jobs.pop_front();
            c->handling = true;
            ++busy;
        }
        Handle(*c);
        ::shutdown(c->fd, SHUT_WR);
        std::lock_guard lock(mutex);
        --busy;
        idle.notify_all();
    }
}

void HttpServer::Impl::Handle(Conn& c) {
    Response res;
    (*c.handler)(c.req, res);
    const int fd = c.fd;
    const Response::Sink sink = [fd](std::string_view piece) { return SendAll(fd, piece, Clock::now() + kWriteTime); };
    if (!sink(Head(res) + (res.stream ? std::string() : res.body))) {
        if (res.end) res.end();
        return;
    }
    if (res.stream)
        while (res.stream(sink)) {}
    if (res.end) res.end();
}

HttpServer::HttpServer(int workers, std::vector<std::pair<std::string, std::string>> defaultHeaders)
    : impl_(std::make_unique<Impl>()) {
    impl_->defaults = std::move(defaultHeaders);
    impl_->workerCount = std::max(1, workers);
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Route(std::string method, std::string path, Handler handler) {
    impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpServer::SetGuard(Guard guard) { impl_->guard = std::move(guard); }

bool HttpServer::Bind(int port, int& error) {
    beast::error_code ec;
    const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    // Not SO_REUSEPORT: a port another server listens on must fail.
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.value();
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        return false;
    }
    impl_->port = impl_->acceptor.local_endpoint().port();
    return true;
}

int HttpServer::Port() const { return impl_->port; }

void HttpServer::Start() {
    Impl& d = *impl_;
    d.Accept();
    d.ioThread = std::thread([&d] { d.io.run(); });
    for (int i = 0; i < d.workerCount; ++i) d.workers.emplace_back([&d] { d.Work(); });
}

void HttpServer::Stop() {
    Impl& d = *impl_;
    std::deque<std::shared_ptr<Impl::Conn>> dropped;  // released outside the lock, which they take
    {
        std::unique_lock lock(d.mutex);
        if (d.stopping) return;
        d.stopping = true;
        dropped.swap(d.jobs);
        d.work.notify_all();
        // Wakes every read, write and wait on them, whatever the client does.
        for (auto* c : d.conns)
            if (!c->handling) ::shutdown(c->fd, SHUT_RDWR);
        d.idle.wait_for(lock, kFinishTime, [&] { return d.busy == 0; });
        for (auto* c : d.conns) ::shutdown(c->fd, SHUT_RDWR);
    }
    net::post(d.io, [&d] {
        beast::error_code ignored;
        d.acceptor.close(ignored);
    });
    for (auto& w : d.workers) w.join();
    d.io.stop();
    if (d.ioThread.joinable()) d.ioThread.join();
}

} // namespace hostlib::dialog::web
