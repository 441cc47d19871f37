/*
 * Opens a clip session through the general hostlib opener, handing it a check that names DPX and
 * Cineon files too short to hold their own header.
 */
#include "hostlib/importer/ClipOpening.h"

#include "hostlib/importer/FileHeaders.h"
#include "orvendian/ByteOrder.h"

#include <fmt/core.h>

namespace hostlib::importer {

std::string ShortHeaderProblem(const std::array<uint8_t, 4>& start, int64_t size) {
    const auto kind = MagicOf(orvendian::LoadBig32(start.data()));
    // An empty text means no problem found. A start of neither format gets one too, so size is
    // judged only for a known format: a DPX of 1663 bytes is refused, one of 1664 passes.
    if (!kind) return {};
    const bool isDpx = kind->format == FileFormat::Dpx;
    const auto need = static_cast<int64_t>(isDpx ? dpx::kCoreHeaderBytes : cineon::kCoreHeaderBytes);
    if (size >= need) return {};
    return fmt::format("too short to be a {} file: {} bytes, where its header alone takes {}",
                       isDpx ? "DPX" : "Cineon", size, need);
}

ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path, const std::string& settingsPath,
                            const StoredSettings* stored) {
    return hostlib::OpenClipSession(std::move(plugin), path, settingsPath, stored, &ShortHeaderProblem);
}

} // namespace hostlib::importer
