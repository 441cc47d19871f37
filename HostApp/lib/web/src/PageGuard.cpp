#include "PageGuard.h"

#include <sys/random.h>

#include <cstdint>
#include <stdexcept>

namespace hostlib::dialog::web {
namespace {

std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random numbers from the system");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// Takes as long whatever the first difference.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void Refuse(Response& res, const char* why) {
    res.status = 403;
    res.SetContent(std::string("Forbidden: ") + why + "\n", "text/plain; charset=utf-8");
}

// A change must name this page as its origin; a request with neither that
// nor a browser's word on where it came from is refused.
bool SameOrigin(const Request& req) {
    const std::string site = req.Header("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin") return false;
    const std::string origin = req.Header("Origin");
    if (origin.empty()) return site == "same-origin";
    return origin == "http://" + req.Header("Host");
}

// What the token is exchanged for: a page that goes on to the address without
// it. Not a redirect: after a navigation from elsewhere (the forwarding file
// --open makes) the browser withholds the SameSite=Strict cookie on the
// redirect, where a navigation this page starts itself carries it.
constexpr char kForward[] = "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=/\">"
                            "<title>importhost</title><p><a href=\"/\">Open the settings page</a></p>\n";

} // namespace

PageGuard::PageGuard() : token_(RandomHex(24)), cookie_(RandomHex(32)) {}

std::vector<std::pair<std::string, std::string>> PageGuard::SecurityHeaders() {
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self'; "
             "font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"},
            {"Cross-Origin-Resource-Policy", "same-origin"}};
}

// Cookies ignore the port: each run's own name keeps runs side by side in
// one browser.
std::string PageGuard::CookieName() const { return "importhost_page_" + std::to_string(port_); }

bool PageGuard::HostAllowed(const Request& req) const {
    const std::string host = req.Header("Host");
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool PageGuard::HasCookie(const Request& req) const {
    const std::string header = req.Header("Cookie");
    const std::string prefix = CookieName() + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::size_t start = header.find_first_not_of(' ', at);
        if (start != std::string::npos && start < end && header.compare(start, prefix.size(), prefix) == 0 &&
            SameSecret(header.substr(start + prefix.size(), end - start - prefix.size()), cookie_))
            return true;
        at = end + 1;
    }
    return false;
}

bool PageGuard::TakeToken(const Request& req) {
    {
        std::lock_guard lock(mutex_);
        if (tokenUsed_ || !SameSecret(req.Param("token"), token_)) return false;
        tokenUsed_ = true;
    }
    if (onTokenUsed_) onTokenUsed_();
    return true;
}

bool PageGuard::Check(const Request& req, Response& res) {
    if (!HostAllowed(req)) {
        Refuse(res, "this page is served to 127.0.0.1 and localhost only");
        return false;
    }
    if (req.method == "HEAD") {
        res.status = 405;
        return false;
    }
    const bool cookie = HasCookie(req);
    // The one request that may come from anywhere: the forwarding file opens
    // it from another site.
    if (req.method == "GET" && req.path == "/" && req.HasParam("token")) {
        const bool fresh = TakeToken(req);
        if (!fresh && !cookie) {
            Refuse(res, "the token is not valid, or was used already");
            return false;
        }
        if (fresh)
            res.SetHeader("Set-Cookie", CookieName() + "=" + cookie_ + "; HttpOnly; SameSite=Strict; Path=/");
        res.SetContent(kForward, "text/html; charset=utf-8");
        return false;
    }
    if (!cookie) {
        Refuse(res, "open the address importhost printed, with its token");
        return false;
    }
    // Another page on this machine is the same site (cookies ignore the port)
    // and its requests carry the cookie: the browser's word on who asked lets
    // only the page's own through. Its document alone may be opened from
    // anywhere (an address typed, a reload): it does nothing by itself.
    const std::string site = req.Header("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && !(req.method == "GET" && req.path == "/")) {
        Refuse(res, "requests come from this page only");
        return false;
    }
    if (req.method != "GET") {
        if (req.method != "POST") {
            res.status = 405;
            return false;
        }
        if (!SameOrigin(req) || req.Header("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(res, "changes come from this page only");
            return false;
        }
    }
    return true;
}

} // namespace hostlib::dialog::web
