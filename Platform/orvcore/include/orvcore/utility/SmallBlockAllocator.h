#pragma once
// The allocator is orvbase's, below ZRTFoundation, which needs it too; this
// path serves code written against orvcore.
#include "orvbase/SmallBlockAllocator.h"
