#pragma once
#include "orvysel/YselScript.h"
#include "orvbase/UTF16String.h"
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/UI_Dialog.h"
#include "orvui/ui/UI_Node.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace orvysel {

// A dialog described by a layout script. A controller derives from it,
// overrides Initialize to wire up the controls, and calls ParseYselScript.
class UI_Ysel {
public:
    UI_Ysel(const orvcore::utility::UTF16String& name, orvui::drawbot::SupplierPtr supplier,
            orvui::ui::UI_NodePtr parent);
    virtual ~UI_Ysel();
    UI_Ysel(const UI_Ysel&) = delete;
    UI_Ysel& operator=(const UI_Ysel&) = delete;

    // Called once the dialog is built, before it is shown. The base does
    // nothing.
    virtual void Initialize();
    // Drops the built dialog; the destructor does it too.
    virtual void Destruction();
    // Called after the dialog has closed, before ParseYselScript returns.
    // The base does nothing.
    virtual void SetupPostCloseCallback();
    // The stream the last ParseYselScript read (the caller's; valid while it
    // keeps it), or null.
    virtual std::iostream* GetLayoutStream();

    // Parses the script in the stream, builds the dialog, calls Initialize
    // and, unless buildOnly, shows the dialog modally through the supplier;
    // returns after it has closed. A malformed script raises YselParseError
    // before anything is built; errors raised by Initialize or a handler
    // pass through.
    orvui::ui::DialogResult ParseYselScript(std::iostream& stream, bool buildOnly);

    // The built dialog, or null.
    orvui::ui::UI_DialogPtr GetView() const { return view_; }
    // The node with the identifier; descendants false searches only the
    // dialog and its children. Null when there is none.
    orvui::ui::UI_NodePtr GetUINodePtr(const std::string& identifier, bool descendants) const;

    const orvcore::utility::UTF16String& GetName() const { return name_; }
    // The parsed script of the last ParseYselScript, or null.
    const YselLayout* GetLayout() const { return layout_ ? &*layout_ : nullptr; }

private:
    orvcore::utility::UTF16String name_;
    orvui::drawbot::SupplierPtr supplier_;
    orvui::ui::UI_NodePtr parent_;
    orvui::ui::UI_DialogPtr view_;
    std::optional<YselLayout> layout_;
    std::iostream* stream_ = nullptr;
};

} // namespace orvysel
