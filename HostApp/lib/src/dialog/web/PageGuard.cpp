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

void Refuse(httplib::Response& res, const char* why) {
    res.status = 403;
    res.set_content(std::string("Forbidden: ") + why + "\n", "text/plain; charset=utf-8");
}

} // namespace

PageGuard::PageGuard() : token_(RandomHex(24)), cookie_(RandomHex(32)) {}

httplib::Headers PageGuard::SecurityHeaders() {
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

bool PageGuard::HostAllowed(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool PageGuard::HasCookie(const httplib::Request& req) const {
    const std::string header = req.get_header_value("Cookie");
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

bool PageGuard::SameOrigin(const httplib::Request& req) const {
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin") return false;
    const std::string origin = req.get_header_value("Origin");
    if (origin.empty()) return site == "same-origin";
    return origin == "http://" + req.get_header_value("Host");
}

bool PageGuard::Check(const httplib::Request& req, httplib::Response& res) {
    if (!HostAllowed(req)) {
        Refuse(res, "this page is served to 127.0.0.1 and localhost only");
        return false;
    }
    const bool cookie = HasCookie(req);
    if (req.method == "GET" && req.path == "/" && req.has_param("token")) {
        bool fresh = false;
        {
            std::lock_guard lock(mutex_);
            if (!tokenUsed_ && SameSecret(req.get_param_value("token"), token_)) fresh = tokenUsed_ = true;
        }
        if (!fresh && !cookie) {
            Refuse(res, "the token is not valid, or was used already");
            return false;
        }
        if (fresh)
            res.set_header("Set-Cookie", CookieName() + "=" + cookie_ + "; HttpOnly; SameSite=Strict; Path=/");
        // Out of the address bar and the history.
        res.status = 303;
        res.set_header("Location", "/");
        return false;
    }
    if (!cookie) {
        Refuse(res, "open the address importhost printed, with its token");
        return false;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        if (req.method != "POST") {
            res.status = 405;
            return false;
        }
        if (!SameOrigin(req) || req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(res, "changes come from this page only");
            return false;
        }
    }
    return true;
}

} // namespace hostlib::dialog::web
