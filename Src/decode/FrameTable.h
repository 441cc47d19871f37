#pragma once
#include "orvcore/threads/AsyncExecutor.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The transfer table of one frame request: floats for PIXFMT_BGRA32F, bytes
// for PIXFMT_BGRA8U, one entry for every code of the clip's bit depth.
struct FrameTable {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;

    const float* FloatData() const { return floats.empty() ? nullptr : floats.data(); }
    const uint8_t* ByteData() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// Builds the table for a layout that looks values up. A 16-bit table (65,536
// powf evaluations or more) is built in pieces on the executor and this
// thread together; every piece is done when this returns.
void BuildFrameTable(FrameTable& table, const ImporterDPXPrefsRec& prefs, int32_t bitDepth, uint32_t layout,
                     orvcore::threads::AsyncExecutor& executor);

// The last table an instance built, kept for the next frames of its clip
// while the conversion settings, the bit depth and the layout stay the same.
// Requests on one instance may ask at once; each keeps the table it got for
// as long as it converts.
class FrameTableCache {
public:
    std::shared_ptr<const FrameTable> Get(const ImporterDPXPrefsRec& prefs, int32_t bitDepth, uint32_t layout,
                                          orvcore::threads::AsyncExecutor& executor);

private:
    struct Key {
        std::array<uint8_t, 19> conversion{};  // the record's bytes from inputBlackPoint to logConversion
        uint32_t maxCodeValue = 0;
        int32_t bitDepth = 0;
        uint32_t layout = 0;
        bool operator==(const Key&) const = default;
    };
    std::mutex mutex_;
    Key key_;
    std::shared_ptr<const FrameTable> table_;
};
