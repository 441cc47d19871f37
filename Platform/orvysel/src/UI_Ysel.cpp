#include "orvysel/UI_Ysel.h"

#include "orvysel/YselBuilder.h"

#include <iterator>
#include <istream>
#include <string>

namespace orvysel {

UI_Ysel::UI_Ysel(const orvcore::utility::UTF16String& name, orvui::drawbot::SupplierPtr supplier,
                 orvui::ui::UI_NodePtr parent)
    : name_(name), supplier_(std::move(supplier)), parent_(std::move(parent)) {}

UI_Ysel::~UI_Ysel() { UI_Ysel::Destruction(); }

void UI_Ysel::Initialize() {}

void UI_Ysel::Destruction() { view_.reset(); }

void UI_Ysel::SetupPostCloseCallback() {}

std::iostream* UI_Ysel::GetLayoutStream() { return stream_; }

orvui::ui::DialogResult UI_Ysel::ParseYselScript(std::iostream& stream, bool buildOnly) {
    stream_ = &stream;
    const std::string script((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    YselLayout layout = ParseYselLayout(script);
    orvui::ui::UI_DialogPtr dialog = BuildYselDialog(layout);
    dialog->SetParentWindow(parent_);
    layout_ = std::move(layout);
    view_ = dialog;
    Initialize();
    if (buildOnly) return orvui::ui::DialogResult::kOpen;
    const auto result = dialog->RunModal(supplier_);
    SetupPostCloseCallback();
    return result;
}

orvui::ui::UI_NodePtr UI_Ysel::GetUINodePtr(const std::string& identifier, bool descendants) const {
    return view_ ? view_->FindNode(identifier, descendants) : nullptr;
}

} // namespace orvysel
