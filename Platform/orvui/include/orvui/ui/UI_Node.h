#pragma once
#include "orvbase/UTF16String.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <string>
#include <vector>

namespace orvui::ui {

class UI_Node;
class UI_Dialog;
using UI_NodePtr = boost::intrusive_ptr<UI_Node>;

// How a node asks to be arranged, in the layout library's length units. A
// presenter is free to map them onto its own grid.
struct LayoutHints {
    enum class Placement { kColumn, kRow };
    Placement placement = Placement::kColumn;
    int spacing = 0;
    int margin = 0;
    int minWidth = 0;
    int minLabelWidth = 0;
    int indent = 0;
    bool fillHorizontal = false;
    bool showBorder = true;
};

// One element of a control tree. Parents own their children; a child knows
// its parent without owning it. Reference counts are atomic so a node may be
// held from several threads, but the tree itself is used from one thread.
class UI_Node : public boost::intrusive_ref_counter<UI_Node, boost::thread_safe_counter> {
public:
    UI_Node() = default;
    virtual ~UI_Node();
    UI_Node(const UI_Node&) = delete;
    UI_Node& operator=(const UI_Node&) = delete;

    const std::string& GetIdentifier() const { return identifier_; }
    void SetIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The display text of the node (a label, a title or a button text),
    // already localised.
    const orvcore::utility::UTF16String& GetText() const { return text_; }
    void SetText(orvcore::utility::UTF16String text) { text_ = std::move(text); }

    const LayoutHints& GetLayoutHints() const { return hints_; }
    LayoutHints& EditLayoutHints() { return hints_; }

    // true hides the node and everything below it.
    void UI_Hide(bool hide) { hidden_ = hide; }
    bool IsHidden() const { return hidden_; }
    // Neither this node nor any ancestor is hidden.
    bool IsVisible() const;

    UI_Node* GetParent() const { return parent_; }
    const std::vector<UI_NodePtr>& GetChildren() const { return children_; }
    // Appends a child; a node has at most one parent.
    void AddChild(UI_NodePtr child);

    // The first node in document order (this node first) with the
    // identifier; with descendants false only this node and its children are
    // searched. Null when none has it.
    UI_NodePtr FindNode(const std::string& identifier, bool descendants = true);
    // The nearest dialog at or above this node, or null.
    UI_Dialog* FindDialog();

private:
    std::string identifier_;
    orvcore::utility::UTF16String text_;
    LayoutHints hints_;
    bool hidden_ = false;
    UI_Node* parent_ = nullptr;
    std::vector<UI_NodePtr> children_;
};

} // namespace orvui::ui
