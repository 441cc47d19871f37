/*
 * Runs the importer's settings dialog through scripted sessions and checks the record each one
 * leaves in the exchange. A session starts from a record, performs its actions in order on the
 * live dialog, and hands back the exchanged record with its cancelled and refused state. Most
 * sessions are rows of one table, compared byte for byte with an expected record; inspection steps
 * between the actions check what the controls show at that moment. The separate tests cover the
 * alert for crossed input points, the controls as first filled, the hidden format group, damaged
 * layouts, broken contracts and the reference count of the exchange.
 */
#include "DialogTestSupport.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvcore/config/Error.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"

#include <bit>
#include <cctype>
#include <functional>

namespace {

using namespace orvui;
using hostlib::dialog::DialogAction;
using dialogtest::RunSession;

// A missing control and one of another class both end in the same exception, since the cast gives
// null for either. The reference is not an owning one, so it must not outlive the dialog.
template <class T>
T& Ctl(ui::UI_Dialog& dialog, const std::string& id) {
    auto* control = dynamic_cast<T*>(dialog.FindNode(id).get());
    if (!control) throw std::runtime_error("no control " + id);
    return *control;
}

std::string Shows(ui::UI_Dialog& dialog, const std::string& popupId) {
    auto& popup = Ctl<controls::UI_Popup>(dialog, popupId);
    const int v = popup.GetValue();
    if (v < 0 || v >= popup.GetItemCount()) return "<none>";
    return ZRT::MakeStdString(popup.GetItems()[static_cast<std::size_t>(v)]);
}

// Returns the text as formatted, so the number of decimals is checked along with the value.
std::string Value(ui::UI_Dialog& dialog, const std::string& editId) {
    return Ctl<controls::UI_NumberEdit>(dialog, editId).FormatValue();
}

// An inspection step that checks what the popup shows at that point.
DialogAction ExpectPopup(std::string popupId, std::string item) {
    // Captured by value because the step runs later, when the parameters of this function are
    // gone.
    return DialogAction::Inspect([popupId, item](ui::UI_Dialog& d) { EXPECT_EQ(Shows(d, popupId), item) << popupId; });
}

// Edits its own copy, so one base record can serve many cases.
ImporterDPXPrefsRec With(ImporterDPXPrefsRec r, const std::function<void(ImporterDPXPrefsRec&)>& edit) {
    edit(r);
    return r;
}

// Expected records come from the same ApplyPreset the product code offers. Such a case shows that
// the dialog applies the right row, not that the numbers in the row are right; the cases that type
// 1.7, 16 and 235 tie Video to actual values.
ImporterDPXPrefsRec Preset(ImporterDPXPrefsRec r, int row) {
    ApplyPreset(r, row);
    return r;
}

// Row 1 is Video. Preset rows count from Standard at 0, while the popup puts Custom and a blank
// item first, so preset row 1 is popup item 3.
const ImporterDPXPrefsRec kVideo10 = Preset(dialogtest::Record10(), 1);

// One table row: the record to open with, the steps to perform, and what must be left afterwards.
struct SessionCase {
    const char* name;
    ImporterDPXPrefsRec start;
    std::vector<DialogAction> actions;
    ImporterDPXPrefsRec expected;  // the exchange's record afterwards
    // True only for the case that presses Cancel. Closing without a button, or an OK that is
    // refused, leaves it false.
    bool cancelled;
};

std::vector<SessionCase> Cases() {
    const auto r10 = dialogtest::Record10();
    const auto r16 = dialogtest::Record16();
    // OK can change a record nobody edited: stored units of 1000 match none of the popup's
    // entries, show as 8-bpc and are written back as 255. Choosing Custom or the blank item
    // applies no preset, so the values stay as they were. The preset popup also follows typed
    // values, falling to Custom when they match no row and returning to the preset when they match
    // again.
    std::vector<SessionCase> cases = {
        {"ok_without_edit_10bit", r10, {ExpectPopup("pmPreset", "Full Range"), DialogAction::PressOk()}, r10, false},
        {"ok_without_edit_16bit", r16, {ExpectPopup("pmPreset", "Custom"), DialogAction::PressOk()}, r16, false},
        {"units_1000_becomes_255",
         With(r10, [](auto& r) { r.units = 1000; }),
         {ExpectPopup("pmUnits", "8-bpc (0-255)"), DialogAction::PressOk()},
         r10, false},
        {"custom_and_empty_item_change_nothing",
         kVideo10,
         {DialogAction::ChooseItem("pmPreset", "Custom"), ExpectPopup("pmPreset", "Custom"),
          DialogAction::ChooseIndex("pmPreset", 1), ExpectPopup("pmPreset", ""), DialogAction::PressOk()},
         kVideo10, false},
        {"gamma_moves_popup_from_video_to_custom_and_back",
         r10,
         {DialogAction::ChooseItem("pmPreset", "Video"), ExpectPopup("pmPreset", "Video"),
          DialogAction::TypeNumber("enGamma", "1.8"), ExpectPopup("pmPreset", "Custom"),
          DialogAction::TypeNumber("enGamma", "1.7"), ExpectPopup("pmPreset", "Video"), DialogAction::PressOk()},
         kVideo10, false},
        {"typed_16_and_235_match_video",
         Preset(r10, 0),  // Standard: Video but for the converted points
         {ExpectPopup("pmPreset", "Standard"), DialogAction::TypeNumber("enConvBlackPoint", "16"),
          ExpectPopup("pmPreset", "Custom"), DialogAction::TypeNumber("enConvWhitePoint", "235"),
          ExpectPopup("pmPreset", "Video"), DialogAction::PressOk()},
         kVideo10, false},
        {"stored_points_are_clamped",
         With(r10, [](auto& r) { r.convertedWhitePoint = 1.5f; r.convertedBlackPoint = -0.5f; }),
         {DialogAction::Inspect([](ui::UI_Dialog& d) {
              // A stored white of 1.5 would be 382.5 on the 0-255 scale and is shown as 255; the
              // black of -0.5 is shown as 0. Clamping affects only the display: the white typed
              // afterwards is stored as 1.0, while the untouched black keeps its -0.5.
              EXPECT_EQ(Value(d, "enConvWhitePoint"), "255.0000");
              EXPECT_EQ(Value(d, "enConvBlackPoint"), "0.0000");
          }),
          DialogAction::TypeNumber("enConvWhitePoint", "254"), DialogAction::TypeNumber("enConvWhitePoint", "255"),
          DialogAction::PressOk()},
         With(r10, [](auto& r) { r.convertedWhitePoint = 1.0f; r.convertedBlackPoint = -0.5f; }), false},
        {"decimal_units_store_fractions",
         kVideo10,
         {DialogAction::ChooseItem("pmUnits", "Decimal (0.0-1.0)"),
          DialogAction::Inspect([](ui::UI_Dialog& d) {
              // The upper limit follows the chosen units, here 1.0 in place of 255.
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvWhitePoint").GetMaxValue(), 1.0);
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvBlackPoint").GetMaxValue(), 1.0);
              // Video's white is 235 of 255, about 0.92157. The bit pattern is the nearest float
              // to that, so the comparison can be exact: in decimal units the control shows the
              // stored fraction unscaled.
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvWhitePoint").GetValue(),
                        static_cast<double>(std::bit_cast<float>(0x3F6BEBECu)));
          }),
          DialogAction::TypeNumber("enConvWhitePoint", "0.5"), ExpectPopup("pmPreset", "Custom"),
          DialogAction::PressOk()},
         With(kVideo10, [](auto& r) { r.units = 1; r.convertedWhitePoint = 0.5f; }), false},
        {"sixteen_bpc_display",
         kVideo10,
         {DialogAction::ChooseItem("pmUnits", "16-bpc (0-65536)"),
          DialogAction::Inspect([](ui::UI_Dialog& d) {
              // Changing the units rescales the display and leaves the stored fractions alone,
              // which is why the popup still says Video afterwards and only the units differ in
              // the expected record.
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvWhitePoint").GetMaxValue(), 65536.0);
              // The stored float nearest to 16/255, times 65536. The digits after 4112.06 carry
              // the rounding of that float, so computing 16 * 65536 / 255 in double would not
              // match.
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvBlackPoint").GetValue(), 4112.06298828125);
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enConvWhitePoint").GetValue(), 60395.921875);
              // The same value as text, rounded to four decimals.
              EXPECT_EQ(Value(d, "enConvBlackPoint"), "4112.0630");
          }),
          ExpectPopup("pmPreset", "Video"), DialogAction::PressOk()},
         With(kVideo10, [](auto& r) { r.units = 65536; }), false},
        {"sixteen_bit_input_maxima",
         With(r16, [](auto& r) { r.inputWhitePoint = 1000; }),
         {DialogAction::Inspect([](ui::UI_Dialog& d) {
              // The limit comes from the record's 16-bit depth, not from the white point of 1000
              // it opens with. The black of 40000 typed next is beyond a signed 16-bit number, so
              // a field of the wrong sign would show up in the stored record.
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enInputWhitePoint").GetMaxValue(), 65535.0);
              EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, "enInputBlackPoint").GetMaxValue(), 65535.0);
          }),
          DialogAction::TypeNumber("enInputWhitePoint", "65535"), DialogAction::TypeNumber("enInputBlackPoint", "40000"),
          DialogAction::PressOk()},
         With(r16, [](auto& r) { r.inputBlackPoint = 40000; }), false},
        {"log_and_rolloff_edits",
         r10,
         {DialogAction::Toggle("cbLogConversion"), ExpectPopup("pmPreset", "Custom"),
          DialogAction::TypeNumber("enHighlightRolloff", "150"), DialogAction::PressOk()},
         With(r10, [](auto& r) { r.logConversion = 1; r.highlightRolloff = 150; }), false},
        // Input black at or above input white would make every frame black:
        // OK refuses, and nothing reaches the exchange.
        {"input_black_above_white_is_refused",
         r10,
         {DialogAction::TypeNumber("enInputBlackPoint", "900"), DialogAction::TypeNumber("enInputWhitePoint", "100"),
          DialogAction::PressOk()},
         r10, false},
        {"equal_input_points_are_refused",
         r10,
         {DialogAction::TypeNumber("enInputBlackPoint", "400"), DialogAction::TypeNumber("enInputWhitePoint", "400"),
          DialogAction::PressOk()},
         r10, false},
        {"input_black_just_below_white_is_stored",
         r10,
         {DialogAction::TypeNumber("enInputBlackPoint", "399"), DialogAction::TypeNumber("enInputWhitePoint", "400"),
          DialogAction::PressOk()},
         With(r10, [](auto& r) { r.inputBlackPoint = 399; r.inputWhitePoint = 400; }), false},
        {"converted_black_above_white_is_stored",
         r10,
         {DialogAction::TypeNumber("enConvBlackPoint", "255"), DialogAction::TypeNumber("enConvWhitePoint", "0"),
          DialogAction::PressOk()},
         With(r10, [](auto& r) { r.convertedBlackPoint = 1.0f; r.convertedWhitePoint = 0.0f; }), false},
        {"cancel_after_edits", r10,
         {DialogAction::ChooseItem("pmPreset", "Video"), DialogAction::PressCancel()}, r10, true},
        {"closed_without_buttons", r10, {DialogAction::ChooseItem("pmPreset", "Video")}, r10, false},
        {"refused_value_keeps_record", r10,
         {DialogAction::TypeNumber("enGamma", "9"), DialogAction::PressOk()}, r10, false},
    };
    // Every preset on 10-bit and on 16-bit records.
    const char* names[] = {"Standard", "Video", "Full Range", "Over Range"};
    // The names are indexed by preset row, so their order must match the rows ApplyPreset knows,
    // and kPresetCount must not exceed the four names listed.
    for (int row = 0; row < kPresetCount; ++row) {
        for (const auto& base : {r10, r16}) {
            // Starts from a plain record each time, so the expected one is that record with the
            // single preset applied. The two depths share a name here and are told apart by the
            // test name's index.
            cases.push_back({names[row], base,
                             {DialogAction::ChooseItem("pmPreset", names[row]), DialogAction::PressOk()},
                             Preset(base, row), false});
        }
    }
    return cases;
}

// Holds no state of its own; each case opens a fresh session.
class ControllerSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ControllerSession, LeavesTheExpectedRecord) {
    const auto& c = GetParam();
    const auto s = RunSession(c.start, c.actions);
    // Comparing bytes also catches a change in a field the case never mentions. The refusal text
    // is printed because a step that was turned down is the likeliest reason for a mismatch.
    EXPECT_EQ(dialogtest::Bytes(s.exchanged), dialogtest::Bytes(c.expected)) << c.name << " " << s.refusal;
    EXPECT_EQ(s.cancelled, c.cancelled) << c.name;
}

// GoogleTest wants unique names made of letters, digits and underscores. "Full Range" appears once
// for each depth, and becomes Full_Range_22 and Full_Range_23.
INSTANTIATE_TEST_SUITE_P(Table, ControllerSession, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SessionCase>& info) {
                             std::string n = info.param.name;
                             // The cast matters: isalnum is undefined for a negative char.
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n + "_" + std::to_string(info.index);
                         });

// The refused OK keeps the dialog open and says why, naming both fields;
// mending the points and pressing OK again stores them.
TEST(Controller, CrossedInputPointsRefuseOkWithAnAlert) {
    // Shows that the inspection really ran; without it, a session that stopped early would skip
    // the checks inside unnoticed.
    bool sawAlert = false;
    const auto s = RunSession(dialogtest::Record10(),
                              {DialogAction::TypeNumber("enInputBlackPoint", "500"),
                               DialogAction::TypeNumber("enInputWhitePoint", "400"),
                               DialogAction::Inspect([&](ui::UI_Dialog& d) {
                                   // Pressed within the inspection, so the alert can be read while
                                   // the dialog is still open and before the next step.
                                   Ctl<controls::UI_Button>(d, "okButton").UserPress();
                                   EXPECT_FALSE(d.IsClosed());
                                   EXPECT_EQ(d.GetAlert(), "Input Black Point (500) must be below Input White Point (400).");
                                   EXPECT_EQ(d.GetAlertControls(),
                                             (std::vector<std::string>{"enInputBlackPoint", "enInputWhitePoint"}));
                                   // Must be read before ClearAlert empties the text.
                                   sawAlert = !d.GetAlert().empty();
                                   d.ClearAlert();
                               }),
                               DialogAction::TypeNumber("enInputWhitePoint", "800"), DialogAction::PressOk()});
    EXPECT_TRUE(sawAlert);
    // The 500 was typed before the refused OK and not again, so a refusal must leave the typed
    // values in place.
    EXPECT_EQ(s.exchanged.inputBlackPoint, 500);
    EXPECT_EQ(s.exchanged.inputWhitePoint, 800);
    EXPECT_FALSE(s.cancelled);

    // Only the black point is typed here. It meets the white point the record opened with, so the
    // check covers untouched fields too, and equal values are refused like crossed ones.
    const auto refused = RunSession(dialogtest::Record10(), {DialogAction::TypeNumber("enInputBlackPoint", "1023"),
                                                             DialogAction::PressOk()});
    // For an OK given as a session step, the alert's text comes back as the refusal.
    EXPECT_EQ(refused.refusal, "Input Black Point (1023) must be below Input White Point (1023).");
}

TEST(Controller, FillsTheControlsAsOpened) {
    auto s = RunSession(dialogtest::Record10(), {DialogAction::Inspect([](ui::UI_Dialog& d) {
        EXPECT_EQ(d.GetText(), u"Cineon Settings");
        const auto& presets = Ctl<controls::UI_Popup>(d, "pmPreset").GetItems();
        // Stops the inspection if the count is off, as the loop below indexes six items.
        ASSERT_EQ(presets.size(), 6u);
        const char16_t* presetTexts[] = {u"Custom", u"", u"Standard", u"Video", u"Full Range", u"Over Range"};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(presets[static_cast<std::size_t>(i)], presetTexts[i]);
        const auto& units = Ctl<controls::UI_Popup>(d, "pmUnits").GetItems();
        ASSERT_EQ(units.size(), 3u);
        EXPECT_EQ(units[0], u"8-bpc (0-255)");
        EXPECT_EQ(units[1], u"16-bpc (0-65536)");
        EXPECT_EQ(units[2], u"Decimal (0.0-1.0)");
        // Flag 4 goes with text of four decimals, such as 255.0000 further down, and flag 0 with
        // whole numbers, such as 1023.
        for (const char* id : {"enConvBlackPoint", "enConvWhitePoint", "enGamma"})
            EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, id).GetFormatFlags(), 4) << id;
        for (const char* id : {"enInputBlackPoint", "enInputWhitePoint", "enHighlightRolloff"})
            EXPECT_EQ(Ctl<controls::UI_NumberEdit>(d, id).GetFormatFlags(), 0) << id;
        EXPECT_EQ(Value(d, "enConvWhitePoint"), "255.0000");
        EXPECT_EQ(Value(d, "enInputWhitePoint"), "1023");
        EXPECT_EQ(Value(d, "enGamma"), "1.0000");
        EXPECT_EQ(Ctl<controls::UI_Checkbox>(d, "cbLogConversion").GetValue(), 0);
        // The dialog must know these two nodes as its OK and Cancel buttons, not merely contain
        // them.
        EXPECT_EQ(d.GetOkButton(), d.FindNode("okButton").get());
        EXPECT_EQ(d.GetCancelButton(), d.FindNode("cancelButton").get());
    }), DialogAction::PressOk()});
    // An unedited record has to pass the checks made on OK.
    EXPECT_FALSE(s.refused) << s.refusal;
}

TEST(Controller, FileFormatGroupIsHiddenWithOneRadioSelected) {
    // Zero selects rbFIDO and any other value rbDPX; 2 is there to show that the test is for
    // nonzero and not for 1.
    for (uint8_t format : {0, 1, 2}) {
        auto start = With(dialogtest::Record10(), [format](auto& r) { r.fileFormat = format; });
        auto s = RunSession(start, {DialogAction::Inspect([format](ui::UI_Dialog& d) {
                                        EXPECT_TRUE(d.FindNode("gbFormat")->IsHidden());
                                        // The group carries the hidden flag, and the radio button
                                        // inside it must then count as not visible.
                                        EXPECT_FALSE(d.FindNode("rbDPX")->IsVisible());
                                        EXPECT_EQ(Ctl<controls::UI_RadioButton>(d, "rbDPX").GetValue(), format != 0 ? 1 : 0);
                                        EXPECT_EQ(Ctl<controls::UI_RadioButton>(d, "rbFIDO").GetValue(), format == 0 ? 1 : 0);
                                    }),
                                    DialogAction::Select("rbFIDO")});
        // A user could not click a hidden control, so the session turns the step down and names
        // the control.
        EXPECT_TRUE(s.refused);
        EXPECT_EQ(s.refusal, "rbFIDO: hidden");
        // Opening and closing keeps the byte as stored, whatever its sense.
        EXPECT_EQ(s.exchanged.fileFormat, format);
    }
}

TEST(Controller, InitializeWithoutADialogIsABrokenContract) {
    // Must exist before the failing call, as it collects the reports checked at the end.
    dialogtest::ContractCapture contracts;
    auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    exchange->SetPrefs(dialogtest::Record10());
    ImporterDPXPrefsDialogImpl controller(u"CineonSettings", nullptr, nullptr, exchange.get());
    // One reference is the test's and one the controller's, taken on construction.
    EXPECT_EQ(exchange->UseCount(), 2);
    try {
        controller.Initialize();
        // Reached only if Initialize returns normally.
        FAIL();
    } catch (const orvcore::config::HostError& e) {
        EXPECT_EQ(e.Level(), 0);
        EXPECT_EQ(e.Key(), orvcore::config::kInputContractViolationKey);
        EXPECT_EQ(e.Facility(), 105);
        EXPECT_EQ(e.Code(), 25);
    }
    // An ASSERT, because the lines below read the first report. Exactly one is wanted, so a
    // contract reported twice fails as well.
    ASSERT_EQ(contracts.reports.size(), 1u);
    EXPECT_EQ(contracts.reports[0].condition, "dialog != NULL");
    EXPECT_EQ(contracts.reports[0].sourceFile, "..\\..\\Src\\ImporterDPXPrefsDialog");
    EXPECT_EQ(contracts.reports[0].function, "ImporterDPXPrefsDialogImpl::Initialize");
    // The report's place is compared as fixed text and number, so a change to what the controller
    // reports must be repeated here.
    EXPECT_EQ(contracts.reports[0].line, 304);
    // The failed call must not leave the controller marked as ready.
    EXPECT_FALSE(controller.IsInitialized());
}

TEST(Controller, NullExchangeIsRefused) {
    // Refused in the constructor, so no controller without an exchange ever comes to exist.
    EXPECT_THROW(ImporterDPXPrefsDialogImpl(u"CineonSettings", nullptr, nullptr, nullptr), ZRT::NullInterfaceException);
}

TEST(Controller, MissingOrMistypedControlRaisesTheHostError) {
    const std::string real = dialogtest::PluginLayoutScript();
    const std::pair<std::string, std::string> damage[] = {
        {"'pmUnits'", "'pmUnitz'"},                         // missing
        {"orv_checkbox(name", "orv_radio_button(name"},    // another class
    };
    for (const auto& [from, to] : damage) {
        // A fresh copy for each round, so that the layout has only one kind of damage at a time.
        std::string script = real;
        // Changes the first match only. If the layout no longer holds the text, find gives npos
        // and replace throws out_of_range, so the test fails instead of running an undamaged
        // script.
        script.replace(script.find(from), from.size(), to);
        auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
        exchange->SetPrefs(dialogtest::Record10());
        std::stringstream stream(script, std::ios::in | std::ios::out);
        ImporterDPXPrefsDialogImpl controller(u"CineonSettings", nullptr, nullptr, exchange.get());
        try {
            controller.ParseYselScript(stream, false);
            FAIL() << to;
        } catch (const orvcore::config::HostError& e) {
            // Both kinds of damage end in the same level and code, which differ from the 0 and 25
            // of the missing dialog above.
            EXPECT_EQ(e.Level(), 1) << to;
            EXPECT_EQ(e.Code(), 21) << to;
        }
    }
}

TEST(Controller, ReferencesOnTheExchangeAreBalanced) {
    auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    exchange->SetPrefs(dialogtest::Record10());
    {
        // The inner scope destroys the controller before the last count is taken.
        ImporterDPXPrefsDialogImpl controller(u"CineonSettings", nullptr, nullptr, exchange.get());
        std::stringstream stream(dialogtest::PluginLayoutScript(), std::ios::in | std::ios::out);
        // No button is pressed; the call still runs the dialog to its end and reports it as
        // closed.
        EXPECT_EQ(controller.ParseYselScript(stream, false), ui::DialogResult::kClosed);
        // Still 2 after a complete run: the dialog has neither kept an extra reference nor dropped
        // the controller's.
        EXPECT_EQ(exchange->UseCount(), 2);
    }
    // Only the test's own reference is left. A higher count would mean a leak, a lower one a
    // release too many.
    EXPECT_EQ(exchange->UseCount(), 1);
}

} // namespace
