#pragma once
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_ControlView.h"
#include "orvui/drawbot/SupplierInterface.h"

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

namespace orvui::ui {

// How a modal run ended.
enum class DialogResult {
    kOpen,    // not closed yet
    kOk,      // closed while the OK button was being pressed
    kCancel,  // closed while the cancel button was being pressed
    kClosed,  // closed in any other way
};

// The root of a control tree shown as one modal dialog; its title is the
// node text.
class UI_Dialog : public controls::UI_ControlView {
public:
    void SetOkButton(const controls::UI_ButtonPtr& button) { ok_ = button; }
    void SetCancelButton(const controls::UI_ButtonPtr& button) { cancel_ = button; }
    controls::UI_Button* GetOkButton() const { return ok_.get(); }
    controls::UI_Button* GetCancelButton() const { return cancel_.get(); }

    // The window the dialog belongs to, or null.
    void SetParentWindow(UI_NodePtr parent) { parentWindow_ = std::move(parent); }
    UI_Node* GetParentWindow() const { return parentWindow_.get(); }

    // Ends the modal run; called from a handler. The first close decides
    // the result.
    virtual void Close();
    bool IsClosed() const { return result_ != DialogResult::kOpen; }
    DialogResult GetResult() const { return result_; }

    // A handler's word to the user that keeps the dialog open, such as why
    // OK was refused: the presenter shows it after the action that raised
    // it and clears it. Each alert replaces the one before; UTF-8. The
    // identifiers of the controls it is about let a presenter show it beside
    // them; none leaves that to the presenter.
    void Alert(std::string text, std::vector<std::string> controls = {}) {
        alert_ = std::move(text);
        alertControls_ = std::move(controls);
    }
    const std::string& GetAlert() const { return alert_; }
    const std::vector<std::string>& GetAlertControls() const { return alertControls_; }
    void ClearAlert() {
        alert_.clear();
        alertControls_.clear();
    }

    // Shows the dialog through the supplier until it is closed. Without a
    // supplier nothing is shown; a supplier that stops without a close ends
    // the run as closed.
    DialogResult RunModal(const drawbot::SupplierPtr& supplier);

private:
    friend class controls::UI_Button;
    controls::UI_ButtonPtr ok_;
    controls::UI_ButtonPtr cancel_;
    UI_NodePtr parentWindow_;
    controls::UI_Button* pressing_ = nullptr;
    DialogResult result_ = DialogResult::kOpen;
    std::string alert_;
    std::vector<std::string> alertControls_;
};

using UI_DialogPtr = boost::intrusive_ptr<UI_Dialog>;

} // namespace orvui::ui
