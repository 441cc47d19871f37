#pragma once
#include <cstdint>

enum : int32_t {
    SEL_STARTUP = 0,
    SEL_SHUTDOWN = 1,
    SEL_CLOSE_FILE = 8,
    SEL_DISPOSE_INSTANCE = 9,
    SEL_DESCRIBE_FORMAT = 14,
    SEL_CHOOSE_PIXEL_FORMAT = 27,
    SEL_FIXED_28 = 28,
    SEL_FIXED_36 = 36,
    SEL_GET_CLIP_INFO = 37,
    SEL_SETTINGS_DIALOG = 38,
    SEL_OPEN_FILE = 39,
    SEL_GET_FRAME_SIZE = 45,
    SEL_GET_SOURCE_FRAME = 47,
    SEL_GET_TIMECODE = 52,
    // Selectors the plug-in answers only by checking for an instance in a
    // record: the record in P1 ...
    SEL_INSTANCE_CHECK_P1_46 = 46,
    SEL_INSTANCE_CHECK_P1_56 = 56,
    SEL_INSTANCE_CHECK_P1_59 = 59,
    SEL_INSTANCE_CHECK_P1_60 = 60,
    // ... or in P2.
    SEL_INSTANCE_CHECK_P2_58 = 58,
    SEL_INSTANCE_CHECK_P2_61 = 61,
    SEL_INSTANCE_CHECK_P2_62 = 62,
    SEL_INSTANCE_CHECK_P2_63 = 63,
    SEL_INSTANCE_CHECK_P2_64 = 64,
    SEL_INSTANCE_CHECK_P2_65 = 65,
};
