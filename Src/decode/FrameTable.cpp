#include "decode/FrameTable.h"

#include "protocol/PixelFormats.h"
#include "logconv/TransferTables.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstring>
#include <condition_variable>
#include <mutex>

namespace {

// Tables smaller than this are built on the requesting thread alone.
constexpr uint32_t kSplitFrom = 16384;
constexpr int kMostPieces = 8;

struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    int left = 0;

    void Finish() {
        std::lock_guard lock(mutex);
        if (--left == 0) done.notify_all();
    }
};

} // namespace

void BuildFrameTable(FrameTable& t, const ImporterDPXPrefsRec& r, int32_t bitDepth, uint32_t layout,
                     orvcore::threads::AsyncExecutor& executor) {
    const uint32_t entries = TableEntriesForDepth(bitDepth);
    if (entries == 0) return;
    const bool isFloat = layout == PIXFMT_BGRA32F;
    if (isFloat) t.floats.resize(entries);
    else t.bytes.resize(entries);
    float* floats = t.floats.data();
    uint8_t* bytes = t.bytes.data();
    // The byte table takes the converted points on its 0..255 scale.
    const float scale = isFloat ? 1.0f : 255.0f;
    const float black = r.convertedBlackPoint * scale, white = r.convertedWhitePoint * scale;
    auto build = [=](uint32_t first, uint32_t last) {
        if (isFloat)
            BuildFloatTransferTable(floats, entries, first, last, r.inputBlackPoint, black, r.inputWhitePoint,
                                         white, r.maxCodeValue, r.gamma, r.highlightRolloff, r.logConversion != 0);
        else
            BuildByteTransferTable(bytes, entries, first, last, r.inputBlackPoint, black, r.inputWhitePoint,
                                        white, r.maxCodeValue, r.gamma, r.highlightRolloff, r.logConversion != 0);
    };

    const int pieces = entries < kSplitFrom ? 1 : std::clamp(executor.GetConcurrency() + 1, 1, kMostPieces);
    if (pieces == 1) {
        build(0, entries);
        if (!isFloat && bitDepth == 10) {
            t.lanes = std::make_unique<ByteLanes10>();
            PrepareByteLanes(bytes, *t.lanes);
        }
        return;
    }
    const uint32_t step = (entries + pieces - 1) / pieces;
    auto pending = boost::make_shared<Pending>();
    pending->left = pieces - 1;
    for (int p = 1; p < pieces; ++p) {
        const uint32_t first = p * step, last = std::min(entries, first + step);
        auto task = [build, pending, first, last] {
            build(first, last);
            pending->Finish();
        };
        bool posted = false;
        try {
            posted = executor.Post(task, 0) >= 0;
        } catch (...) {
        }
        if (!posted) task();  // the executor would not take it: build it here
    }
    build(0, step);
    // Waits even when unwinding is impossible here: the pieces write into t.
    std::unique_lock lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->left == 0; });
}

std::shared_ptr<const FrameTable> FrameTableCache::Get(const ImporterDPXPrefsRec& prefs, int32_t bitDepth,
                                                       uint32_t layout, orvcore::threads::AsyncExecutor& executor) {
    Key key;
    static_assert(offsetof(ImporterDPXPrefsRec, logConversion) + 1 - offsetof(ImporterDPXPrefsRec, inputBlackPoint) ==
                  sizeof key.conversion);
    std::memcpy(key.conversion.data(), reinterpret_cast<const uint8_t*>(&prefs) + offsetof(ImporterDPXPrefsRec, inputBlackPoint),
                key.conversion.size());
    key.maxCodeValue = prefs.maxCodeValue;
    key.bitDepth = bitDepth;
    key.layout = layout;
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s->key == key; });
        if (found == slots_.end()) {
            auto fresh = std::make_shared<Slot>();
            fresh->key = key;
            slots_.insert(slots_.begin(), std::move(fresh));
            if (slots_.size() > kTables) slots_.pop_back();  // requests converting with it keep theirs
        } else {
            std::rotate(slots_.begin(), found, found + 1);
        }
        slot = slots_.front();
    }
    // Built outside the cache's lock: a 16-bit table takes the executor for
    // a while, and other tables may be asked for meanwhile.
    std::lock_guard build(slot->build);
    if (!slot->table) {
        auto table = std::make_shared<FrameTable>();
        BuildFrameTable(*table, prefs, bitDepth, layout, executor);
        slot->table = std::move(table);
    }
    return slot->table;
}

std::size_t FrameTableCache::Size() {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

FrameTableCache& ProcessFrameTables() {
    static FrameTableCache cache;
    return cache;
}
