#pragma once
#include "formats/ClipFacts.h"

#include <cstdint>

// Selector 37 on a recognised header: learns the clip's geometry, depth and
// packing into clip, answers the aspect ratio and fixed attributes in the
// clip-information record, and makes sure the record's settings block is
// usable (ClipSettings.h). stdParams leads to the host's memory functions.
int32_t DescribeClip(ClipFacts& clip, void* clipInfoRecord, const void* stdParams);
