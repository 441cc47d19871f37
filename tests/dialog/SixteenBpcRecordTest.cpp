// A record stored in 16-bpc units opens in them: the units popup, the
// converted points and their maxima show the 16-bpc scale, and OK without an
// edit hands the record back as it came.
#include "DialogTestSupport.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"

namespace {

using hostlib::dialog::DialogAction;
using orvui::controls::UI_NumberEdit;
using orvui::controls::UI_Popup;

template <class T>
T& Ctl(orvui::ui::UI_Dialog& dialog, const std::string& id) {
    auto* control = dynamic_cast<T*>(dialog.FindNode(id).get());
    if (!control) throw std::runtime_error("no control " + id);
    return *control;
}

TEST(SixteenBpcRecord, OpensInSixteenBpcUnits) {
    for (const int depth : {10, 16}) {
        SCOPED_TRACE(depth);
        ImporterDPXPrefsRec start = MakeDefaultPrefs(depth);
        start.units = 65536;
        start.convertedBlackPoint = 0.25f;
        start.convertedWhitePoint = 0.75f;
        const auto session = dialogtest::RunSession(
            start, {DialogAction::Inspect([](orvui::ui::UI_Dialog& d) {
                        auto& units = Ctl<UI_Popup>(d, "pmUnits");
                        ASSERT_GE(units.GetValue(), 0);
                        ASSERT_LT(units.GetValue(), units.GetItemCount());
                        EXPECT_EQ(ZRT::MakeStdString(units.GetItems()[static_cast<std::size_t>(units.GetValue())]),
                                  "16-bpc (0-65536)");
                        for (const char* id : {"enConvBlackPoint", "enConvWhitePoint"})
                            EXPECT_EQ(Ctl<UI_NumberEdit>(d, id).GetMaxValue(), 65536.0) << id;
                        EXPECT_EQ(Ctl<UI_NumberEdit>(d, "enConvBlackPoint").GetValue(), 16384.0);
                        EXPECT_EQ(Ctl<UI_NumberEdit>(d, "enConvWhitePoint").GetValue(), 49152.0);
                    }),
                    DialogAction::PressOk()});
        EXPECT_FALSE(session.cancelled);
        EXPECT_EQ(dialogtest::Bytes(session.exchanged), dialogtest::Bytes(start));
    }
}

} // namespace
