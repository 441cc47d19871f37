/*
 * Exercises the dialog controls in two ways: values set by code, and values entered through the
 * User methods, which also call the change handlers. The handlers refer to locals of the test, so
 * the counters and flags must still exist when a user action fires them. Later tests send the same
 * kind of input through a ScriptedDialogSupplier, first as one action with Apply and then as a
 * whole RunModal. The last test works on the shared UI_NodeManager and has to leave it without a
 * default supplier.
 */
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "orvcore/config/Error.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_ControlMessages.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"
#include "orvui/ui/TypeSafeCast.h"
#include "orvui/ui/UI_Dialog.h"
#include "orvui/ui/UI_NodeManager.h"
#include "orvworkspace/workspace/WorkspaceUtils.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace orvui;
using hostlib::dialog::DialogAction;

// The parent shares ownership of the new node with the returned pointer, so a test can drop its
// pointer and the control stays in the dialog. Scripted actions find the control by the identifier
// set here.
template <class T>
boost::intrusive_ptr<T> Add(ui::UI_Node& parent, const std::string& id) {
    boost::intrusive_ptr<T> node(new T);
    node->SetIdentifier(id);
    parent.AddChild(node);
    return node;
}

// The handler keeps a reference to the caller's counter, so the counter must outlive the last
// message. It ignores the message itself and counts calls of whatever class.
ui::ChangeHandlerPtr Counter(int& count) {
    return boost::make_shared<ui::ChangeHandler>([&count](ui::NodeMessage*) { ++count; });
}

TEST(Controls, CodeChangesNotifyNobodyUserActionsDo) {
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    auto popup = Add<controls::UI_Popup>(*dialog, "p");
    auto edit = Add<controls::UI_NumberEdit>(*dialog, "e");
    auto box = Add<controls::UI_Checkbox>(*dialog, "c");
    int popupCalls = 0, editCalls = 0, boxCalls = 0;
    popup->NotifyWhenChanged(Counter(popupCalls));
    edit->NotifyWhenChanged(Counter(editCalls));
    box->NotifyWhenChanged(Counter(boxCalls));

    // Items are numbered from zero in the order added. SetValue(1) therefore picks "b", which
    // makes the later UserSelect(0) a real change.
    popup->AddItem(u"a");
    popup->AddItem(u"b");
    popup->SetValue(1);
    edit->SetMaxValue(10);
    edit->SetValue(3);
    edit->SetIntValue(4);
    box->SetValue(1);
    // The counters only go up, so a sum of zero means that each of them is zero.
    EXPECT_EQ(popupCalls + editCalls + boxCalls, 0);

    EXPECT_TRUE(popup->UserSelect(0));
    EXPECT_TRUE(popup->UserSelect(0));  // no change, no message
    // Two items give the indexes 0 and 1, so 2 is the first one out of range. The count of 1 below
    // covers all three selections: one change, one repeat, one refusal.
    EXPECT_FALSE(popup->UserSelect(2));
    EXPECT_EQ(popupCalls, 1);
    EXPECT_TRUE(edit->UserEnterText("7").accepted);
    EXPECT_EQ(editCalls, 1);
    // The box was set to 1 by code, so the toggle brings it to 0.
    EXPECT_TRUE(box->UserToggle());
    EXPECT_EQ(box->GetValue(), 0);
    EXPECT_EQ(boxCalls, 1);
}

TEST(Controls, MessagesCarryTheirClass) {
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    auto box = Add<controls::UI_Checkbox>(*dialog, "c");
    auto button = Add<controls::UI_Button>(*dialog, "b");
    // Each flag starts at the opposite of what is expected at the end, so a handler that is never
    // called fails the test.
    bool boxIsButtonMessage = false, buttonIsButtonMessage = true;
    box->NotifyWhenChanged(boost::make_shared<ui::ChangeHandler>([&](ui::NodeMessage* m) {
        boxIsButtonMessage = dynamic_cast<controls::UI_ButtonChangedMessage*>(m) != nullptr;
        // The box holds this handler, and capturing box by reference keeps the handler from
        // holding the box in turn.
        EXPECT_EQ(m->GetSender(), box.get());
    }));
    button->NotifyWhenChanged(boost::make_shared<ui::ChangeHandler>([&](ui::NodeMessage* m) {
        buttonIsButtonMessage = dynamic_cast<controls::UI_ButtonChangedMessage*>(m) != nullptr;
        EXPECT_TRUE(dynamic_cast<controls::UI_ControlChangedMessage*>(m));
    }));
    box->UserToggle();
    button->UserPress();
    EXPECT_TRUE(boxIsButtonMessage);
    EXPECT_FALSE(buttonIsButtonMessage);
}

TEST(Controls, TypeSafeCastRaisesTheHostErrorOnAWrongClass) {
    ui::UI_NodePtr node(new controls::UI_Popup);
    EXPECT_TRUE(ui::TypeSafeCast<controls::UI_Popup>(node));
    EXPECT_TRUE(ui::TypeSafeCast<controls::UI_ControlView>(node));
    // An empty pointer casts to an empty pointer and does not count as a wrong class.
    EXPECT_FALSE(ui::TypeSafeCast<controls::UI_Popup>(ui::UI_NodePtr()));
    try {
        ui::TypeSafeCast<controls::UI_NumberEdit>(node);
        // Reached only if the cast returns. FAIL leaves the test by a return, not an exception, so
        // the catch below cannot swallow it.
        FAIL();
    } catch (const orvcore::config::HostError& e) {
        EXPECT_EQ(e.Level(), 1);
        EXPECT_EQ(e.Key(), orvcore::config::kInvalidTypeConversionKey);
        EXPECT_EQ(e.Facility(), 105);
        EXPECT_EQ(e.Code(), 21);
        EXPECT_STREQ(e.what(), "Invalid type conversion.");
    }
    controls::UI_ControlChangedMessage message(nullptr);
    // The argument is passed as its base class, so only a check of the object's run-time class can
    // refuse it.
    EXPECT_THROW(ui::TypeSafeCast<controls::UI_ButtonChangedMessage>(static_cast<ui::NodeMessage*>(&message)),
                 orvcore::config::HostError);
}

// The value is compared only for accepted entries; the refused rows carry a 0 that is not looked
// at.
struct EntryCase {
    double min, max;
    int decimals;
    const char* text;
    bool accepted;
    double value;
};

class NumberEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NumberEntry, IsCheckedAgainstMinimumMaximumAndDecimals) {
    const auto& c = GetParam();
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    auto edit = Add<controls::UI_NumberEdit>(*dialog, "e");
    edit->SetMinValue(c.min);
    edit->SetMaxValue(c.max);
    edit->SetDecimalPlaces(c.decimals);
    // 42.5 lies outside some of the ranges, such as 0.01 to 5, and has a decimal where none is
    // allowed, so this also relies on SetValue not enforcing the limits. It differs from every
    // accepted value in the table, so each accepted entry is a change and must notify once.
    edit->SetValue(42.5);
    int calls = 0;
    edit->NotifyWhenChanged(Counter(calls));
    const auto entry = edit->UserEnterText(c.text);
    EXPECT_EQ(entry.accepted, c.accepted) << c.text << ": " << entry.message;
    // The comparison is exact: "1.7" has to parse to the same double as the literal 1.7. The entry
    // "-0" passes against 0 because the two compare equal.
    EXPECT_EQ(edit->GetValue(), c.accepted ? c.value : 42.5) << c.text;
    EXPECT_EQ(calls, c.accepted ? 1 : 0);
    if (!c.accepted) {
        // Whatever the reason for the refusal, be it range, decimals or unreadable text, the
        // message has to state the allowed range.
        EXPECT_NE(entry.message.find("from "), std::string::npos);
    }
}

// Both limits are inclusive: 1023 and 0.01 pass, 1024 and 0.009 do not. With no decimals allowed
// "12.5" is refused, yet "12.000" passes because its decimals are all zero. "1e2" would be 100 and
// within 0 to 255, so it is the notation that is refused. Blanks around the number and one leading
// sign are accepted, two signs are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberEntry,
    ::testing::Values(EntryCase{0, 1023, 0, "1023", true, 1023}, EntryCase{0, 1023, 0, "1024", false, 0},
                      EntryCase{0, 1023, 0, "-1", false, 0}, EntryCase{0, 1023, 0, "12.5", false, 0},
                      EntryCase{0, 1023, 0, "12.000", true, 12}, EntryCase{0.01, 5, 4, "0.01", true, 0.01},
                      EntryCase{0.01, 5, 4, "0.009", false, 0}, EntryCase{0.01, 5, 4, "1.23456", false, 0},
                      EntryCase{0.01, 5, 4, " +1.7 ", true, 1.7}, EntryCase{0, 255, 4, "1e2", false, 0},
                      EntryCase{0, 255, 4, "", false, 0}, EntryCase{0, 255, 4, "abc", false, 0},
                      EntryCase{0, 255, 4, ".", false, 0}, EntryCase{0, 255, 4, "nan", false, 0},
                      EntryCase{-5, 5, 1, "-0", true, 0}, EntryCase{-5, 5, 1, "+-1", false, 0},
                      EntryCase{0, 65535, 0, "65535", true, 65535}));

TEST(Controls, IntegerAccessSaturates) {
    controls::UI_NumberEdit edit;
    // Values beyond the 32-bit range stop at its ends, infinity included, and NaN becomes 0.
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    const std::pair<double, int32_t> cases[] = {
        {1e300, std::numeric_limits<int32_t>::max()}, {-1e300, std::numeric_limits<int32_t>::min()},
        {std::nan(""), 0}, {2.5, 3}, {-2.5, -3}, {65535.0, 65535}, {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& [value, expected] : cases) {
        edit.SetValue(value);
        EXPECT_EQ(edit.GetIntValue(), expected) << value;
    }
}

TEST(Controls, FormatShowsDecimalPlaces) {
    controls::UI_NumberEdit edit;
    edit.SetDecimalPlaces(4);
    // Widened to double, 1.7f is about 1.70000005. Rounding to four places gives 1.7000, and
    // without the flag the trailing zeros are dropped.
    edit.SetValue(static_cast<double>(1.7f));
    EXPECT_EQ(edit.FormatValue(), "1.7");
    edit.SetFormatFlags(controls::UI_NumberEdit::kShowAllDecimals);
    EXPECT_EQ(edit.FormatValue(), "1.7000");
    // The flag is still set, so 4112.06298... rounds to 4112.0630 and keeps its last zero.
    edit.SetValue(4112.06298828125);
    EXPECT_EQ(edit.FormatValue(), "4112.0630");
}

TEST(Controls, HiddenControlsRefuseUserActions) {
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    auto group = Add<controls::UI_ControlView>(*dialog, "g");
    auto radio = Add<controls::UI_RadioButton>(*group, "r");
    auto edit = Add<controls::UI_NumberEdit>(*group, "e");
    edit->SetMaxValue(10);
    // Only the group is hidden; the radio button and the edit are refused because a parent's state
    // reaches its children.
    group->UI_Hide(true);
    EXPECT_FALSE(radio->IsVisible());
    EXPECT_FALSE(radio->UserSelect());
    EXPECT_FALSE(edit->UserEnterText("1").accepted);
    EXPECT_EQ(radio->GetValue(), 0);
    std::string refusal;
    // The scripted path obeys the same rule and reports the identifier together with the reason.
    EXPECT_FALSE(hostlib::dialog::ScriptedDialogSupplier::Apply(*dialog, DialogAction::Select("r"), refusal));
    EXPECT_EQ(refusal, "r: hidden");
}

TEST(Controls, RadioButtonsOfAGroupExcludeEachOther) {
    ui::UI_DialogPtr dialog(new ui::UI_Dialog);
    auto group = Add<controls::UI_RadioButtonGroup>(*dialog, "rg");
    auto a = Add<controls::UI_RadioButton>(*group, "a");
    auto b = Add<controls::UI_RadioButton>(*group, "b");
    auto other = Add<controls::UI_RadioButton>(*dialog, "other");
    // Set before a, so that an exclusion reaching beyond the group would clear it and fail the
    // check below.
    other->SetValue(1);
    a->SetValue(1);
    EXPECT_EQ(other->GetValue(), 1);
    int calls = 0;
    b->NotifyWhenChanged(Counter(calls));
    EXPECT_TRUE(b->UserSelect());
    EXPECT_EQ(a->GetValue(), 0);
    EXPECT_EQ(b->GetValue(), 1);
    // The counter hangs on b alone; whether a sends a message when it is switched off is not
    // tested here.
    EXPECT_EQ(calls, 1);
}

TEST(Dialog, RunEndsByWhichButtonClosedIt) {
    // Each run gets a new dialog, so no result carries over from an earlier one. All three buttons
    // share one closing handler, so the results can differ only by which button was registered as
    // OK or Cancel.
    auto build = [] {
        ui::UI_DialogPtr dialog(new ui::UI_Dialog);
        boost::intrusive_ptr<controls::UI_OkCancelRow> row(new controls::UI_OkCancelRow);
        dialog->AddChild(row);
        dialog->SetOkButton(row->GetOkButton());
        dialog->SetCancelButton(row->GetCancelButton());
        // The handler takes a plain pointer because the dialog owns the buttons and they own the
        // handler; a counted pointer would close the circle and the dialog would never be freed.
        auto closer = boost::make_shared<ui::ChangeHandler>([d = dialog.get()](ui::NodeMessage*) { d->Close(); });
        row->GetOkButton()->NotifyWhenChanged(closer);
        row->GetCancelButton()->NotifyWhenChanged(closer);
        auto extra = Add<controls::UI_Button>(*dialog, "extra");
        extra->NotifyWhenChanged(closer);
        return dialog;
    };
    auto run = [&](std::vector<DialogAction> actions) {
        // The temporary dialog lives until the full expression ends, which covers the whole
        // RunModal call.
        return build()->RunModal(boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(std::move(actions)));
    };
    EXPECT_EQ(run({DialogAction::PressOk()}), ui::DialogResult::kOk);
    EXPECT_EQ(run({DialogAction::Press("cancelButton")}), ui::DialogResult::kCancel);
    EXPECT_EQ(run({DialogAction::Press("extra")}), ui::DialogResult::kClosed);
    EXPECT_EQ(run({}), ui::DialogResult::kClosed);
    EXPECT_EQ(build()->RunModal(nullptr), ui::DialogResult::kClosed);

    // The supplier stops at a refused action; what follows is not played.
    auto supplier = boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(
        std::vector<DialogAction>{DialogAction::Toggle("nothing"), DialogAction::PressOk()});
    EXPECT_EQ(build()->RunModal(supplier), ui::DialogResult::kClosed);
    EXPECT_TRUE(supplier->WasRefused());
    // The refused action counts as played, the PressOk after it does not.
    EXPECT_EQ(supplier->GetPlayedCount(), 1u);
    EXPECT_EQ(supplier->GetRefusal(), "nothing: no such control in the dialog");
}

TEST(HostSettings, PresenterAndMainWindowDefaultToNone) {
    // Holds only while nothing run earlier in this process has left a default supplier behind.
    EXPECT_FALSE(ui::UI_NodeManager::Get(false).GetDefaultDrawSupplier());
    EXPECT_FALSE(orvworkspace::workspace::WorkspaceUtils::FindMainTopLevelWindow());
    auto supplier = boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(std::vector<DialogAction>{});
    ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(supplier);
    EXPECT_EQ(ui::UI_NodeManager::Get(false).GetDefaultDrawSupplier(), supplier);
    // Clears the shared manager again, so that tests running later also start without a supplier.
    ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(nullptr);
    EXPECT_FALSE(ui::UI_NodeManager::Get(false).GetDefaultDrawSupplier());
}

} // namespace
