/*
 * Turns a dialog into the JSON its web page draws, and the page's JSON replies into dialog
 * actions. DialogModel flattens the layout into one list of rows, where a group is a "group" row,
 * the rows inside it and an "end" row. ControlModel fills in each control row by the control's
 * runtime type. On the way back, ActionFromPage checks a reply's shape and sizes only; whether the
 * control exists or takes the value is settled when the action is applied.
 */
#include "PageModel.h"

#include "hostlib/dialog/DialogRows.h"
#include "ZRTFoundation/StringUtils.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"

namespace hostlib::dialog::web {
namespace {

using namespace orvui;
using nlohmann::json;
using detail::DialogRow;
using detail::NodeText;

json ControlModel(ui::UI_Node& node) {
    json c = {{"id", node.GetIdentifier()}, {"label", NodeText(node)}};
    if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
        c["kind"] = "popup";
        json items = json::array();
        for (const auto& item : popup->GetItems()) items.push_back(ZRT::MakeStdString(item));
        c["items"] = items;
        c["value"] = popup->GetValue();
    } else if (auto* edit = dynamic_cast<controls::UI_NumberEdit*>(&node)) {
        c["kind"] = "number";
        // Stays a string: WebDialogSupplier reads it as one and compares it with the value shown
        // at a refusal to tell whether the refused entry is outdated.
        c["value"] = edit->FormatValue();
        c["min"] = edit->GetMinValue();
        c["max"] = edit->GetMaxValue();
        c["decimals"] = edit->GetDecimalPlaces();
        c["range"] = edit->DescribeRange();
    } else if (auto* box = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        c["kind"] = "checkbox";
        c["value"] = box->GetValue() != 0;
        c["indent"] = node.GetLayoutHints().indent > 0;
    } else if (auto* radio = dynamic_cast<controls::UI_RadioButton*>(&node)) {
        c["kind"] = "radio";
        c["value"] = radio->GetValue() != 0;
        // Radio buttons under the same parent share a group name; one without a parent gets an
        // empty name.
        c["group"] = node.GetParent() ? node.GetParent()->GetIdentifier() : std::string();
    } else {
        c["kind"] = "text";
    }
    return c;
}

} // namespace

json DialogModel(ui::UI_Dialog& dialog) {
    json rows = json::array();
    for (const DialogRow& row : detail::BuildDialogRows(dialog)) {
        switch (row.kind) {
        case DialogRow::Kind::kGroupTop:
            rows.push_back({{"kind", "group"}, {"id", row.node->GetIdentifier()}, {"label", NodeText(*row.node)}});
            break;
        case DialogRow::Kind::kGroupBottom: rows.push_back({{"kind", "end"}}); break;
        case DialogRow::Kind::kButtons: {
            json buttons = json::array();
            for (auto* b : row.buttons) {
                const char* role = b == dialog.GetOkButton() ? "ok" : b == dialog.GetCancelButton() ? "cancel" : "";
                buttons.push_back({{"id", b->GetIdentifier()}, {"label", NodeText(*b)}, {"role", role}});
            }
            // The row itself has no id, so a search of the rows by id does not find the buttons
            // nested in it.
            rows.push_back({{"kind", "buttons"}, {"buttons", buttons}});
            break;
        }
        case DialogRow::Kind::kControl: rows.push_back(ControlModel(*row.node)); break;
        }
    }
    return {{"title", NodeText(dialog)}, {"rows", rows}};
}

std::optional<DialogAction> ActionFromPage(const json& r) {
    // Types are checked first because reading a missing key of a const object is undefined and
    // converting a wrong type throws.
    if (!r.is_object() || !r.contains("id") || !r["id"].is_string() || !r.contains("do") || !r["do"].is_string())
        return std::nullopt;
    const std::string id = r["id"], what = r["do"];
    if (id.empty() || id.size() > 200) return std::nullopt;
    if (what == "type" && r.contains("text") && r["text"].is_string()) {
        const std::string text = r["text"];
        if (text.size() > 64) return std::nullopt;
        return DialogAction::TypeNumber(id, text);
    }
    if (what == "choose" && r.contains("index") && r["index"].is_number_integer()) {
        const auto index = r["index"].get<int64_t>();
        // An unsigned number past the int64_t range turns negative in the conversion, so
        // 18446744073709551615 arrives as -1 and is refused here.
        if (index < 0 || index > INT32_MAX) return std::nullopt;
        return DialogAction::ChooseIndex(id, static_cast<int32_t>(index));
    }
    if (what == "check" && r.contains("on") && r["on"].is_boolean()) return DialogAction::SetCheck(id, r["on"].get<bool>());
    if (what == "select") return DialogAction::Select(id);
    if (what == "press") return DialogAction::Press(id);
    // Also reached by a known verb whose field is missing or mistyped, such as "choose" with index
    // 2.0.
    return std::nullopt;
}

// Presses are left out of the actions replayed when the dialog reopens, so a new kind of press
// belongs here too.
bool IsPress(const DialogAction& action) {
    using Kind = DialogAction::Kind;
    return action.kind == Kind::kPress || action.kind == Kind::kPressOk || action.kind == Kind::kPressCancel;
}

} // namespace hostlib::dialog::web
