/*
 * Turns keys such as "$$$/Menu/Open=Open" into UTF-16 text, from a process-wide translation table
 * or else from the default in the key. The table is a constant map behind a shared pointer:
 * setting one swaps the pointer under the mutex, and a lookup copies it, then searches unlocked in
 * a map that stays alive.
 */
#include "orvcore/config/Localizer.h"

#include "ZRTFoundation/StringUtils.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace orvcore::config {
namespace {

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const std::map<std::string, std::string>>& Table() {
    static std::shared_ptr<const std::map<std::string, std::string>> table;
    return table;
}

utility::UTF16String FromUTF8(std::string_view text) {
    utility::UTF16String out;
    if (!ZRT::UTF8ToUTF16(text, out)) {
        // Not UTF-8: show the bytes as Latin-1 rather than nothing.
        out.clear();
        // Through unsigned char, byte 0xE9 gives 0x00E9; a signed char would be extended to
        // 0xFFE9.
        for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

Localizer& Localizer::Get() {
    static Localizer instance;
    return instance;
}

Localizer::~Localizer() = default;

utility::UTF16String Localizer::Lookup(const char* key) const {
    if (!key) return {};
    std::string_view text(key);
    const std::size_t eq = text.find('=');
    if (text.substr(0, 4) != "$$$/" || eq == std::string_view::npos) return FromUTF8(text);

    std::shared_ptr<const std::map<std::string, std::string>> table;
    {
        std::lock_guard lock(TableMutex());
        table = Table();
    }
    if (table) {
        // The table is searched by the part before the first '=', prefix included.
        if (auto it = table->find(std::string(text.substr(0, eq))); it != table->end()) return FromUTF8(it->second);
    }
    return FromUTF8(text.substr(eq + 1));
}

void SetTranslationTable(std::map<std::string, std::string> table) {
    // An empty table is stored as null, so lookups use the defaults.
    auto shared = table.empty() ? nullptr : std::make_shared<const std::map<std::string, std::string>>(std::move(table));
    std::lock_guard lock(TableMutex());
    Table() = std::move(shared);
}

} // namespace orvcore::config
