#pragma once
#include <cstddef>
#include <cstdint>

// Makes sure the clip-information record points at a usable settings record
// of the current layout for a clip of this bit depth: creates one when there
// is none, moves an older, shorter one into a full block, completes the range
// of one that has none yet. Answers RES_OK, RES_BAD_SETTINGS for a damaged
// record, or RES_OTHER_ERROR when the host's memory functions give no block
// (the record's address is then left as it was).
int32_t PrepareClipSettings(void* clipInfoRecord, const void* stdParams, bool isDPX,
                            int32_t bitDepth);
