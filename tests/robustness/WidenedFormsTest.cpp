// Every form the generic rows widen, as the widened_forms fuzz target makes
// them from its seeds, decoded into host frames of odd row padding and
// alignment whose memory ends at the last pixel: clean reports, and most
// forms give frames (the seeds are meant to reach the decoders, not only the
// refusals).
#include "RobustnessSupport.h"
#include "WidenedForms.h"

#include "hostlib/FrameStore.h"

#include <fmt/core.h>

namespace {

TEST(WidenedForms, EverySeedFormDecodesCleanlyIntoOddFrames) {
    const auto seeds = fuzzhost::WidenedFormSeeds();
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const fuzzhost::WidenedForm form = fuzzhost::MakeWidenedForm(seeds[i]);
        hostlib::FrameStore::Get().SetGeometry(form.geometry);
        const auto report = robustness::Drive(form.file, {}, fmt::format("form {}", i));
        hostlib::FrameStore::Get().SetGeometry(std::nullopt);
        decoded += std::any_of(report.frames.begin(), report.frames.end(),
                               [](const fuzzhost::FrameOutcome& f) { return f.result == 0; });
    }
    EXPECT_GT(decoded, seeds.size() / 2) << decoded << " of " << seeds.size() << " forms gave a frame";
}

} // namespace
