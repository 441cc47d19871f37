#include "hostlib/dialog/WebDialogSupplier.h"

#include "hostlib/dialog/InterruptCatcher.h"
#include "Assets.h"
#include "ForwardFile.h"
#include "HttpServer.h"
#include "PageGuard.h"
#include "PageModel.h"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace hostlib::dialog {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kPageGrace = 10s;     // the dialog ends when no page has been connected that long
constexpr auto kPing = 1s;           // how soon a dropped stream is noticed
constexpr auto kActionWait = 10s;    // a request waits that long for the dialog's thread
constexpr int kServerThreads = 16;   // a request being answered holds one; only the page's get that far
// A browser opens six connections to one host and port for all its tabs:
// pages past these poll /state, so that a stream each never starves them.
constexpr int kMaxStreams = 2;

// One action from the page, waiting for the dialog's thread.
struct Pending {
    DialogAction action;
    bool done = false;
    bool accepted = false;
    std::string refusal;
    std::vector<std::string> controls;  // the controls the refusal names
};

// The visible controls a message names, by identifier or by label, so the
// page can show it beside them.
std::vector<std::string> ControlsNamed(const json& model, const std::string& message) {
    std::vector<std::string> ids;
    if (message.empty() || !model.contains("rows")) return ids;
    for (const auto& row : model["rows"]) {
        if (!row.contains("id") || !row.contains("label") || row["kind"] == "group" || row["kind"] == "buttons") continue;
        const std::string id = row["id"];
        std::string label = row["label"];
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        if ((!id.empty() && message.find(id) != std::string::npos) ||
            (label.size() > 2 && message.find(label) != std::string::npos))
            ids.push_back(id);
    }
    return ids;
}

const char* ResultName(orvui::ui::DialogResult r) {
    switch (r) {
    case orvui::ui::DialogResult::kOk: return "ok";
    case orvui::ui::DialogResult::kCancel: return "cancel";
    case orvui::ui::DialogResult::kClosed: return "closed";
    case orvui::ui::DialogResult::kOpen: break;
    }
    return "";
}

// A number edit's value as the model shows it; empty for other controls.
std::string ShownValue(const json& model, const std::string& id) {
    for (const auto& row : model.value("rows", json::array()))
        if (row.value("id", "") == id && row.value("kind", "") == "number") return row.value("value", "");
    return {};
}

std::string LabelOf(const json& model, const std::string& id) {
    for (const auto& row : model.value("rows", json::array()))
        if (row.value("id", "") == id) {
            std::string label = row.value("label", id);
            while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
            return label;
        }
    return id;
}

int QueryInt(const web::Request& req, const char* name, int fallback, int lo, int hi) {
    if (!req.HasParam(name)) return fallback;
    const std::string v = req.Param(name);
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::clamp(std::stoi(v), lo, hi);
}

// xdg-open on a file, left to run on its own.
bool StartOpener(const std::string& path) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open", arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, "xdg-open", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (r != 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace

// An entry the dialog refused, still in its field on the pages until the
// dialog shows another value there or takes a new one.
struct RefusedEntry {
    std::string text, message;
    std::string shown;  // the dialog's value when it refused
};

struct WebDialogSupplier::Impl {
    WebViews views;
    std::string subjectLabel, subjectName;
    web::PageGuard guard;
    web::ForwardFile forward;
    web::HttpServer server{kServerThreads, web::PageGuard::SecurityHeaders()};
    int port = 0;

    std::mutex m;
    std::condition_variable changed;   // model, stream count or the queue changed
    std::deque<std::shared_ptr<Pending>> queue;
    std::condition_variable answered;  // a pending action was done
    bool running = false;              // a dialog is shown
    std::string closedAs;              // "ok", "cancel", "closed" once the run ended
    uint64_t version = 0;
    json model;
    std::shared_ptr<const WebViewState> state;
    int streams = 0;
    bool everConnected = false;
    Clock::time_point lastContact{};  // a stream dropped or a page polled
    std::map<std::string, RefusedEntry> refused;
    std::string notice;  // for every page's status line: why the last OK stored nothing
    bool storing = false;  // OK closed the dialog; the record is being stored
    bool edited = false;   // a page changed a value: closing one asks first
    int runs = 0;
    std::vector<DialogAction> played;  // the values shown, as actions on the opening record

    orvui::ui::DialogResult result = orvui::ui::DialogResult::kOpen;
    bool interrupted = false;
    bool pageClosed = false;
    std::string refusal;

    std::mutex renderMutex;  // the host's renderers, one at a time

    std::string StateJson() const {
        json entries = json::object();
        for (const auto& [id, e] : refused) entries[id] = {{"text", e.text}, {"message", e.message}};
        json blocked = nullptr;
        if (state && !state->blocked.empty())
            blocked = {{"message", state->blocked}, {"controls", ControlsNamed(model, state->blocked)}};
        json j = {{"version", version},
                  {"dialog", model},
                  {"subject", {{"label", subjectLabel}, {"name", subjectName}}},
                  {"frames", views.frameNames},
                  {"closed", closedAs},
                  {"storing", storing},
                  {"edited", edited},
                  {"notice", notice},
                  {"refused", entries},
                  {"blocked", blocked},
                  {"marks", state ? json(state->marks) : json::object()}};
        return j.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    // A number edit's refused entry is kept; one the dialog took or moved on
    // from is dropped.
    void NoteEntry(const DialogAction& action, bool accepted, const std::string& refusal) {
        if (action.kind != DialogAction::Kind::kTypeNumber) return;
        if (accepted) refused.erase(action.control);
        else refused[action.control] = {action.text, refusal, ShownValue(model, action.control)};
    }
    void DropMovedEntries() {
        std::erase_if(refused, [&](const auto& e) { return ShownValue(model, e.first) != e.second.shown; });
    }
    // OK while a field holds an entry the dialog refused would store a value
    // the field does not show: refused, naming the fields.
    std::string RefusedEntries() const {
        std::string text;
        for (const auto& [id, e] : refused)
            text += (text.empty() ? "" : " ") + LabelOf(model, id) + " holds " + e.text + ", which is refused: " +
                    e.message + ".";
        return text.empty() ? text : "OK refused: " + text;
    }
    void Contact() {
        lastContact = Clock::now();
        everConnected = true;
    }

    void Publish(orvui::ui::UI_Dialog& dialog) {
        json next = web::DialogModel(dialog);
        std::lock_guard lock(m);
        model = std::move(next);
        DropMovedEntries();
        Bump();
    }
    void Bump() {
        ++version;
        changed.notify_all();
    }

    void Routes();
    // The values shown now, and the shot frame a view request names.
    std::shared_ptr<const WebViewState> Shown() {
        std::lock_guard lock(m);
        return state;
    }
    int FrameOf(const web::Request& req) const {
        const int frames = std::max<int>(1, static_cast<int>(views.frameNames.size()));
        return QueryInt(req, "frame", 0, 0, frames - 1);
    }
    void ServeEvents(web::Response& res);
    void ServeAction(const web::Request& req, web::Response& res);
};

void WebDialogSupplier::Impl::Routes() {
    server.SetGuard([this](const web::Request& req, web::Response& res) { return guard.Check(req, res); });
    // The page has connected: the file that forwarded it is no longer needed.
    guard.OnTokenUsed([this] { forward.Remove(); });
    auto asset = [](const web::Asset& a) {
        return [&a](const web::Request&, web::Response& res) { res.SetContent(std::string(a.data, a.size), a.type); };
    };
    server.Route("GET", "/", asset(web::PageHtml()));
    server.Route("GET", "/app.js", asset(web::PageScript()));
    server.Route("GET", "/app.css", asset(web::PageStyle()));
    server.Route("GET", "/favicon.ico", [](const web::Request&, web::Response& res) { res.status = 204; });
    server.Route("GET", "/state", [this](const web::Request&, web::Response& res) {
        std::lock_guard lock(m);
        Contact();
        res.SetContent(StateJson(), "application/json");
    });
    server.Route("GET", "/events", [this](const web::Request&, web::Response& res) { ServeEvents(res); });
    server.Route("POST", "/action", [this](const web::Request& req, web::Response& res) { ServeAction(req, res); });
    server.Route("GET", "/preview.png", [this](const web::Request& req, web::Response& res) {
        const std::shared_ptr<const WebViewState> s = Shown();
        const int frame = FrameOf(req);
        const int w = QueryInt(req, "w", 0, 0, 16384), h = QueryInt(req, "h", 0, 0, 16384);
        const bool alpha = QueryInt(req, "alpha", 0, 0, 1) == 1;
        std::string png, error = "nothing to show yet";
        bool ok = false;
        if (s && views.preview) {
            std::lock_guard render(renderMutex);
            ok = views.preview(*s, frame, w, h, alpha, png, error);
        }
        if (ok) res.SetContent(std::move(png), "image/png");
        else {
            res.status = 500;
            res.SetContent(error, "text/plain; charset=utf-8");
        }
    });
    server.Route("GET", "/plots.json", [this](const web::Request& req, web::Response& res) {
        const std::shared_ptr<const WebViewState> s = Shown();
        const int frame = FrameOf(req);
        std::string body = "{}";
        if (s && views.plots) {
            std::lock_guard render(renderMutex);
            body = views.plots(*s, frame);
        }
        res.SetContent(std::move(body), "application/json");
    });
}

void WebDialogSupplier::Impl::ServeEvents(web::Response& res) {
    {
        std::lock_guard lock(m);
        if (streams >= kMaxStreams) {
            // The page polls instead; an EventSource is not retried after this.
            res.status = 503;
            return;
        }
        ++streams;
        Contact();
        changed.notify_all();
    }
    res.type = "text/event-stream";
    auto seen = std::make_shared<uint64_t>(0);
    res.stream = [this, seen](const web::Response::Sink& sink) {
        std::string message;
        bool finish = false;
        {
            std::unique_lock lock(m);
            changed.wait_for(lock, kPing, [&] { return version != *seen || !closedAs.empty(); });
            if (version != *seen || !closedAs.empty()) {
                *seen = version;
                message = "retry: 1000\nevent: state\ndata: " + StateJson() + "\n\n";
                finish = !closedAs.empty();
            } else {
                message = ": ping\n\n";
            }
        }
        return sink(message) && !finish;
    };
    res.end = [this] {
        std::lock_guard lock(m);
        --streams;
        Contact();
        changed.notify_all();
    };
}

void WebDialogSupplier::Impl::ServeAction(const web::Request& req, web::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    const auto action = web::ActionFromPage(body);
    if (!action) {
        res.status = 400;
        res.SetContent(R"({"accepted":false,"message":"not an action"})", "application/json");
        return;
    }
    auto p = std::make_shared<Pending>();
    p->action = *action;
    std::unique_lock lock(m);
    if (!running) {
        res.status = 409;
        res.SetContent(R"({"accepted":false,"message":"the dialog is closed"})", "application/json");
        return;
    }
    queue.push_back(p);
    changed.notify_all();
    if (!answered.wait_for(lock, kActionWait, [&] { return p->done; })) {
        res.status = 503;
        res.SetContent(R"({"accepted":false,"message":"the dialog did not answer"})", "application/json");
        return;
    }
    const json reply = {
        {"accepted", p->accepted}, {"message", p->refusal}, {"controls", p->controls}, {"version", version}};
    res.SetContent(reply.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

WebDialogSupplier::WebDialogSupplier(WebViews views, std::string subjectLabel, std::string subjectName)
    : impl_(std::make_unique<Impl>()) {
    impl_->views = std::move(views);
    impl_->subjectLabel = std::move(subjectLabel);
    impl_->subjectName = std::move(subjectName);
    impl_->Routes();
}

WebDialogSupplier::~WebDialogSupplier() {
    {
        std::lock_guard lock(impl_->m);
        if (impl_->closedAs.empty()) impl_->closedAs = "closed";
        impl_->changed.notify_all();
    }
    // Lets the streams tell their pages the end, then stops.
    for (int i = 0; i < 20; ++i) {
        {
            std::lock_guard lock(impl_->m);
            if (impl_->streams == 0) break;
        }
        std::this_thread::sleep_for(25ms);
    }
    impl_->server.Stop();
    impl_->forward.Remove();
}

bool WebDialogSupplier::Listen(int port, std::string& error) {
    int e = 0;
    if (!impl_->server.Bind(port, e)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                (e == EADDRINUSE ? std::string("the port is in use")
                 : e != 0        ? std::string(std::strerror(e))
                                 : std::string("the address cannot be bound"));
        return false;
    }
    impl_->port = impl_->server.Port();
    impl_->guard.SetPort(impl_->port);
    impl_->server.Start();
    return true;
}

int WebDialogSupplier::Port() const { return impl_->port; }

std::string WebDialogSupplier::Address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->guard.Token();
}

void WebDialogSupplier::RunModal(orvui::ui::UI_Dialog& dialog) {
    Impl& d = *impl_;
    const detail::InterruptCatcher interrupts;
    std::vector<DialogAction> replay;
    {
        std::lock_guard lock(d.m);
        d.running = true;
        d.storing = false;
        d.closedAs.clear();
        d.interrupted = d.pageClosed = false;
        d.result = orvui::ui::DialogResult::kOpen;
        d.refusal.clear();
        // A run after a failed store opens on the same record: the values
        // the pages showed come back by the same actions.
        replay = d.runs++ == 0 ? d.views.opening : d.played;
        d.played.clear();
    }
    auto snapshot = [&] {
        if (!d.views.snapshot) return;
        auto s = std::make_shared<const WebViewState>(d.views.snapshot(dialog, d.played));
        std::lock_guard lock(d.m);
        d.state = std::move(s);
    };
    for (const auto& action : replay) {
        std::string refusal;
        if (dialog.IsClosed()) break;
        if (!ScriptedDialogSupplier::Apply(dialog, action, refusal)) {
            std::lock_guard lock(d.m);
            d.refusal = refusal;
            d.running = false;
            d.result = orvui::ui::DialogResult::kClosed;
            d.closedAs = "closed";
            d.changed.notify_all();
            return;
        }
        if (!web::IsPress(action)) d.played.push_back(action);
    }
    snapshot();
    d.Publish(dialog);
    while (!dialog.IsClosed()) {
        std::shared_ptr<Pending> p;
        std::string held;  // refused entries, when the action is OK
        {
            std::unique_lock lock(d.m);
            d.changed.wait_for(lock, 100ms, [&] { return !d.queue.empty(); });
            if (detail::InterruptCatcher::Caught()) {
                d.interrupted = true;
                break;
            }
            if (d.everConnected && d.streams == 0 && Clock::now() - d.lastContact > kPageGrace) {
                d.pageClosed = true;
                break;
            }
            if (d.queue.empty()) continue;
            p = d.queue.front();
            d.queue.pop_front();
            const auto* ok = dialog.GetOkButton();
            if (ok && web::IsPress(p->action) && p->action.control == ok->GetIdentifier()) {
                held = d.RefusedEntries();
                d.notice.clear();
            }
        }
        std::string refusal = held;
        bool accepted = false;
        dialog.ClearAlert();
        if (held.empty()) {
            try {
                accepted = ScriptedDialogSupplier::Apply(dialog, p->action, refusal);
            } catch (...) {
                std::lock_guard lock(d.m);
                p->done = true;
                p->refusal = "the dialog failed";
                d.running = false;
                d.answered.notify_all();
                throw;
            }
        }
        if (accepted && !web::IsPress(p->action)) {
            d.played.push_back(p->action);
            snapshot();
        }
        // The dialog took the action and said no (OK with settings it does
        // not accept): its words, beside the controls they name.
        if (accepted && !dialog.IsClosed() && !dialog.GetAlert().empty()) {
            refusal = dialog.GetAlert();
            accepted = !web::IsPress(p->action);
        } else if (accepted && web::IsPress(p->action) && !dialog.IsClosed()) {
            refusal = "the dialog stayed open";
        }
        dialog.ClearAlert();
        // Shown beside the control, which names itself.
        if (const std::string own = p->action.control + ": "; refusal.rfind(own, 0) == 0) refusal.erase(0, own.size());
        {
            std::lock_guard lock(d.m);
            if (held.empty()) d.NoteEntry(p->action, accepted, refusal);
            d.edited = d.edited || (accepted && !web::IsPress(p->action));
        }
        d.Publish(dialog);
        std::lock_guard lock(d.m);
        p->done = true;
        p->accepted = accepted;
        p->refusal = refusal;
        p->controls = ControlsNamed(d.model, refusal);
        d.answered.notify_all();
    }
    std::lock_guard lock(d.m);
    d.running = false;
    for (auto& left : d.queue) {
        left->done = true;
        left->refusal = "the dialog is closed";
    }
    d.queue.clear();
    d.answered.notify_all();
    d.result = dialog.IsClosed() ? dialog.GetResult() : orvui::ui::DialogResult::kClosed;
    const bool ok = d.result == orvui::ui::DialogResult::kOk && !d.interrupted && !d.pageClosed;
    // After OK the pages wait for the store: they say "saved" only once it is so.
    d.storing = ok;
    d.closedAs = ok ? "" : d.interrupted ? "interrupted" : d.pageClosed ? "page-closed" : ResultName(d.result);
    d.Bump();
}

void WebDialogSupplier::Stored() {
    std::lock_guard lock(impl_->m);
    impl_->storing = false;
    impl_->closedAs = "stored";
    impl_->Bump();
}

void WebDialogSupplier::StoreFailed(const std::string& reason) {
    std::lock_guard lock(impl_->m);
    impl_->storing = false;
    impl_->notice = reason;
    impl_->Bump();
}

orvui::ui::DialogResult WebDialogSupplier::GetResult() const {
    std::lock_guard lock(impl_->m);
    return impl_->result;
}

bool WebDialogSupplier::WasInterrupted() const {
    std::lock_guard lock(impl_->m);
    return impl_->interrupted;
}

bool WebDialogSupplier::PageWasClosed() const {
    std::lock_guard lock(impl_->m);
    return impl_->pageClosed;
}

std::string WebDialogSupplier::GetRefusal() const {
    std::lock_guard lock(impl_->m);
    return impl_->refusal;
}

bool WebDialogSupplier::OpenInBrowser() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    std::string error;
    if (!impl_->forward.Create(Address(), error)) return false;
    if (!StartOpener(impl_->forward.Path())) {
        impl_->forward.Remove();
        return false;
    }
    return true;
}

} // namespace hostlib::dialog
