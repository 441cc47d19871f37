#include "orvui/controls/UI_NumberEdit.h"

#include "orvui/controls/UI_ControlMessages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvui::controls {
namespace {

constexpr int32_t kMaxDecimalPlaces = 15;

std::string Fixed(double value, int32_t decimals, bool trim) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "?";
    std::string text(buffer, end);
    if (trim && text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
    return text;
}

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

void UI_NumberEdit::SetDecimalPlaces(int32_t places) {
    decimals_ = std::clamp(places, 0, kMaxDecimalPlaces);
}

int32_t UI_NumberEdit::GetIntValue() const {
    const double v = GetValue();
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

std::string UI_NumberEdit::FormatNumber(double value) const {
    return Fixed(value, decimals_, (flags_ & kShowAllDecimals) == 0);
}

std::string UI_NumberEdit::FormatValue() const { return FormatNumber(GetValue()); }

std::string UI_NumberEdit::DescribeRange() const {
    std::string text = "from " + Fixed(min_, kMaxDecimalPlaces, true) + " to " + Fixed(max_, kMaxDecimalPlaces, true);
    if (decimals_ == 0) return text + " without decimals";
    return text + " with up to " + std::to_string(decimals_) + (decimals_ == 1 ? " decimal place" : " decimal places");
}

UI_NumberEdit::Entry UI_NumberEdit::CheckEntry(std::string_view typed) const {
    Entry entry;
    entry.value = GetValue();
    entry.message = "Enter a number " + DescribeRange() + ".";
    std::string_view text = Trim(typed);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);

    // Plain decimal notation only: sign, digits, one point, digits.
    std::size_t i = (!text.empty() && text.front() == '-') ? 1 : 0;
    std::size_t digits = 0, fraction = 0, lastNonZeroFraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (point) {
                ++fraction;
                if (c != '0') lastNonZeroFraction = fraction;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return entry;
        }
    }
    if (digits == 0) return entry;
    if (static_cast<int32_t>(lastNonZeroFraction) > decimals_) return entry;

    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return entry;
    if (value == 0.0) value = 0.0;  // no negative zero
    if (!(value >= min_ && value <= max_)) return entry;

    entry.accepted = true;
    entry.value = value;
    entry.message.clear();
    return entry;
}

UI_NumberEdit::Entry UI_NumberEdit::UserEnterText(std::string_view text) {
    if (!IsVisible()) {
        Entry refused;
        refused.value = GetValue();
        refused.message = "The field is hidden.";
        return refused;
    }
    Entry entry = CheckEntry(text);
    if (!entry.accepted) return entry;
    const double old = GetValue();
    if (entry.value == old) return entry;
    SetValue(entry.value);
    UI_ControlChangedMessage message(this);
    NotifyChanged(message);
    return entry;
}

} // namespace orvui::controls
