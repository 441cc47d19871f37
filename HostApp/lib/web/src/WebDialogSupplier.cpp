#include "hostlib/dialog/WebDialogSupplier.h"

#include "hostlib/dialog/InterruptCatcher.h"
#include "Assets.h"
#include "ForwardFile.h"
#include "HttpServer.h"
#include "PageGuard.h"
#include "PageModel.h"

#include "hostlib/Subprocess.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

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

// What the dialog made of one action.
struct Outcome {
    bool accepted = false;
    std::string refusal;
    std::vector<std::string> controls;  // the controls the refusal is about
};

// The entries that hold OK: the page's words and their fields.
struct Held {
    std::string text;
    std::vector<std::string> controls;
};

// The name each end of a run has on the pages, and the words they show for
// it; "lost" is the page's own, when importhost stops answering.
json EndTexts() {
    return {
        {"stored", "Saved: importhost stored the settings and ends. You can close this page."},
        {"cancel", "Cancelled: nothing was saved. You can close this page."},
        {"closed", "The dialog was closed; nothing was saved."},
        {"page-closed", "The dialog was closed; nothing was saved."},
        {"interrupted", "importhost was interrupted; nothing was saved."},
        {"lost", "importhost does not answer any more; nothing was saved from this page."},
    };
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

const json* RowOf(const json& model, const std::string& id) {
    const auto rows = model.find("rows");
    if (rows == model.end() || !rows->is_array()) return nullptr;
    for (const auto& row : *rows)
        if (row.value("id", "") == id) return &row;
    return nullptr;
}

// A number edit's value as the model shows it; empty for other controls.
std::string ShownValue(const json& model, const std::string& id) {
    const json* row = RowOf(model, id);
    return row && row->value("kind", "") == "number" ? row->value("value", "") : std::string();
}

std::string LabelOf(const json& model, const std::string& id) {
    const json* row = RowOf(model, id);
    if (!row) return id;
    std::string label = row->value("label", id);
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

// The controls among ids the page shows, where a message can go beside them.
std::vector<std::string> ShownControls(const json& model, const std::vector<std::string>& ids) {
    std::vector<std::string> shown;
    for (const auto& id : ids) {
        const json* row = RowOf(model, id);
        if (row && row->value("kind", "") != "group" && row->value("kind", "") != "buttons") shown.push_back(id);
    }
    return shown;
}

int QueryInt(const web::Request& req, const char* name, int fallback, int lo, int hi) {
    if (!req.HasParam(name)) return fallback;
    const std::string v = req.Param(name);
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::clamp(std::stoi(v), lo, hi);
}

} // namespace

// An entry the dialog refused, still in its field on the pages until the
// dialog shows another value there or takes a new one.
struct RefusedEntry {
    std::string text, message;
    std::string shown;  // the dialog's value when it refused
};

// What every page is shown, and the pages' connections.
struct StreamState {
    uint64_t version = 0;
    json model;
    std::shared_ptr<const WebViewState> state;
    std::map<std::string, RefusedEntry> refused;
    std::string notice;    // for every page's status line: why the last OK stored nothing
    std::string closedAs;  // "ok", "cancel", "closed" once the run ended
    bool storing = false;  // OK closed the dialog; the record is being stored
    bool edited = false;   // a page changed a value: closing one asks first
    int streams = 0;
    bool everConnected = false;
    Clock::time_point lastContact{};  // a stream dropped or a page polled
};

// The modal run: the actions waiting for it, what it played, how it ended.
struct RunState {
    bool running = false;  // a dialog is shown
    int runs = 0;
    std::deque<std::shared_ptr<Pending>> queue;
    std::vector<DialogAction> played;  // the values shown, as actions on the opening record
    std::string lastChanged;           // the control the last change played went to
    orvui::ui::DialogResult result = orvui::ui::DialogResult::kOpen;
    bool interrupted = false;
    bool pageClosed = false;
    std::string refusal;
};

struct WebDialogSupplier::Impl {
    WebViews views;
    std::string subjectLabel, subjectName;
    web::PageGuard guard;
    web::ForwardFile forward;
    web::HttpServer server{kServerThreads, web::PageGuard::SecurityHeaders()};
    int port = 0;

    std::mutex m;                      // stream and run
    std::condition_variable changed;   // model, stream count or the queue changed
    std::condition_variable answered;  // a pending action was done
    StreamState stream;
    RunState run;

    std::mutex renderMutex;  // the host's renderers, one at a time

    // --- what the pages see (under m) ---
    std::string StateJson() const;
    // The controls a refusal is about: those the dialog named, else the one
    // the last change went to.
    std::vector<std::string> AboutControls(const std::vector<std::string>& named) const {
        if (!named.empty() || run.lastChanged.empty()) return named;
        return {run.lastChanged};
    }
    void NoteEntry(const DialogAction& action, bool accepted, const std::string& refusal);
    void DropMovedEntries() {
        std::erase_if(stream.refused,
                      [&](const auto& e) { return ShownValue(stream.model, e.first) != e.second.shown; });
    }
    Held RefusedEntries() const;
    void Contact() {
        stream.lastContact = Clock::now();
        stream.everConnected = true;
    }
    void Bump() {
        ++stream.version;
        changed.notify_all();
    }
    void Publish(orvui::ui::UI_Dialog& dialog) {
        json next = web::DialogModel(dialog);
        std::lock_guard lock(m);
        stream.model = std::move(next);
        DropMovedEntries();
        Bump();
    }

    // --- the server's side ---
    void Routes();
    // The values shown now, and the shot frame a view request names.
    std::shared_ptr<const WebViewState> Shown() {
        std::lock_guard lock(m);
        return stream.state;
    }
    int FrameOf(const web::Request& req) const {
        const int frames = std::max<int>(1, static_cast<int>(views.frameNames.size()));
        return QueryInt(req, "frame", 0, 0, frames - 1);
    }
    void ServeEvents(web::Response& res);
    void ServeAction(const web::Request& req, web::Response& res);
    void ServePreview(const web::Request& req, web::Response& res);
    void ServePlots(const web::Request& req, web::Response& res);

    // --- the dialog's thread ---
    std::vector<DialogAction> BeginRun();
    bool PlayOpening(orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& replay);
    void Played(const DialogAction& action) {
        std::lock_guard lock(m);
        run.played.push_back(action);
        run.lastChanged = action.control;
    }
    void Snapshot(orvui::ui::UI_Dialog& dialog);
    enum class Next { kAction, kIdle, kStop };
    Next Wait(orvui::ui::UI_Dialog& dialog, std::shared_ptr<Pending>& p, Held& held);
    bool PagesGone() const {
        return stream.everConnected && stream.streams == 0 && Clock::now() - stream.lastContact > kPageGrace;
    }
    Outcome Take(orvui::ui::UI_Dialog& dialog, Pending& p, const Held& held);
    bool ApplyOrFail(orvui::ui::UI_Dialog& dialog, Pending& p, std::string& refusal);
    void Judge(orvui::ui::UI_Dialog& dialog, const DialogAction& action, Outcome& o);
    void Answer(orvui::ui::UI_Dialog& dialog, Pending& p, Outcome o, const Held& held);
    void EndRun(orvui::ui::UI_Dialog& dialog);
};

std::string WebDialogSupplier::Impl::StateJson() const {
    static const json kEnds = EndTexts();
    json entries = json::object();
    for (const auto& [id, e] : stream.refused) entries[id] = {{"text", e.text}, {"message", e.message}};
    json blocked = nullptr;
    if (const auto& s = stream.state; s && !s->blocked.empty())
        blocked = {{"message", s->blocked},
                   {"controls", ShownControls(stream.model, AboutControls(s->blockedControls))}};
    json j = {{"version", stream.version},
              {"dialog", stream.model},
              {"subject", {{"label", subjectLabel}, {"name", subjectName}}},
              {"frames", views.frameNames},
              {"closed", stream.closedAs},
              {"ends", kEnds},
              {"storing", stream.storing},
              {"edited", stream.edited},
              {"notice", stream.notice},
              {"refused", entries},
              {"blocked", blocked},
              {"marks", stream.state ? json(stream.state->marks) : json::object()}};
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A number edit's refused entry is kept; one the dialog took or moved on
// from is dropped.
void WebDialogSupplier::Impl::NoteEntry(const DialogAction& action, bool accepted, const std::string& refusal) {
    if (action.kind != DialogAction::Kind::kTypeNumber) return;
    if (accepted) stream.refused.erase(action.control);
    else stream.refused[action.control] = {action.text, refusal, ShownValue(stream.model, action.control)};
}

// OK while a field holds an entry the dialog refused would store a value
// the field does not show: refused, naming the fields.
Held WebDialogSupplier::Impl::RefusedEntries() const {
    Held held;
    for (const auto& [id, e] : stream.refused) {
        held.text += (held.text.empty() ? "" : " ") + LabelOf(stream.model, id) + " holds " + e.text +
                     ", which is refused: " + e.message + ".";
        held.controls.push_back(id);
    }
    if (!held.text.empty()) held.text = "OK refused: " + held.text;
    return held;
}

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
    server.Route("GET", "/preview.png", [this](const web::Request& req, web::Response& res) { ServePreview(req, res); });
    server.Route("GET", "/plots.json", [this](const web::Request& req, web::Response& res) { ServePlots(req, res); });
}

void WebDialogSupplier::Impl::ServePreview(const web::Request& req, web::Response& res) {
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
}

void WebDialogSupplier::Impl::ServePlots(const web::Request& req, web::Response& res) {
    const std::shared_ptr<const WebViewState> s = Shown();
    const int frame = FrameOf(req);
    std::string body = "{}";
    if (s && views.plots) {
        std::lock_guard render(renderMutex);
        body = views.plots(*s, frame);
    }
    res.SetContent(std::move(body), "application/json");
}

void WebDialogSupplier::Impl::ServeEvents(web::Response& res) {
    {
        std::lock_guard lock(m);
        if (stream.streams >= kMaxStreams) {
            // The page polls instead; an EventSource is not retried after this.
            res.status = 503;
            return;
        }
        ++stream.streams;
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
            const auto news = [&] { return stream.version != *seen || !stream.closedAs.empty(); };
            changed.wait_for(lock, kPing, news);
            if (news()) {
                *seen = stream.version;
                message = "retry: 1000\nevent: state\ndata: " + StateJson() + "\n\n";
                finish = !stream.closedAs.empty();
            } else {
                message = ": ping\n\n";
            }
        }
        return sink(message) && !finish;
    };
    res.end = [this] {
        std::lock_guard lock(m);
        --stream.streams;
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
    if (!run.running) {
        res.status = 409;
        res.SetContent(R"({"accepted":false,"message":"the dialog is closed"})", "application/json");
        return;
    }
    run.queue.push_back(p);
    changed.notify_all();
    if (!answered.wait_for(lock, kActionWait, [&] { return p->done; })) {
        res.status = 503;
        res.SetContent(R"({"accepted":false,"message":"the dialog did not answer"})", "application/json");
        return;
    }
    const json reply = {
        {"accepted", p->accepted}, {"message", p->refusal}, {"controls", p->controls}, {"version", stream.version}};
    res.SetContent(reply.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

std::vector<DialogAction> WebDialogSupplier::Impl::BeginRun() {
    std::lock_guard lock(m);
    run.running = true;
    stream.storing = false;
    stream.closedAs.clear();
    run.interrupted = run.pageClosed = false;
    run.result = orvui::ui::DialogResult::kOpen;
    run.refusal.clear();
    run.lastChanged.clear();
    // A run after a failed store opens on the same record: the values the
    // pages showed come back by the same actions.
    std::vector<DialogAction> replay = run.runs++ == 0 ? views.opening : run.played;
    run.played.clear();
    return replay;
}

// False when the dialog refused one: the run ends as closed.
bool WebDialogSupplier::Impl::PlayOpening(orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& replay) {
    for (const auto& action : replay) {
        std::string refusal;
        if (dialog.IsClosed()) break;
        if (!ScriptedDialogSupplier::Apply(dialog, action, refusal)) {
            std::lock_guard lock(m);
            run.refusal = refusal;
            run.running = false;
            run.result = orvui::ui::DialogResult::kClosed;
            stream.closedAs = "closed";
            changed.notify_all();
            return false;
        }
        if (!web::IsPress(action)) Played(action);
    }
    return true;
}

void WebDialogSupplier::Impl::Snapshot(orvui::ui::UI_Dialog& dialog) {
    if (!views.snapshot) return;
    std::vector<DialogAction> played;
    {
        std::lock_guard lock(m);
        played = run.played;
    }
    auto s = std::make_shared<const WebViewState>(views.snapshot(dialog, played));
    std::lock_guard lock(m);
    stream.state = std::move(s);
}

// The next action from the pages, or that the run is to stop: an interrupt,
// or no page connected for the grace.
WebDialogSupplier::Impl::Next WebDialogSupplier::Impl::Wait(orvui::ui::UI_Dialog& dialog, std::shared_ptr<Pending>& p,
                                                            Held& held) {
    std::unique_lock lock(m);
    changed.wait_for(lock, 100ms, [&] { return !run.queue.empty(); });
    if (detail::InterruptCatcher::Caught()) {
        run.interrupted = true;
        return Next::kStop;
    }
    if (PagesGone()) {
        run.pageClosed = true;
        return Next::kStop;
    }
    if (run.queue.empty()) return Next::kIdle;
    p = run.queue.front();
    run.queue.pop_front();
    const auto* ok = dialog.GetOkButton();
    if (ok && web::IsPress(p->action) && p->action.control == ok->GetIdentifier()) {
        held = RefusedEntries();
        stream.notice.clear();
    }
    return Next::kAction;
}

// A dialog that throws leaves the page's action answered and the run over.
bool WebDialogSupplier::Impl::ApplyOrFail(orvui::ui::UI_Dialog& dialog, Pending& p, std::string& refusal) {
    try {
        return ScriptedDialogSupplier::Apply(dialog, p.action, refusal);
    } catch (...) {
        std::lock_guard lock(m);
        p.done = true;
        p.refusal = "the dialog failed";
        run.running = false;
        answered.notify_all();
        throw;
    }
}

// Plays the action unless refused entries hold it (OK), then reads the
// dialog's answer.
Outcome WebDialogSupplier::Impl::Take(orvui::ui::UI_Dialog& dialog, Pending& p, const Held& held) {
    Outcome o{false, held.text, held.controls};
    dialog.ClearAlert();
    if (held.text.empty()) {
        o.accepted = ApplyOrFail(dialog, p, o.refusal);
        // A control's own refusal is shown beside it.
        if (!o.accepted && !web::IsPress(p.action)) o.controls = {p.action.control};
    }
    if (o.accepted && !web::IsPress(p.action)) {
        Played(p.action);
        Snapshot(dialog);
    }
    Judge(dialog, p.action, o);
    return o;
}

// The dialog took the action and said no (OK with settings it does not
// accept): its words, beside the controls they are about.
void WebDialogSupplier::Impl::Judge(orvui::ui::UI_Dialog& dialog, const DialogAction& action, Outcome& o) {
    const bool press = web::IsPress(action);
    if (o.accepted && !dialog.IsClosed() && !dialog.GetAlert().empty()) {
        o.refusal = dialog.GetAlert();
        o.accepted = !press;
        std::lock_guard lock(m);
        o.controls = AboutControls(dialog.GetAlertControls());
    } else if (o.accepted && press && !dialog.IsClosed()) {
        o.refusal = "the dialog stayed open";
    }
    dialog.ClearAlert();
    // Shown beside the control, which names itself.
    if (const std::string own = action.control + ": "; o.refusal.rfind(own, 0) == 0) o.refusal.erase(0, own.size());
}

void WebDialogSupplier::Impl::Answer(orvui::ui::UI_Dialog& dialog, Pending& p, Outcome o, const Held& held) {
    const bool changedValue = o.accepted && !web::IsPress(p.action);
    {
        std::lock_guard lock(m);
        if (held.text.empty()) NoteEntry(p.action, o.accepted, o.refusal);
        stream.edited = stream.edited || changedValue;
    }
    Publish(dialog);
    std::lock_guard lock(m);
    p.done = true;
    p.accepted = o.accepted;
    p.refusal = std::move(o.refusal);
    p.controls = ShownControls(stream.model, o.controls);
    answered.notify_all();
}

void WebDialogSupplier::Impl::EndRun(orvui::ui::UI_Dialog& dialog) {
    std::lock_guard lock(m);
    run.running = false;
    for (auto& left : run.queue) {
        left->done = true;
        left->refusal = "the dialog is closed";
    }
    run.queue.clear();
    answered.notify_all();
    run.result = dialog.IsClosed() ? dialog.GetResult() : orvui::ui::DialogResult::kClosed;
    const bool ok = run.result == orvui::ui::DialogResult::kOk && !run.interrupted && !run.pageClosed;
    // After OK the pages wait for the store: they say "saved" only once it is so.
    stream.storing = ok;
    stream.closedAs = ok              ? ""
                      : run.interrupted ? "interrupted"
                      : run.pageClosed  ? "page-closed"
                                        : ResultName(run.result);
    Bump();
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
        if (impl_->stream.closedAs.empty()) impl_->stream.closedAs = "closed";
        impl_->changed.notify_all();
    }
    // Lets the streams tell their pages the end, then stops.
    for (int i = 0; i < 20; ++i) {
        {
            std::lock_guard lock(impl_->m);
            if (impl_->stream.streams == 0) break;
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

std::string WebDialogSupplier::Address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->guard.Token();
}

void WebDialogSupplier::RunModal(orvui::ui::UI_Dialog& dialog) {
    Impl& d = *impl_;
    const detail::InterruptCatcher interrupts;
    if (!d.PlayOpening(dialog, d.BeginRun())) return;
    d.Snapshot(dialog);
    d.Publish(dialog);
    while (!dialog.IsClosed()) {
        std::shared_ptr<Pending> p;
        Held held;
        const Impl::Next next = d.Wait(dialog, p, held);
        if (next == Impl::Next::kStop) break;
        if (next == Impl::Next::kAction) d.Answer(dialog, *p, d.Take(dialog, *p, held), held);
    }
    d.EndRun(dialog);
}

void WebDialogSupplier::Stored() {
    std::lock_guard lock(impl_->m);
    impl_->stream.storing = false;
    impl_->stream.closedAs = "stored";
    impl_->Bump();
}

void WebDialogSupplier::StoreFailed(const std::string& reason) {
    std::lock_guard lock(impl_->m);
    impl_->stream.storing = false;
    impl_->stream.notice = reason;
    impl_->Bump();
}

orvui::ui::DialogResult WebDialogSupplier::GetResult() const {
    std::lock_guard lock(impl_->m);
    return impl_->run.result;
}

bool WebDialogSupplier::WasInterrupted() const {
    std::lock_guard lock(impl_->m);
    return impl_->run.interrupted;
}

bool WebDialogSupplier::PageWasClosed() const {
    std::lock_guard lock(impl_->m);
    return impl_->run.pageClosed;
}

std::string WebDialogSupplier::GetRefusal() const {
    std::lock_guard lock(impl_->m);
    return impl_->run.refusal;
}

bool WebDialogSupplier::OpenInBrowser() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    std::string error;
    if (!impl_->forward.Create(Address(), error)) return false;
    if (!StartCommand({"xdg-open", impl_->forward.Path()})) {
        impl_->forward.Remove();
        return false;
    }
    return true;
}

} // namespace hostlib::dialog
