#pragma once
#include <cmath>
#include <cstdint>
#include <fmt/core.h>
#include <string>
#include <string_view>

// A small JSON builder for importhost's reports: objects and arrays written
// in order, strings escaped, numbers as numbers.
class Json {
public:
    Json& BeginObject() { return Open('{'); }
    Json& EndObject() { return Close('}'); }
    Json& BeginArray() { return Open('['); }
    Json& EndArray() { return Close(']'); }

    Json& Key(std::string_view key) {
        Separate();
        Quote(key);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    Json& String(std::string_view s) {
        Separate();
        Quote(s);
        return *this;
    }
    Json& Int(int64_t v) {
        Separate();
        out_ += std::to_string(v);
        return *this;
    }
    Json& Number(double v) {
        Separate();
        out_ += std::isfinite(v) ? fmt::format("{}", v) : "null";
        return *this;
    }
    Json& Bool(bool v) {
        Separate();
        out_ += v ? "true" : "false";
        return *this;
    }
    Json& Null() {
        Separate();
        out_ += "null";
        return *this;
    }
    const std::string& str() const { return out_; }

private:
    Json& Open(char c) {
        Separate();
        out_ += c;
        first_ = true;
        return *this;
    }
    Json& Close(char c) {
        out_ += c;
        first_ = false;
        return *this;
    }
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_ && !out_.empty()) out_ += ',';
        first_ = false;
    }
    void Quote(std::string_view s) {
        out_ += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) out_ += fmt::format("\\u{:04x}", c);
                else out_ += static_cast<char>(c);
            }
        }
        out_ += '"';
    }
    std::string out_;
    bool first_ = true;
    bool afterKey_ = false;
};
