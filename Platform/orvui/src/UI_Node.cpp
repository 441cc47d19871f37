/*
 * Keeps a control tree in which parents hold counted references to children and children point
 * back with plain pointers. Visibility and the enclosing dialog are found by walking up,
 * identifiers by searching down.
 */
#include "orvui/ui/UI_Node.h"

#include "orvui/ui/UI_Dialog.h"

#include <stdexcept>

namespace orvui::ui {

UI_Node::~UI_Node() {
    // Children someone else still holds must not point at a dead parent.
    for (auto& child : children_) child->parent_ = nullptr;
}

bool UI_Node::IsVisible() const {
    for (const UI_Node* n = this; n; n = n->parent_)
        if (n->hidden_) return false;
    return true;
}

void UI_Node::AddChild(UI_NodePtr child) {
    if (!child || child->parent_ || child.get() == this)
        throw std::invalid_argument("UI_Node::AddChild: node is null or already placed");
    child->parent_ = this;
    children_.push_back(std::move(child));
}

UI_NodePtr UI_Node::FindNode(const std::string& identifier, bool descendants) {
    // The result takes a reference, so this node must already be held by a counted pointer;
    // otherwise dropping the result would delete it.
    if (identifier_ == identifier) return UI_NodePtr(this);
    for (auto& child : children_) {
        if (descendants) {
            // Each subtree is finished before the next sibling: with children a (holding x) and x,
            // the x under a is found.
            if (auto found = child->FindNode(identifier, true)) return found;
        } else if (child->identifier_ == identifier) {
            return child;
        }
    }
    return nullptr;
}

UI_Dialog* UI_Node::FindDialog() {
    for (UI_Node* n = this; n; n = n->parent_)
        if (auto* dialog = dynamic_cast<UI_Dialog*>(n)) return dialog;
    return nullptr;
}

} // namespace orvui::ui
