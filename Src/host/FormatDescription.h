#pragma once
#include "ZRTFoundation/Module.h"

#include <cstdint>

// Selector 14: fills the host's format description for index 0.
int32_t DescribeFormat(ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>& module, int32_t index, void* record);
