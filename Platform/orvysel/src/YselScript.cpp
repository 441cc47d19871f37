#include "orvysel/YselScript.h"

#include <charconv>
#include <optional>

namespace orvysel {
namespace {

std::string Describe(const std::string& expected, int line, const std::string& found) {
    return "layout script line " + std::to_string(line) + ": expected " + expected + ", found " + found;
}

struct Token {
    enum class Kind { kWord, kText, kName, kNumber, kPunct, kEnd };
    Kind kind = Kind::kEnd;
    std::string text;
    double number = 0.0;
    int line = 1;
};

std::string Show(const Token& t) {
    switch (t.kind) {
    case Token::Kind::kEnd: return "the end of the script";
    case Token::Kind::kText: return "the text \"" + t.text + "\"";
    case Token::Kind::kName: return "the name '" + t.text + "'";
    case Token::Kind::kNumber: return "the number " + t.text;
    case Token::Kind::kWord:
    case Token::Kind::kPunct: return "'" + t.text + "'";
    }
    return "?";
}

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= s_.size()) return t;
        const char c = s_[pos_];
        if (c == '{' || c == '}' || c == '(' || c == ')' || c == ':' || c == ',' || c == ';') {
            t.kind = Token::Kind::kPunct;
            t.text = std::string(1, c);
            ++pos_;
        } else if (c == '"') {
            t.kind = Token::Kind::kText;
            t.text = Quoted('"', "'\"' to end the text");
        } else if (c == '\'') {
            t.kind = Token::Kind::kName;
            t.text = Quoted('\'', "'\\'' to end the name");
        } else if (IsWordStart(c)) {
            t.kind = Token::Kind::kWord;
            const std::size_t start = pos_;
            while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
            t.text = std::string(s_.substr(start, pos_ - start));
        } else if (IsDigit(c) || c == '-' || c == '.') {
            t.kind = Token::Kind::kNumber;
            const std::size_t start = pos_;
            if (s_[pos_] == '-') ++pos_;
            while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
            t.text = std::string(s_.substr(start, pos_ - start));
            auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number,
                                             std::chars_format::fixed);
            if (ec != std::errc() || end != t.text.data() + t.text.size())
                throw YselParseError(line_, "a number", "'" + t.text + "'");
        } else {
            const unsigned char u = static_cast<unsigned char>(c);
            std::string shown = (u >= 0x20 && u < 0x7F) ? "'" + std::string(1, c) + "'"
                                                        : "the byte " + std::to_string(u);
            throw YselParseError(line_, "a word, a quoted text, a number or one of { } ( ) : , ;", shown);
        }
        return t;
    }

private:
    void SkipBlanks() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
                return;
            }
            ++pos_;
        }
    }

    std::string Quoted(char quote, const char* expected) {
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                throw YselParseError(line_, expected, pos_ >= s_.size() ? "the end of the script" : "the end of the line");
            const char c = s_[pos_++];
            if (c == quote) return out;
            if (c == '\\' && pos_ < s_.size() && (s_[pos_] == quote || s_[pos_] == '\\')) {
                out.push_back(s_[pos_++]);
                continue;
            }
            out.push_back(c);
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

class Parser {
public:
    explicit Parser(std::string_view s) : lexer_(s) { Advance(); }

    YselLayout Layout() {
        YselLayout layout;
        ExpectWord("layout");
        if (tok_.kind != Token::Kind::kWord && tok_.kind != Token::Kind::kText && tok_.kind != Token::Kind::kName)
            Fail("the layout name");
        layout.name = tok_.text;
        Advance();
        ExpectPunct("{");
        ExpectWord("view");
        layout.view = Element(1);
        if (!layout.view.hasBody) throw YselParseError(layout.view.line, "'{' with the view's children", "';'");
        ExpectPunct("}");
        if (tok_.kind != Token::Kind::kEnd) Fail("the end of the script");
        return layout;
    }

private:
    YselElement Element(int depth) {
        if (depth > kMaxDepth) Fail("at most " + std::to_string(kMaxDepth) + " levels of nested elements");
        YselElement e;
        e.line = tok_.line;
        if (tok_.kind != Token::Kind::kWord) Fail("an element kind");
        e.kind = tok_.text;
        Advance();
        ExpectPunct("(");
        if (!IsPunct(")")) {
            while (true) {
                e.properties.push_back(Property());
                if (IsPunct(")")) break;
                ExpectPunct(",", "',' or ')'");
            }
        }
        ExpectPunct(")");
        if (IsPunct(";")) {
            Advance();
            return e;
        }
        if (!IsPunct("{")) Fail("';' or '{'");
        Advance();
        e.hasBody = true;
        while (!IsPunct("}")) {
            if (tok_.kind == Token::Kind::kEnd) Fail("an element or '}'");
            e.children.push_back(Element(depth + 1));
        }
        Advance();
        return e;
    }

    YselProperty Property() {
        YselProperty p;
        p.line = tok_.line;
        if (tok_.kind != Token::Kind::kWord) Fail("a property name");
        p.name = tok_.text;
        Advance();
        ExpectPunct(":");
        switch (tok_.kind) {
        case Token::Kind::kText: p.value.kind = YselValue::Kind::kText; break;
        case Token::Kind::kName: p.value.kind = YselValue::Kind::kName; break;
        case Token::Kind::kWord: p.value.kind = YselValue::Kind::kWord; break;
        case Token::Kind::kNumber: p.value.kind = YselValue::Kind::kNumber; break;
        default: Fail("a value (a quoted text, a quoted name, a word or a number)");
        }
        p.value.text = tok_.text;
        p.value.number = tok_.number;
        Advance();
        return p;
    }

    bool IsPunct(const char* p) const { return tok_.kind == Token::Kind::kPunct && tok_.text == p; }

    void ExpectPunct(const char* p, std::optional<std::string> expected = std::nullopt) {
        if (!IsPunct(p)) Fail(expected ? *expected : std::string("'") + p + "'");
        Advance();
    }

    void ExpectWord(const char* w) {
        if (tok_.kind != Token::Kind::kWord || tok_.text != w) Fail(std::string("'") + w + "'");
        Advance();
    }

    [[noreturn]] void Fail(const std::string& expected) { throw YselParseError(tok_.line, expected, Show(tok_)); }

    void Advance() { tok_ = lexer_.Next(); }

    Lexer lexer_;
    Token tok_;
};

} // namespace

YselParseError::YselParseError(int line, std::string expected, std::string found)
    : ZRT::Exception(Describe(expected, line, found)), line_(line), expected_(std::move(expected)),
      found_(std::move(found)) {}

const YselProperty* YselElement::Find(std::string_view name) const {
    for (const auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

YselLayout ParseYselLayout(std::string_view script) { return Parser(script).Layout(); }

} // namespace orvysel
