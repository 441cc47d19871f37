#pragma once
#include "orvui/controls/UI_ControlView.h"
#include "orvbase/UTF16String.h"

#include <cstdint>
#include <vector>

namespace orvui::controls {

// A popup menu of text items; the value is the index of the chosen item,
// counting from 0 in the order of adding, -1 before any choice.
class UI_Popup : public UI_ControlView {
public:
    int32_t AddItem(const orvcore::utility::UTF16String& text);
    const std::vector<orvcore::utility::UTF16String>& GetItems() const { return items_; }
    int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()); }

    // Code may select any index; one outside the items shows no item.
    void SetValue(int32_t index) { value_ = index; }
    int32_t GetValue() const { return value_; }

    // User action: chooses an item; a change message follows when the value
    // changed. Refused (false) for an index outside the items or while hidden.
    bool UserSelect(int32_t index);

private:
    std::vector<orvcore::utility::UTF16String> items_;
    int32_t value_ = -1;
};

} // namespace orvui::controls
