// What the host knows of this importer, held against the importer itself:
// the controls it drives and reads by identifier are the ones the layout
// script makes, of the kind it takes them for, and it reads the settings
// record as the plug-in lays it out. A layout edit fails here rather than in
// a user's settings command.
#include "DialogTestSupport.h"

#include "hostlib/importer/DialogControls.h"
#include "hostlib/importer/SettingsRecord.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvysel/YselBuilder.h"
#include "orvysel/YselScript.h"
#include "ZRTFoundation/StringUtils.h"

#include <algorithm>
#include <set>

#include <string>
#include <vector>

namespace {

using namespace orvui;
namespace control = hostlib::importer::control;

bool IsOfKind(ui::UI_Node* node, control::Kind kind) {
    switch (kind) {
    case control::Kind::Popup: return dynamic_cast<controls::UI_Popup*>(node) != nullptr;
    case control::Kind::NumberEdit: return dynamic_cast<controls::UI_NumberEdit*>(node) != nullptr;
    case control::Kind::Checkbox: return dynamic_cast<controls::UI_Checkbox*>(node) != nullptr;
    }
    return false;
}

// Each control the host names that the dialog built from script lacks or
// makes of another kind.
std::vector<std::string> ControlsAmiss(const std::string& script) {
    const auto dialog = orvysel::BuildYselDialog(orvysel::ParseYselLayout(script));
    if (!dialog) return {"no dialog built"};
    std::vector<std::string> amiss;
    for (const control::Named& c : control::kAll) {
        const auto node = dialog->FindNode(c.identifier, true);
        if (!node) amiss.push_back(std::string(c.identifier) + ": not in the layout");
        else if (!IsOfKind(node.get(), c.kind))
            amiss.push_back(std::string(c.identifier) + ": another kind of control");
    }
    return amiss;
}

TEST(ControlIdentifiers, EveryOneTheHostNamesIsInTheShippedLayout) {
    const std::string script = dialogtest::PluginLayoutScript();
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(ControlsAmiss(script), std::vector<std::string>{});
}

// The check has teeth: the shipped script with one identifier renamed, and
// with a popup made a number edit.
TEST(ControlIdentifiers, ALayoutEditIsCaught) {
    const std::string script = dialogtest::PluginLayoutScript();
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string s = script;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    EXPECT_EQ(ControlsAmiss(edited("'pmUnits'", "'pmUnit'")),
              std::vector<std::string>{"pmUnits: not in the layout"});
    EXPECT_EQ(ControlsAmiss(edited("orv_popup(label: \"$$$/TarnelUI/ImporterDPXPrefs/Units",
                                   "orv_number_edit(label: \"$$$/TarnelUI/ImporterDPXPrefs/Units")),
              std::vector<std::string>{"pmUnits: another kind of control"});
}

// The command-line presets are the dialog's, every one of them; the units
// the host chooses by index are the items in that order.
TEST(ControlIdentifiers, PopupItemsAreTheOnesTheHostNames) {
    std::set<std::string> presets;
    std::vector<std::string> units;
    dialogtest::RunSession(dialogtest::Record10(), {hostlib::dialog::DialogAction::Inspect([&](ui::UI_Dialog& d) {
        const auto items = [&](const char* id) {
            std::vector<std::string> names;
            if (auto* popup = dynamic_cast<controls::UI_Popup*>(d.FindNode(id, true).get()))
                for (const auto& item : popup->GetItems())
                    names.push_back(hostlib::dialog::ItemName(ZRT::MakeStdString(item)));
            return names;
        };
        for (const std::string& name : items(control::kPreset))
            if (!name.empty() && name != "custom") presets.insert(name);
        units = items(control::kUnits);
    })});
    EXPECT_EQ(presets, std::set<std::string>(std::begin(control::kPresets), std::end(control::kPresets)));
    ASSERT_EQ(units.size(), std::size(control::kUnitsItems));
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].erase(std::remove(units[i].begin(), units[i].end(), '-'), units[i].end());
        EXPECT_TRUE(units[i].starts_with(control::kUnitsItems[i])) << units[i];  // "8-bpc (0-255)": 8bpc
    }
}

// Every field set to a value no other field holds, and one a wrong width or
// sign would change.
TEST(SettingsRecordLayout, TheHostReadsEveryFieldAsThePlugInWritesIt) {
    ImporterDPXPrefsRec rec{};
    rec.version = -2;
    rec.inputBlackPoint = 0xF001;
    rec.inputWhitePoint = 0xF002;
    rec.convertedBlackPoint = -0.25f;
    rec.convertedWhitePoint = 3.5f;
    rec.gamma = 1.75f;
    rec.highlightRolloff = 0xF003;
    rec.logConversion = 0xF4;
    rec.fileFormat = 0xF5;
    rec.units = 0xF0000006;
    rec.maxCodeValue = 0xF0000007;
    const auto host = hostlib::importer::ReadSettingsRecord(dialogtest::Bytes(rec));
    ASSERT_TRUE(host);
    EXPECT_EQ(sizeof *host, sizeof rec);
    EXPECT_EQ(host->version, rec.version);
    EXPECT_EQ(host->inputBlackPoint, rec.inputBlackPoint);
    EXPECT_EQ(host->inputWhitePoint, rec.inputWhitePoint);
    EXPECT_EQ(host->convertedBlackPoint, rec.convertedBlackPoint);
    EXPECT_EQ(host->convertedWhitePoint, rec.convertedWhitePoint);
    EXPECT_EQ(host->gamma, rec.gamma);
    EXPECT_EQ(host->highlightRolloff, rec.highlightRolloff);
    EXPECT_EQ(host->logConversion, rec.logConversion);
    EXPECT_EQ(host->fileFormat, rec.fileFormat);
    EXPECT_EQ(host->units, rec.units);
    EXPECT_EQ(host->maxCodeValue, rec.maxCodeValue);
    // Fewer bytes than the record: nothing read.
    EXPECT_FALSE(hostlib::importer::ReadSettingsRecord(std::vector<uint8_t>(sizeof rec - 1)));
}

} // namespace
