#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on the loopback address for the page: one request
// a connection, every request read within a deadline and bounded in header
// count, header size and body size (chunked or not) before anything is done
// with it, and every accepted socket closed by Stop().
namespace hostlib::dialog::web {

struct Request {
    std::string method, path;  // the path without its query
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(std::string_view name) const;  // the first of the name, any case; empty when none
    bool HasParam(const std::string& name) const { return query.count(name) != 0; }
    std::string Param(const std::string& name) const;
};

struct Response {
    // Writes one piece of a streamed answer; false once the client is gone.
    using Sink = std::function<bool(std::string_view)>;

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string type, body;
    // Instead of a body: called until it returns false, then end is called.
    std::function<bool(const Sink&)> stream;
    std::function<void()> end;

    void SetContent(std::string content, std::string contentType) {
        body = std::move(content);
        type = std::move(contentType);
    }
    void SetHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

class HttpServer {
public:
    using Handler = std::function<void(const Request&, Response&)>;
    // Runs once a request's header is read, before its body: answers the
    // request itself and returns false, or returns true to let it through.
    using Guard = std::function<bool(const Request&, Response&)>;

    HttpServer(int workers, std::vector<std::pair<std::string, std::string>> defaultHeaders);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void Route(std::string method, std::string path, Handler handler);
    void SetGuard(Guard guard);

    // Binds 127.0.0.1:port (0: a free one); the errno value when it cannot.
    bool Bind(int port, int& error);
    int Port() const;
    void Start();
    // Closes the listening socket and every accepted one, waits for the
    // handlers running and drops the requests not yet handled.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace hostlib::dialog::web
