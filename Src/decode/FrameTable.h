#pragma once
#include "orvcore/threads/AsyncExecutor.h"
#include "decode/RowKernels.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The transfer table of a frame: floats for PIXFMT_BGRA32F, bytes for
// PIXFMT_BGRA8U, one entry for every code of the clip's bit depth; a 10-bit
// byte table also prepared for the byte kernels.
struct FrameTable {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
    std::unique_ptr<ByteLanes10> lanes;

    const float* FloatData() const { return floats.empty() ? nullptr : floats.data(); }
    const uint8_t* ByteData() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// Builds the table for a layout that looks values up. A 16-bit table (65,536
// powf evaluations or more) is built in pieces on the executor and this
// thread together; every piece is done when this returns.
void BuildFrameTable(FrameTable& table, const ImporterDPXPrefsRec& prefs, int32_t bitDepth, uint32_t layout,
                     orvcore::threads::AsyncExecutor& executor);

// The tables the process built last, kept while their conversion settings,
// bit depth and layout are asked for again, so the frames of a shot (a clip
// opened per frame) build theirs once. At most kTables are kept, the least
// recently asked for dropped first; requests may ask at once from any
// thread, those asking for one table not yet there wait for one build, and
// each keeps the table it got for as long as it converts.
class FrameTableCache {
public:
    static constexpr std::size_t kTables = 4;

    std::shared_ptr<const FrameTable> Get(const ImporterDPXPrefsRec& prefs, int32_t bitDepth, uint32_t layout,
                                          orvcore::threads::AsyncExecutor& executor);
    // Tables kept, for tests.
    std::size_t Size();

private:
    struct Key {
        std::array<uint8_t, 19> conversion{};  // the record's bytes from inputBlackPoint to logConversion
        uint32_t maxCodeValue = 0;
        int32_t bitDepth = 0;
        uint32_t layout = 0;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        std::mutex build;  // held while the table is built; guards table
        std::shared_ptr<const FrameTable> table;
    };
    std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;  // the most recently asked for first
};

// The process's cache.
FrameTableCache& ProcessFrameTables();
