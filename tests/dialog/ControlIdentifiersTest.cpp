// The controls the host drives and reads by identifier are the ones the
// importer's layout script makes, of the kind the host takes them for, so a
// layout edit fails here rather than in a user's settings command.
#include "DialogTestSupport.h"

#include "hostlib/importer/DialogControls.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvysel/YselBuilder.h"
#include "orvysel/YselScript.h"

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
        else if (!IsOfKind(node.get(), c.kind)) amiss.push_back(std::string(c.identifier) + ": another kind of control");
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

} // namespace
