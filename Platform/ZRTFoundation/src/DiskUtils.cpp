/*
 * Answers the preferred I/O block size for a path, as stat reports it, unless a nonzero
 * process-wide override is set.
 */
#include "ZRTFoundation/DiskUtils.h"

#include "ZRTFoundation/StringUtils.h"

#include <atomic>
#include <sys/stat.h>

namespace ZRT::DiskUtils {
namespace {
std::atomic<uint32_t> g_override{0};
}

// size is written only on success. An active override answers before the path is converted or
// checked.
int32_t GetEfficientDiskBufferSizeFromPath(const orvcore::utility::UTF16String& path, uint32_t& size) {
    if (uint32_t unit = g_override.load(std::memory_order_relaxed)) {
        size = unit;
        return 0;
    }
    std::string utf8;
    if (!UTF16ToUTF8(std::u16string_view(path.data(), path.size()), utf8)) return -1;
    struct stat st {};
    if (::stat(utf8.c_str(), &st) != 0 || st.st_blksize <= 0) return -1;
    size = static_cast<uint32_t>(st.st_blksize);
    return 0;
}

void SetDiskReadUnitOverride(uint32_t unit) { g_override.store(unit, std::memory_order_relaxed); }

} // namespace ZRT::DiskUtils
