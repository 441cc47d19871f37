#include "orvysel/YselBuilder.h"

#include "orvcore/config/Localizer.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_GroupBox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>

namespace orvysel {
namespace {

using namespace orvui;
using Kind = YselValue::Kind;

[[noreturn]] void Refuse(const YselProperty& p, const std::string& expected) {
    std::string found;
    switch (p.value.kind) {
    case Kind::kText: found = "the text \"" + p.value.text + "\""; break;
    case Kind::kName: found = "the name '" + p.value.text + "'"; break;
    case Kind::kWord: found = "'" + p.value.text + "'"; break;
    case Kind::kNumber: found = "the number " + p.value.text; break;
    }
    throw YselParseError(p.line, expected + " for " + p.name, found);
}

double Number(const YselProperty& p) {
    if (p.value.kind != Kind::kNumber) Refuse(p, "a number");
    return p.value.number;
}

int Length(const YselProperty& p) {
    const double v = Number(p);
    if (!(v >= 0.0 && v <= 100000.0)) Refuse(p, "a length from 0 to 100000");
    return static_cast<int>(std::lround(v));
}

std::string Text(const YselProperty& p) {
    if (p.value.kind != Kind::kText) Refuse(p, "a quoted text");
    return p.value.text;
}

std::string Name(const YselProperty& p) {
    if (p.value.kind != Kind::kName && p.value.kind != Kind::kWord) Refuse(p, "a quoted name");
    return p.value.text;
}

bool Flag(const YselProperty& p) {
    const std::string v = Name(p);
    if (v == "true") return true;
    if (v == "false") return false;
    Refuse(p, "'true' or 'false'");
}

// Properties every element understands; false when the name is not one.
bool CommonProperty(ui::UI_Node& node, const YselProperty& p) {
    auto& hints = node.EditLayoutHints();
    if (p.name == "identifier") {
        node.SetIdentifier(Name(p));
    } else if (p.name == "name" || p.name == "label") {
        node.SetText(orvcore::config::Localizer::Get().Lookup(Text(p).c_str()));
    } else if (p.name == "placement") {
        const std::string v = Name(p);
        if (v == "place_column") hints.placement = ui::LayoutHints::Placement::kColumn;
        else if (v == "place_row") hints.placement = ui::LayoutHints::Placement::kRow;
        else Refuse(p, "place_column or place_row");
    } else if (p.name == "horizontal") {
        hints.fillHorizontal = Name(p) == "align_fill";
    } else if (p.name == "spacing") {
        hints.spacing = Length(p);
    } else if (p.name == "margin") {
        hints.margin = Length(p);
    } else if (p.name == "minWidth") {
        hints.minWidth = Length(p);
    } else if (p.name == "minLabelWidth") {
        hints.minLabelWidth = Length(p);
    } else if (p.name == "indent") {
        hints.indent = Length(p);
    } else if (p.name == "showBorder") {
        hints.showBorder = Flag(p);
    } else {
        return false;
    }
    return true;
}

using Special = std::function<bool(ui::UI_Node&, const YselProperty&)>;

struct KindInfo {
    bool container;
    std::function<ui::UI_NodePtr()> make;
    Special special;  // kind-specific properties, may be empty
};

bool NumberEditProperty(ui::UI_Node& node, const YselProperty& p) {
    auto& edit = static_cast<controls::UI_NumberEdit&>(node);
    if (p.name == "minValue") edit.SetMinValue(Number(p));
    else if (p.name == "maxValue") edit.SetMaxValue(Number(p));
    else if (p.name == "value") edit.SetValue(Number(p));
    else if (p.name == "decimalPlaces") {
        const double v = Number(p);
        if (!(v >= 0.0 && v <= 15.0) || v != std::floor(v)) Refuse(p, "a whole number from 0 to 15");
        edit.SetDecimalPlaces(static_cast<int32_t>(v));
    } else return false;
    return true;
}

bool GroupBoxProperty(ui::UI_Node& node, const YselProperty& p) {
    if (p.name != "headerType") return false;
    static_cast<controls::UI_GroupBox&>(node).SetHeaderType(Name(p));
    return true;
}

template <class T>
std::function<ui::UI_NodePtr()> Maker() {
    return [] { return ui::UI_NodePtr(new T); };
}

const std::map<std::string, KindInfo>& Kinds() {
    static const std::map<std::string, KindInfo> kinds = {
        {"orv_groupbox", {true, Maker<controls::UI_GroupBox>(), GroupBoxProperty}},
        {"orv_radio_button_group", {true, Maker<controls::UI_RadioButtonGroup>(), {}}},
        {"orv_popup", {false, Maker<controls::UI_Popup>(), {}}},
        {"orv_number_edit", {false, Maker<controls::UI_NumberEdit>(), NumberEditProperty}},
        {"orv_checkbox", {false, Maker<controls::UI_Checkbox>(), {}}},
        {"orv_radio_button", {false, Maker<controls::UI_RadioButton>(), {}}},
        {"orv_button", {false, Maker<controls::UI_Button>(), {}}},
        {"orv_static_text", {false, Maker<controls::UI_StaticText>(), {}}},
        {"orv_ok_cancel_row", {false, Maker<controls::UI_OkCancelRow>(), {}}},
    };
    return kinds;
}

void ApplyProperties(ui::UI_Node& node, const YselElement& e, const Special& special) {
    // Unknown properties belong to other presenters; they are kept in the
    // parsed script and ignored here.
    for (const auto& p : e.properties)
        if (!(special && special(node, p))) CommonProperty(node, p);
}

void BuildChildren(ui::UI_Node& parent, const YselElement& e) {
    for (const auto& child : e.children) {
        const auto it = Kinds().find(child.kind);
        if (it == Kinds().end())
            throw YselParseError(child.line, "an element kind", "'" + child.kind + "'");
        const KindInfo& info = it->second;
        if (!info.container && !child.children.empty())
            throw YselParseError(child.children.front().line, "no children under " + child.kind,
                                 "'" + child.children.front().kind + "'");
        ui::UI_NodePtr node = info.make();
        ApplyProperties(*node, child, info.special);
        BuildChildren(*node, child);
        parent.AddChild(std::move(node));
    }
}

} // namespace

ui::UI_DialogPtr BuildYselDialog(const YselLayout& layout) {
    if (layout.view.kind != "orv_dialog")
        throw YselParseError(layout.view.line, "orv_dialog as the view's kind", "'" + layout.view.kind + "'");
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    ApplyProperties(*dialog, layout.view, {});
    BuildChildren(*dialog, layout.view);
    return dialog;
}

} // namespace orvysel
