#pragma once
#include "orvui/controls/UI_ControlView.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvui::controls {

// A number field with a minimum, a maximum and a number of decimal places.
// Code may set any value; what the user enters is checked against the three
// limits, and a refused entry leaves the value as it was.
class UI_NumberEdit : public UI_ControlView {
public:
    // Format flags.
    static constexpr uint16_t kShowAllDecimals = 0x0004;  // keep trailing zeros

    // The result of checking an entry: the value it gives, or the reason it
    // is refused, as a text for the user.
    struct Entry {
        bool accepted = false;
        double value = 0.0;
        std::string message;
    };

    virtual void SetValue(double value) { value_ = value; }
    virtual double GetValue() const { return value_; }
    virtual void SetMaxValue(double maximum) { max_ = maximum; }

    double GetMaxValue() const { return max_; }
    void SetMinValue(double minimum) { min_ = minimum; }
    double GetMinValue() const { return min_; }
    void SetDecimalPlaces(int32_t places);
    int32_t GetDecimalPlaces() const { return decimals_; }
    void SetFormatFlags(uint16_t flags) { flags_ = flags; }
    uint16_t GetFormatFlags() const { return flags_; }

    void SetIntValue(int32_t value) { SetValue(static_cast<double>(value)); }
    // The value rounded to the nearest integer (halves away from zero),
    // saturated to the int32 range; NaN gives 0.
    int32_t GetIntValue() const;

    // The value as shown: rounded to the decimal places, trailing zeros
    // dropped unless kShowAllDecimals is set.
    std::string FormatValue() const;
    std::string FormatNumber(double value) const;
    // "from 0 to 255 with up to 4 decimal places", for messages.
    std::string DescribeRange() const;

    // Checks a typed text ("-12", "3.25", surrounding blanks allowed)
    // without changing anything.
    Entry CheckEntry(std::string_view text) const;
    // User action: takes the entry when it passes the checks; a change
    // message follows when the value changed. Refused while hidden.
    Entry UserEnterText(std::string_view text);

private:
    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
    int32_t decimals_ = 0;
    uint16_t flags_ = 0;
};

} // namespace orvui::controls
