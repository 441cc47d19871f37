#pragma once
#include "ZRTFoundation/Exception.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvysel {

// A malformed layout script: the line (from 1) and what was expected there.
class YselParseError : public ZRT::Exception {
public:
    YselParseError(int line, std::string expected, std::string found);
    int Line() const { return line_; }
    const std::string& Expected() const { return expected_; }
    const std::string& Found() const { return found_; }

private:
    int line_;
    std::string expected_;
    std::string found_;
};

// One property value as written: a double-quoted text, a single-quoted
// name, a bare word or a number.
struct YselValue {
    enum class Kind { kText, kName, kWord, kNumber };
    Kind kind = Kind::kWord;
    std::string text;     // the text, name or word without quotes; a number as written
    double number = 0.0;  // kNumber only
};

struct YselProperty {
    std::string name;
    YselValue value;
    int line = 0;
};

// An element: its kind, its properties in script order and, for a
// container written with braces, its children.
struct YselElement {
    std::string kind;
    std::vector<YselProperty> properties;
    std::vector<YselElement> children;
    bool hasBody = false;  // written with { ... } rather than ;
    int line = 0;

    // The first property of that name, or null.
    const YselProperty* Find(std::string_view name) const;
};

// "layout NAME { view KIND (...) { ... } }"
struct YselLayout {
    std::string name;
    YselElement view;
};

// Parses a whole script; raises YselParseError when it is malformed.
// Elements may nest at most kMaxDepth deep.
inline constexpr int kMaxDepth = 64;
YselLayout ParseYselLayout(std::string_view script);

} // namespace orvysel
