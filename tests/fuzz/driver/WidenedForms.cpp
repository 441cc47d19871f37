#include "WidenedForms.h"

#include "DpxFixture.h"

#include <algorithm>
#include <array>

namespace fuzzhost {
namespace {

using fixture::ByteOrder;
using fixture::FileFormat;

constexpr std::array<uint8_t, 5> kDpxDepths = {8, 10, 12, 16, 32};
constexpr std::array<uint8_t, 4> kCineonDepths = {8, 10, 12, 16};
constexpr std::array<uint8_t, 9> kDescriptors = {50, 51, 52, 6, 4, 100, 101, 102, 103};
constexpr std::array<int32_t, 4> kRowPaddings = {0, 1, 3, 16};
constexpr std::size_t kElement = 780, kElementSize = 72, kElementCount = 770;

// Samples per pixel of a DPX descriptor (4:2:2 holds two a pixel).
uint32_t Samples(uint8_t descriptor) {
    switch (descriptor) {
    case 50: case 101: case 102: return 3;
    case 51: case 52: case 103: return 4;
    case 100: return 2;
    default: return 1;
    }
}

// The bytes of a row of n samples: packed bits without gaps; filled 10-bit
// three to a word, filled 12-bit (and Cineon's 8 to 12 bits) in 16-bit
// units or whole words; rounded up to a word when asked.
std::size_t RowBytes(std::size_t n, int bits, int packing, bool cineon, bool wordRows) {
    std::size_t bytes = 0;
    if (cineon && bits <= 12) bytes = (n + std::size_t(32 / bits) - 1) / std::size_t(32 / bits) * 4;
    else if (bits == 10 && packing != 0) bytes = (n + 2) / 3 * 4;
    else if (bits == 12 && packing != 0) bytes = n * 2;
    else bytes = (n * std::size_t(bits) + 7) / 8;
    return wordRows ? (bytes + 3) / 4 * 4 : bytes;
}

} // namespace

WidenedForm MakeWidenedForm(std::span<const uint8_t> input) {
    std::array<uint8_t, kFormParameters> p{};
    std::copy_n(input.begin(), std::min(input.size(), p.size()), p.begin());
    const std::span<const uint8_t> pixels = input.size() > p.size() ? input.subspan(p.size()) : std::span<const uint8_t>{};

    const bool cineon = p[0] & 1;
    const bool little = p[4] & 1;
    fixture::PictureRecipe r;
    r.format = cineon ? FileFormat::Cineon : FileFormat::DPX;
    r.byteOrder = little ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
    r.width = 1 + p[5] % 40u;
    r.height = 1 + p[6] % 4u;
    const int bits = cineon ? kCineonDepths[p[1] % kCineonDepths.size()] : kDpxDepths[p[1] % kDpxDepths.size()];
    r.bitSize = static_cast<uint8_t>(bits);
    const int packing = cineon ? 5 : p[2] % 3;
    if (!cineon) r.packing = static_cast<uint16_t>(packing);
    const uint8_t descriptor = kDescriptors[p[3] % kDescriptors.size()];
    uint32_t samples = 0;
    if (cineon) {
        r.channels = (p[3] & 1) ? 1 : 3;
        samples = r.channels;
    } else {
        r.descriptor = descriptor;
        samples = Samples(descriptor);
    }
    const bool alphaElement = !cineon && (p[4] & 2) && (descriptor == 50 || descriptor == 6);
    const bool wordRows = p[4] & 4;
    const std::size_t row = RowBytes(std::size_t{r.width} * samples, bits, packing, cineon, wordRows);
    const std::size_t alphaRow = RowBytes(r.width, bits, packing, false, wordRows);
    const std::size_t picture = row * r.height, alpha = alphaElement ? alphaRow * r.height : 0;
    // A few inputs cut the data short, so the end of the file is met too.
    const std::size_t cut = (p[4] & 0x18) == 0x18 ? std::min<std::size_t>(picture + alpha, 1 + p[7] % 8u) : 0;
    r.fileSize = 2048 + picture + alpha - cut;

    std::vector<uint8_t> file = r.Build();
    for (std::size_t i = 2048; i < file.size(); ++i)
        file[i] = pixels.empty() ? static_cast<uint8_t>(i * 37 + 11) : pixels[(i - 2048) % pixels.size()];
    if (!cineon) {
        // Rec. 601 (7) or 709 (6) for YCbCr, by a parameter bit.
        fixture::Poke8(file, kElement + 22, (p[4] & 0x20) ? 7 : 6);
        fixture::Poke32(file, kElement + 32, 0, r.byteOrder);  // end-of-line padding
    }
    if (alphaElement) {
        fixture::Poke16(file, kElementCount, 2, r.byteOrder);
        std::copy_n(file.begin() + kElement, kElementSize, file.begin() + kElement + kElementSize);
        fixture::Poke8(file, kElement + kElementSize + 20, 4);
        fixture::Poke32(file, kElement + kElementSize + 28, static_cast<uint32_t>(2048 + picture), r.byteOrder);
    }
    WidenedForm form;
    form.file = std::move(file);
    form.geometry.rowPadding = kRowPaddings[p[7] & 3];
    form.geometry.misalignment = (p[7] >> 2) & 7;
    return form;
}

std::vector<std::vector<uint8_t>> WidenedFormSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t n = 0;
    auto add = [&](uint8_t format, uint8_t depth, uint8_t packing, uint8_t descriptor, uint8_t flags) {
        // Widths from 1 to 40 (odd ones for 4:2:2 and packed row ends), the
        // frame geometry and the pixel bytes varied from seed to seed.
        std::vector<uint8_t> in = {format, depth, packing, descriptor, flags, static_cast<uint8_t>(n * 7 + 4),
                                   static_cast<uint8_t>(n), static_cast<uint8_t>(n * 5)};
        for (int i = 0; i < 96; ++i) in.push_back(static_cast<uint8_t>((n + 1) * (i + 3) * 131 >> 3));
        seeds.push_back(std::move(in));
        ++n;
    };
    for (uint8_t depth = 0; depth < kDpxDepths.size(); ++depth)
        for (uint8_t packing = 0; packing < 3; ++packing)
            for (uint8_t d = 0; d < kDescriptors.size(); ++d)
                for (uint8_t order = 0; order < 2; ++order) {
                    const uint8_t wordRows = (depth + d) % 2 ? 4 : 0;
                    add(0, depth, packing, d, static_cast<uint8_t>(order | wordRows | (d % 2 ? 0x20 : 0)));
                    if (kDescriptors[d] == 50 || kDescriptors[d] == 6)
                        add(0, depth, packing, d, static_cast<uint8_t>(order | 2 | wordRows));
                }
    for (uint8_t depth = 0; depth < kCineonDepths.size(); ++depth)
        for (uint8_t channels = 0; channels < 2; ++channels)
            for (uint8_t order = 0; order < 2; ++order) add(1, depth, 0, channels, order);
    add(0, 1, 1, 0, 0x18);  // cut short
    return seeds;
}

} // namespace fuzzhost
