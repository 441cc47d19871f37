#pragma once
#include "orvbase/UTF16String.h"

#include <cstdint>

namespace ZRT::DiskUtils {

// The efficient read unit of the file system holding path. Answers 0 and
// sets size, or a negative value and leaves size alone.
int32_t GetEfficientDiskBufferSizeFromPath(const orvcore::utility::UTF16String& path, uint32_t& size);

// Host-side setting for tests: answer this unit for every path (0 = ask the
// file system again).
void SetDiskReadUnitOverride(uint32_t unit);

} // namespace ZRT::DiskUtils
