#include "DecodeRefusal.h"

#include "ElementReport.h"

#include "hostlib/ResultText.h"
#include "protocol/ResultCodes.h"

#include <fmt/core.h>

namespace {

bool RefusesTheFormat(int32_t result) { return result == RES_UNSUPPORTED_IMAGE || result == RES_UNSUPPORTED_DESCRIPTOR; }

} // namespace

std::string RefusedField(int32_t result, const std::optional<hostlib::importer::HeaderFacts>& header) {
    if (!header || !RefusesTheFormat(result)) return {};
    return UnreadField(*header);
}

std::string DecodeRefusal(int32_t result, const std::optional<hostlib::importer::HeaderFacts>& header) {
    std::string text = fmt::format("{} (code {})", hostlib::ResultText(result), result);
    if (const std::string field = RefusedField(result, header); !field.empty()) text += ": " + field;
    return text;
}

std::string DecodeRefusal(const hostlib::ClipSession& session) {
    std::optional<hostlib::importer::HeaderFacts> header;
    if (std::string error; RefusesTheFormat(session.clipInfoResult)) header = hostlib::importer::PeekHeader(session.path, error);
    return DecodeRefusal(session.clipInfoResult, header);
}
