#pragma once
#include <httplib.h>

#include <mutex>
#include <string>

// Who may use the page: a browser on this machine that came with the
// address's token, through the loopback address and port it was given.
namespace hostlib::dialog::web {

class PageGuard {
public:
    PageGuard();  // draws the token and the cookie from the system's CSPRNG
    void SetPort(int port) { port_ = port; }
    const std::string& Token() const { return token_; }
    std::string CookieName() const;

    // Answers the request itself (403, or the token exchanged for the cookie
    // and a redirect to the address without it) and returns false, or
    // returns true to let it through.
    bool Check(const httplib::Request& req, httplib::Response& res);

    // Headers every response carries.
    static httplib::Headers SecurityHeaders();

private:
    bool HostAllowed(const httplib::Request& req) const;
    bool HasCookie(const httplib::Request& req) const;
    bool SameOrigin(const httplib::Request& req) const;

    int port_ = 0;
    std::string token_;
    std::string cookie_;
    std::mutex mutex_;
    bool tokenUsed_ = false;
};

} // namespace hostlib::dialog::web
