// Raw settings blocks through clip description (37), pixel formats (27),
// frames (47) and the defaults (38) in the order a host may call them, each
// call with a block of its own: every answer a result code, nothing read or
// written past a block, nothing written into a block shorter than a record,
// no frame from one, and no alert.
//
// Input: one byte choosing the clip, then steps of an operation byte, a size
// byte (mod 41) and that many block bytes (zero past the input).
#include "ClipDrive.h"
#include "FuzzHost.h"
#include "SeedClips.h"

#include "hostlib/Clip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

const std::set<int32_t> kResultCodes = {0, 3, 4, 5, 9, 22, 29, 30, 31, 35, 37, 99, 100, 101, 300, 301, 400};
constexpr std::size_t kRecord = 32;
constexpr int kMostSteps = 24;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void Code(const char* call, int32_t r) {
    if (!kResultCodes.count(r)) Fail(std::string(call) + " answered " + std::to_string(r));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const auto clips = fuzzhost::SmallClips();
    static fuzzhost::MemoryFile file;
    file.Assign(clips[data[0] % clips.size()]);
    fuzzhost::TakeAlerts();
    {
        hostlib::Clip clip(fuzzhost::Importer());
        Code("open", clip.Open(file.Path()));
        std::size_t at = 1;
        for (int step = 0; step < kMostSteps && at + 2 <= size; ++step) {
            const uint8_t op = data[at];
            std::vector<uint8_t> block(data[at + 1] % 41, 0);
            at += 2;
            const std::size_t given = std::min(block.size(), size - at);
            std::copy_n(data + at, given, block.begin());
            at += given;
            clip.SetSettings(block);
            const bool isShort = block.size() < kRecord;
            switch (op % 4) {
            case 0: {
                Code("clip description", clip.GetClipInfo());
                continue;  // 37 may put a block of its own in place
            }
            case 1: {
                uint32_t layout = 0;
                Code("pixel formats", clip.ChoosePixelFormat((op >> 2) % 4 - 1, layout, clip.Settings()));
                break;
            }
            case 2: {
                const int32_t r = clip.SettingsDialog(true);
                Code("settings defaults", r);
                if (isShort && r != 37) Fail("settings defaults on a short block answered " + std::to_string(r));
                if (!isShort) {
                    // The defaults fill a record; bytes past it stay.
                    const auto now = clip.SettingsBytes();
                    if (!std::equal(now.begin() + kRecord, now.end(), block.begin() + kRecord))
                        Fail("settings defaults wrote past the record");
                    block = now;
                }
                break;
            }
            case 3: {
                hostlib::FramePtr frame;
                const int32_t r = clip.GetSourceFrame(fuzzhost::kAllLayouts[(op >> 2) % 4], clip.Settings(), frame);
                Code("frame", r);
                if (isShort && r != 37) Fail("a frame from a short block answered " + std::to_string(r));
                if ((r == 0) != static_cast<bool>(frame)) Fail("a frame answer and its frame disagree");
                break;
            }
            }
            if (clip.SettingsBytes() != block) Fail("a block was written by a call that only reads it");
        }
    }
    for (const auto& alert : fuzzhost::TakeAlerts()) Fail("alert: " + alert);
    return 0;
}
