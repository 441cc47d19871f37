/*
 * Describes the importer's single file format to the host: code, localised names, extension list
 * and flags. The names come from the localizer, the extensions from a resource of the plug-in
 * module.
 */
#include "host/FormatDescription.h"

#include "ZRTFoundation/StringUtils.h"
#include "protocol/HostRecords.h"
#include "protocol/ResultCodes.h"
#include "orvcore/config/Localizer.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFormatCode = 0x00445058;  // 'DPX' in the three low bytes
constexpr uint32_t kFormatFlags = 0xE010;

// Copies a localised text with its NUL into a fixed field, cut at a UTF-8
// character boundary so a long translation never runs past the field.
template <class Field>
void CopyText(void* record, Field field, const char* key) {
    constexpr std::size_t size = sizeof(typename Field::Type);
    std::string text = ZRT::MakeStdString(orvcore::config::Localizer::Get().Lookup(key));
    std::size_t n = std::min(text.size(), size - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    char* dst = hostrec::Bytes(record, field);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

int32_t DescribeFormat(ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>& module, int32_t index, void* record) {
    if (index != 0) return RES_NO_MORE_ENTRIES;
    using namespace hostrec::formatdesc;
    hostrec::Put(record, formatCode, kFormatCode);
    CopyText(record, displayName, "$$$/Tarnel/Importers/ImporterDPX/Name=Cineon/DPX File");
    CopyText(record, shortName, "$$$/Tarnel/Importers/ImporterDPX/ShortName=DPX");
    // Without a module or resource the extensions field keeps what it held, and the answer is
    // still RES_OK.
    if (module) {
        int32_t size = 0;
        const void* data = module->LoadResource(10000, orvcore::utility::AsciiToUTF16("TEXT", 4), size);
        if (data) {
            // A negative size counts as 0, and a longer resource is cut to the field.
            const std::size_t n = std::min<std::size_t>(size > 0 ? static_cast<std::size_t>(size) : 0,
                                                        sizeof(decltype(extensions)::Type));
            std::memcpy(hostrec::Bytes(record, extensions), data, n);
            module->ReleaseResource(data);
        }
    }
    hostrec::Put(record, flags, kFormatFlags);
    return RES_OK;
}
