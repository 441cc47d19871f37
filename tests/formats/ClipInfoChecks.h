#pragma once
// What clip description writes into the host's clip information record on
// every answer but 37: the fixed attributes, the size and, when the file gives
// one, the pixel aspect.
#include "protocol/HostRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

inline void ExpectClipInfoWritten(const uint8_t* info, int32_t width, int32_t height,
                                  const std::optional<std::pair<uint32_t, uint32_t>>& aspect) {
    namespace f = hostrec::clipinfo;
    EXPECT_EQ(hostrec::Get(info, f::attribute0), 1);
    EXPECT_EQ(hostrec::Get(info, f::width), width);
    EXPECT_EQ(hostrec::Get(info, f::height), height);
    EXPECT_EQ(hostrec::Get(info, f::attribute12), 24);
    EXPECT_EQ(hostrec::Get(info, f::attribute22), 5);
    EXPECT_EQ(hostrec::Get(info, f::attribute26), 0);
    EXPECT_EQ(hostrec::Get(info, f::attribute31), 1);
    EXPECT_EQ(hostrec::Get(info, f::attribute54), 1);
    if (aspect) {
        EXPECT_EQ(hostrec::Get(info, f::aspectHorizontal), aspect->first);
        EXPECT_EQ(hostrec::Get(info, f::aspectVertical), aspect->second);
    }
}
