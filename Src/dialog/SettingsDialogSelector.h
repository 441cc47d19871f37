#pragma once
#include <cstdint>

// Selector 38: answers the record size or the default record, or runs the
// "Cineon Settings" dialog on the clip's record and stores the result.
int32_t OnSettingsDialog(void* stdParams, void* request);
