#pragma once
#include "HttpServer.h"

#include <functional>
#include <mutex>
#include <string>

// Who may use the page: a browser on this machine that came with the
// address's token, through the loopback address and port it was given.
namespace hostlib::dialog::web {

class PageGuard {
public:
    PageGuard();  // draws the token and the cookie from the system's CSPRNG
    void SetPort(int port) { port_ = port; }
    // Called once, when the token is used up: the page has connected.
    void OnTokenUsed(std::function<void()> callback) { onTokenUsed_ = std::move(callback); }
    const std::string& Token() const { return token_; }
    std::string CookieName() const;

    // Answers the request itself (a refusal, or the token exchanged for the
    // cookie and a page that goes on to the address without it) and returns
    // false, or returns true to let it through. Sees the header only.
    bool Check(const Request& req, Response& res);

    // Headers every response carries.
    static std::vector<std::pair<std::string, std::string>> SecurityHeaders();

private:
    bool HostAllowed(const Request& req) const;
    bool HasCookie(const Request& req) const;
    bool TakeToken(const Request& req);

    std::function<void()> onTokenUsed_;
    int port_ = 0;
    std::string token_;
    std::string cookie_;
    std::mutex mutex_;
    bool tokenUsed_ = false;
};

} // namespace hostlib::dialog::web
