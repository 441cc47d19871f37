#pragma once
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/UI_Dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostlib::dialog {

// What the page shows beside the dialog, worked out on the dialog's thread
// after every change the dialog took: an opaque record and named numbers the
// page marks on its plots, or why OK would be refused now, when the values
// shown give no record to draw, and the controls the dialog said that is
// about (none: the control changed last).
struct WebViewState {
    std::vector<uint8_t> record;
    std::string blocked;
    std::vector<std::string> blockedControls;
    std::map<std::string, double> marks;
};

// The host's part of the page: the picture and the plots for a state. The
// two renderers run on server threads, never two at once.
struct WebViews {
    // On the dialog's thread: the state for the actions played so far.
    std::function<WebViewState(orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& played)> snapshot;
    // An RGB or RGBA PNG of one frame (its alpha alone as grey when alpha)
    // fitted inside maxWidth x maxHeight (0 x 0: at
    // its own size); false and a reason when there is none.
    std::function<bool(const WebViewState& state, int frame, int maxWidth, int maxHeight, bool alpha,
                       std::string& png, std::string& error)>
        preview;
    // JSON of the plots ("curve", "histogram") for a state and frame.
    std::function<std::string(const WebViewState& state, int frame)> plots;
    // Frames a slider picks from, by their names (one or none: no slider).
    std::vector<std::string> frameNames;
    // Played before the page sees the dialog (the values it opens with); a
    // refused one ends the run as closed.
    std::vector<DialogAction> opening;
};

// Shows dialogs as a web page served on the loopback address: the visible
// controls the dialog's layout built, with their texts as labels, and what
// the host shows beside them. What the page's user does becomes the
// controls' user actions, played on the dialog's own thread one at a time,
// so the controls check them as in every other presenter. Every page open
// shows and edits the one dialog. The run ends with the dialog closed by a
// button, when no page has been connected for ten seconds, or on SIGINT (an
// interrupt). A run closed by OK leaves the pages waiting for Stored() or
// StoreFailed(); after a failure the next run shows the same values again.
//
// Only a browser holding the address's one-time token gets in: it is
// exchanged for a cookie of this run's own on the first request. Requests
// naming another host than the loopback address and port, requests a
// browser says came from another page (but for the page's document), and
// changes that are not same-origin POSTs are refused.
class WebDialogSupplier : public orvui::drawbot::SupplierInterface {
public:
    WebDialogSupplier(WebViews views, std::string subjectLabel, std::string subjectName);
    ~WebDialogSupplier() override;
    WebDialogSupplier(const WebDialogSupplier&) = delete;
    WebDialogSupplier& operator=(const WebDialogSupplier&) = delete;

    // Binds 127.0.0.1:port (0: a free one) and starts serving; false and the
    // reason when it cannot.
    bool Listen(int port, std::string& error);
    // http://127.0.0.1:PORT/?token=...
    std::string Address() const;
    // Starts the desktop's browser on the address through a file only the
    // user can read (an opener's arguments are anyone's to read), removed
    // once the page connects or the supplier ends; false when there is no
    // desktop or opener.
    bool OpenInBrowser();

    void RunModal(orvui::ui::UI_Dialog& dialog) override;

    // How the last run ended: kOpen when it did not run.
    orvui::ui::DialogResult GetResult() const;
    bool WasInterrupted() const;
    bool PageWasClosed() const;
    // Why an opening action was refused; empty when none was.
    std::string GetRefusal() const;

    // What became of the record OK gave: the pages say it was saved, or show
    // why not and stay open for the next run.
    void Stored();
    void StoreFailed(const std::string& reason);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};


} // namespace hostlib::dialog
