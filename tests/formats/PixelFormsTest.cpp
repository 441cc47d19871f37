// The descriptor table the importer and the host's reader share: which
// codes decode, and how many samples a row of them holds.
#include "formats/DPXFileHeader.h"
#include "formats/ElementFormat.h"
#include "formats/PixelForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

struct Expected {
    SampleKind kind;
    uint64_t samplesOf5;  // in a row 5 pixels wide: 4:2:2 rows end on a whole pair
    bool alpha;
    bool yCbCr;
};

const std::map<int, Expected> kDecoded = {
    {4, {SampleKind::Alpha, 5, true, false}},       {6, {SampleKind::Luma, 5, false, false}},
    {50, {SampleKind::RGB, 15, false, false}},      {51, {SampleKind::RGBA, 20, true, false}},
    {52, {SampleKind::ABGR, 20, true, false}},      {100, {SampleKind::CbYCrY, 12, false, true}},
    {101, {SampleKind::CbYACrYA, 18, true, true}},  {102, {SampleKind::CbYCr, 15, false, true}},
    {103, {SampleKind::CbYCrA, 20, true, true}},
};

TEST(PixelForms, EveryDescriptorCode) {
    for (int code = 0; code < 256; ++code) {
        const PixelForm* form = PixelFormOf(static_cast<uint8_t>(code));
        const auto it = kDecoded.find(code);
        if (it == kDecoded.end()) {
            // Single-channel codes the importer does not decode still have a size.
            const bool sized = (code >= 1 && code <= 3) || (code >= 7 && code <= 9);
            EXPECT_EQ(form != nullptr, sized) << "descriptor " << code;
            if (form) {
                EXPECT_FALSE(form->kind) << "descriptor " << code;
            }
            continue;
        }
        ASSERT_NE(form, nullptr) << "descriptor " << code;
        const Expected& e = it->second;
        EXPECT_EQ(form->kind, e.kind) << "descriptor " << code;
        ElementFormat f;
        f.kind = e.kind;
        EXPECT_EQ(SamplesPerRow(f.kind, 5), e.samplesOf5) << "descriptor " << code;
        EXPECT_EQ(f.HasAlpha(), e.alpha) << "descriptor " << code;
        EXPECT_EQ(f.IsYCbCr(), e.yCbCr) << "descriptor " << code;
        EXPECT_EQ(&FormOfKind(e.kind), form) << "descriptor " << code;
    }
}

// The host names the samples of a run; the names must agree with the counts
// and flags the importer decodes by.
TEST(PixelForms, SampleNamesAgreeWithTheForm) {
    for (const PixelForm& form : kPixelForms) {
        const auto named = std::count_if(form.samples.begin(), form.samples.end(),
                                         [](std::string_view s) { return !s.empty(); });
        EXPECT_EQ(named, form.samplesPerRun) << "descriptor " << int{form.descriptor};
        EXPECT_EQ(std::find(form.samples.begin(), form.samples.end(), "A") != form.samples.end(), form.alpha)
            << "descriptor " << int{form.descriptor};
        EXPECT_EQ(std::find(form.samples.begin(), form.samples.end(), "Cb") != form.samples.end(), form.yCbCr)
            << "descriptor " << int{form.descriptor};
    }
}

TEST(PixelForms, RowsOfNoPixelsHoldNoSamples) {
    for (const PixelForm* form : {&FormOfKind(SampleKind::RGB), &FormOfKind(SampleKind::CbYCrY)}) {
        EXPECT_EQ(SamplesPerRow(*form->kind, 0), 0u);
        EXPECT_EQ(SamplesPerRow(*form->kind, -3), 0u);
        EXPECT_EQ(SamplesPerRow(*form->kind, 1), form->samplesPerRun);
    }
}

} // namespace
