#include "host/FormatDescription.h"

#include "ZRTFoundation/StringUtils.h"
#include "host/HostRecord.h"
#include "host/ResultCodes.h"
#include "orvcore/config/Localizer.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFormatCode = 0x00445058;  // 'DPX' in the three low bytes
constexpr uint32_t kFormatFlags = 0xE010;
constexpr std::size_t kDisplayNameOffset = 12, kDisplayNameField = 256;
constexpr std::size_t kShortNameOffset = 268, kShortNameField = 32;
constexpr std::size_t kExtensionsOffset = 300, kExtensionsField = 256;

// Copies a localised text with its NUL into a fixed field, cut at a UTF-8
// character boundary so a long translation never runs past the field.
void CopyText(void* record, std::size_t offset, std::size_t field, const char* key) {
    std::string text = ZRT::MakeStdString(orvcore::config::Localizer::Get().Lookup(key));
    std::size_t n = std::min(text.size(), field - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    auto* dst = static_cast<char*>(record) + offset;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

int32_t DescribeFormat(ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>& module, int32_t index, void* record) {
    if (index != 0) return RES_NO_MORE_ENTRIES;
    hostrec::Put<uint32_t>(record, 0, kFormatCode);
    CopyText(record, kDisplayNameOffset, kDisplayNameField, "$$$/Tarnel/Importers/ImporterDPX/Name=Cineon/DPX File");
    CopyText(record, kShortNameOffset, kShortNameField, "$$$/Tarnel/Importers/ImporterDPX/ShortName=DPX");
    if (module) {
        int32_t size = 0;
        const void* data = module->LoadResource(10000, orvcore::utility::AsciiToUTF16("TEXT", 4), size);
        if (data) {
            const std::size_t n = std::min<std::size_t>(size > 0 ? static_cast<std::size_t>(size) : 0, kExtensionsField);
            std::memcpy(static_cast<char*>(record) + kExtensionsOffset, data, n);
            module->ReleaseResource(data);
        }
    }
    hostrec::Put<uint32_t>(record, 4, kFormatFlags);
    return RES_OK;
}
