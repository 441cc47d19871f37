#include "DialogTestSupport.h"

#include "orvcore/config/Localizer.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_GroupBox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"
#include "orvysel/YselBuilder.h"
#include "orvysel/YselScript.h"

#include <typeinfo>

namespace {

using namespace orvui;
using orvysel::YselElement;
using orvysel::YselValue;

std::string PropertyList(const YselElement& e) {
    std::string out;
    for (const auto& p : e.properties) {
        if (!out.empty()) out += ", ";
        out += p.name + ": ";
        switch (p.value.kind) {
        case YselValue::Kind::kText: out += "\"" + p.value.text + "\""; break;
        case YselValue::Kind::kName: out += "'" + p.value.text + "'"; break;
        default: out += p.value.text;
        }
    }
    return out;
}

void Flatten(const YselElement& e, int depth, std::vector<std::tuple<int, std::string, std::string>>& out) {
    out.emplace_back(depth, e.kind, PropertyList(e));
    for (const auto& c : e.children) Flatten(c, depth + 1, out);
}

TEST(LayoutResource, IsCrLfTextWithoutTerminatingZero) {
    const std::string script = dialogtest::PluginLayoutScript();
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.back(), '\0');
    EXPECT_EQ(script.find('\0'), std::string::npos);
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '\n') continue;
        ASSERT_TRUE(i > 0 && script[i - 1] == '\r') << "bare LF at byte " << i;
    }
    EXPECT_NE(script.find("\r\n\t"), std::string::npos);  // tab-indented
}

TEST(LayoutResource, ElementsAndPropertiesInDocumentOrder) {
    const auto layout = orvysel::ParseYselLayout(dialogtest::PluginLayoutScript());
    EXPECT_EQ(layout.name, "ImporterDPXPrefs");
    std::vector<std::tuple<int, std::string, std::string>> got;
    Flatten(layout.view, 1, got);
    const std::string K = "$$$/TarnelUI/ImporterDPXPrefs/";
    const std::vector<std::tuple<int, std::string, std::string>> want = {
        {1, "orv_dialog", "name: \"" + K + "dialog=Cineon Settings\", identifier: 'CineonSettings', placement: place_column, spacing: 10, margin: 15"},
        {2, "orv_groupbox", "name: \"" + K + "ManualGroup=Main Settings\", identifier: 'gbManual', headerType: 'static_text', placement: place_column, horizontal: align_fill"},
        {3, "orv_popup", "label: \"" + K + "PresetPopup=Preset:\", identifier: 'pmPreset', minWidth: 160"},
        {3, "orv_number_edit", "label: \"" + K + "ConvBlackPointNumber=Converted Black Point:\", identifier: 'enConvBlackPoint', minValue: 0, maxValue: 65536, decimalPlaces: 4, minWidth: 60"},
        {3, "orv_number_edit", "label: \"" + K + "ConvWhitePointNumber=Converted White Point:\", identifier: 'enConvWhitePoint', minValue: 0, maxValue: 65536, decimalPlaces: 4, minWidth: 60"},
        {3, "orv_number_edit", "label: \"" + K + "InputBlackPointNumber=Input Black Point:\", identifier: 'enInputBlackPoint', minValue: 0, maxValue: 1023, minWidth: 60"},
        {3, "orv_number_edit", "label: \"" + K + "InputWhitePointNumber=Input White Point:\", identifier: 'enInputWhitePoint', minValue: 0, maxValue: 1023, minWidth: 60"},
        {3, "orv_number_edit", "label: \"" + K + "CurrentGamma=Current Gamma:\", identifier: 'enGamma', minValue: 0.01, maxValue: 5, decimalPlaces: 4, minWidth: 60"},
        {3, "orv_number_edit", "label: \"" + K + "Rolloff=Highlight Rolloff:\", identifier: 'enHighlightRolloff', minValue: 0, maxValue: 150, minWidth: 60, minLabelWidth: 120"},
        {3, "orv_checkbox", "name: \"" + K + "LogConversion=Logarithmic Conversion\", identifier: 'cbLogConversion', indent: 125"},
        {3, "orv_popup", "label: \"" + K + "Units=Units:\", identifier: 'pmUnits', minWidth: 160"},
        {2, "orv_groupbox", "name: \"" + K + "FormatGroup=File Format\", identifier: 'gbFormat', headerType: 'static_text', horizontal: align_fill"},
        {3, "orv_radio_button_group", "identifier: 'rgFormat', placement: place_column, showBorder: 'false'"},
        {4, "orv_radio_button", "name: \"" + K + "FIDO=FIDO/Cineon 4.5\", identifier: 'rbFIDO'"},
        {4, "orv_radio_button", "name: \"" + K + "DPX=DPX\", identifier: 'rbDPX'"},
        {2, "orv_ok_cancel_row", ""},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(layout.view.children.back().properties.empty());
    EXPECT_FALSE(layout.view.children.back().hasBody);
}

TEST(LayoutResource, BuildsTheControlTreeTheControllerExpects) {
    const auto dialog = orvysel::BuildYselDialog(orvysel::ParseYselLayout(dialogtest::PluginLayoutScript()));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetIdentifier(), "CineonSettings");
    EXPECT_EQ(dialog->GetText(), u"Cineon Settings");

    const std::vector<std::pair<std::string, const std::type_info*>> classes = {
        {"gbManual", &typeid(controls::UI_GroupBox)},        {"pmPreset", &typeid(controls::UI_Popup)},
        {"enConvBlackPoint", &typeid(controls::UI_NumberEdit)}, {"enConvWhitePoint", &typeid(controls::UI_NumberEdit)},
        {"enInputBlackPoint", &typeid(controls::UI_NumberEdit)}, {"enInputWhitePoint", &typeid(controls::UI_NumberEdit)},
        {"enGamma", &typeid(controls::UI_NumberEdit)},          {"enHighlightRolloff", &typeid(controls::UI_NumberEdit)},
        {"cbLogConversion", &typeid(controls::UI_Checkbox)},    {"pmUnits", &typeid(controls::UI_Popup)},
        {"gbFormat", &typeid(controls::UI_GroupBox)},           {"rgFormat", &typeid(controls::UI_RadioButtonGroup)},
        {"rbFIDO", &typeid(controls::UI_RadioButton)},          {"rbDPX", &typeid(controls::UI_RadioButton)},
        {"okButton", &typeid(controls::UI_Button)},             {"cancelButton", &typeid(controls::UI_Button)},
    };
    for (const auto& [id, type] : classes) {
        auto node = dialog->FindNode(id);
        ASSERT_TRUE(node) << id;
        EXPECT_EQ(typeid(*node), *type) << id;
    }
    EXPECT_TRUE(dynamic_cast<controls::UI_ControlView*>(dialog->FindNode("gbFormat").get()));

    struct Range { const char* id; double min, max; int decimals; const char16_t* label; };
    const Range ranges[] = {
        {"enConvBlackPoint", 0, 65536, 4, u"Converted Black Point:"},
        {"enConvWhitePoint", 0, 65536, 4, u"Converted White Point:"},
        {"enInputBlackPoint", 0, 1023, 0, u"Input Black Point:"},
        {"enInputWhitePoint", 0, 1023, 0, u"Input White Point:"},
        {"enGamma", 0.01, 5, 4, u"Current Gamma:"},
        {"enHighlightRolloff", 0, 150, 0, u"Highlight Rolloff:"},
    };
    for (const auto& r : ranges) {
        auto* edit = dynamic_cast<controls::UI_NumberEdit*>(dialog->FindNode(r.id).get());
        ASSERT_TRUE(edit) << r.id;
        EXPECT_EQ(edit->GetMinValue(), r.min) << r.id;
        EXPECT_EQ(edit->GetMaxValue(), r.max) << r.id;
        EXPECT_EQ(edit->GetDecimalPlaces(), r.decimals) << r.id;
        EXPECT_EQ(edit->GetText(), r.label) << r.id;
    }
    EXPECT_EQ(dialog->FindNode("gbManual")->GetText(), u"Main Settings");
    EXPECT_EQ(dialog->FindNode("rbFIDO")->GetText(), u"FIDO/Cineon 4.5");
    EXPECT_EQ(dialog->FindNode("okButton")->GetText(), u"OK");
    EXPECT_EQ(dialog->FindNode("cancelButton")->GetText(), u"Cancel");
    // Nothing is hidden by the script itself; the controller hides the group.
    EXPECT_TRUE(dialog->FindNode("rbDPX")->IsVisible());
}

TEST(LayoutResource, LabelsGoThroughTheLocalizer) {
    orvcore::config::SetTranslationTable({{"$$$/TarnelUI/ImporterDPXPrefs/CurrentGamma", "Gamma actuel :"}});
    const auto dialog = orvysel::BuildYselDialog(orvysel::ParseYselLayout(dialogtest::PluginLayoutScript()));
    orvcore::config::SetTranslationTable({});
    EXPECT_EQ(dialog->FindNode("enGamma")->GetText(), u"Gamma actuel :");
    EXPECT_EQ(dialog->FindNode("enInputBlackPoint")->GetText(), u"Input Black Point:");
}

struct BadScript {
    const char* script;
    int line;
    const char* expected;
};

class MalformedScript : public ::testing::TestWithParam<BadScript> {};

TEST_P(MalformedScript, ReportsLineAndWhatWasExpected) {
    const auto& c = GetParam();
    try {
        orvysel::BuildYselDialog(orvysel::ParseYselLayout(c.script));
        FAIL() << "accepted: " << c.script;
    } catch (const orvysel::YselParseError& e) {
        EXPECT_EQ(e.Line(), c.line) << e.what();
        EXPECT_NE(e.Expected().find(c.expected), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedScript,
    ::testing::Values(
        BadScript{"", 1, "'layout'"},
        BadScript{"layout X {\r\n\tview orv_dialog() {\r\n\t\torv_popup(label \"a\");\r\n\t}\r\n}", 3, "':'"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(label: \"a\")\n }\n}", 4, "';' or '{'"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(label: \"a\", );\n }\n}", 3, "a property name"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(label: \"open\n);\n }\n}", 3, "'\"'"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(a: 1 b: 2);\n }\n}", 3, "',' or ')'"},
        BadScript{"layout X {\n view orv_dialog() {\n }\n", 4, "'}'"},
        BadScript{"layout X {\n view orv_dialog() {\n }\n} trailing", 4, "the end of the script"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_slider();\n }\n}", 3, "an element kind"},
        BadScript{"layout X {\n view orv_window() {\n }\n}", 2, "orv_dialog"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup() {\n   orv_checkbox();\n  }\n }\n}", 4, "no children"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_number_edit(maxValue: \"x\");\n }\n}", 3, "a number"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_number_edit(decimalPlaces: 2.5);\n }\n}", 3, "whole number"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(minWidth: 1.2.3);\n }\n}", 3, "a number"},
        BadScript{"layout X {\n view orv_dialog() {\n  orv_popup(x: #);\n }\n}", 3, "a word"}));

TEST(LayoutScript, DeepNestingIsRefusedNotRecursedWithoutEnd) {
    std::string script = "layout X { view orv_dialog() {";
    for (int i = 0; i < 10000; ++i) script += "orv_groupbox() {";
    try {
        orvysel::ParseYselLayout(script);
        FAIL();
    } catch (const orvysel::YselParseError& e) {
        EXPECT_NE(e.Expected().find("levels"), std::string::npos) << e.what();
    }
}

TEST(LayoutScript, FreeWhitespaceAndUnknownPropertiesAreAccepted) {
    const auto dialog = orvysel::BuildYselDialog(orvysel::ParseYselLayout(
        "layout\tX{view orv_dialog(name:\"T\",identifier:'d'){orv_static_text(name: \"hi\", colour: 'red');"
        "orv_button(name: \"Go\", identifier: 'go');}}"));
    EXPECT_EQ(dialog->GetText(), u"T");
    EXPECT_TRUE(dynamic_cast<controls::UI_Button*>(dialog->FindNode("go").get()));
    EXPECT_EQ(dialog->GetChildren().size(), 2u);
}

} // namespace
