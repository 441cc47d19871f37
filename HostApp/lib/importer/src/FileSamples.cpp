#include "hostlib/importer/FileSamples.h"

#include "hostlib/importer/ElementRows.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <fcntl.h>
#include <fmt/core.h>
#include <optional>
#include <unistd.h>

namespace hostlib::importer {
namespace {

// Where sample i of a row lies: the bytes to read from the row's start.
struct Place {
    uint64_t at;
    unsigned size;
};

Place PlaceOf(const ElementLayout& e, uint64_t i) {
    if (e.cineonWords) return {4 * (i / (32 / e.bits)), 4};
    if (Packed(e)) {
        const uint64_t bit = i * static_cast<uint64_t>(e.bits);
        return {bit / 32 * 4, bit % 32 + static_cast<uint64_t>(e.bits) > 32 ? 8u : 4u};
    }
    switch (e.bits) {
    case 8: return {i, 1};
    case 10: return {i / 3 * 4, 4};
    case 12:
    case 16: return {2 * i, 2};
    default: return {4 * i, 4};
    }
}

double Decode(const ElementLayout& e, uint64_t i, const uint8_t* bytes, orvendian::ByteOrder order) {
    const uint32_t mask = e.bits >= 32 ? 0xFFFFFFFF : (uint32_t{1} << e.bits) - 1;
    if (e.cineonWords) {
        const auto k = static_cast<unsigned>(i % (32 / e.bits));
        return (orvendian::Load32(bytes, order) >> (32 - e.bits * (k + 1))) & mask;
    }
    if (Packed(e)) {
        // The row as one bit string, bit j being bit j mod 32 of word j / 32.
        const uint64_t bit = i * static_cast<uint64_t>(e.bits);
        const uint64_t window = orvendian::Load32(bytes, order) |
                                (bit % 32 + static_cast<uint64_t>(e.bits) > 32
                                     ? uint64_t{orvendian::Load32(bytes + 4, order)} << 32
                                     : 0);
        return static_cast<double>((window >> (bit % 32)) & mask);
    }
    switch (e.bits) {
    case 8: return bytes[0];
    case 10: {
        // Pixels of several samples put the first on top (R in bits 22-31);
        // luma and alpha rows fill each word from the bottom.
        const auto k = static_cast<unsigned>(i % 3);
        const unsigned low = e.packing == 2 ? 0 : 2;  // method B has no low padding
        const bool oneSample = DescriptorComponents(e.descriptor).size() == 1;
        return (orvendian::Load32(bytes, order) >> (low + 10 * (oneSample ? k : 2 - k))) & mask;
    }
    case 12: {
        const uint16_t word = orvendian::Load16(bytes, order);
        return e.packing == 2 ? word & mask : word >> 4;
    }
    case 16: return orvendian::Load16(bytes, order);
    default: return std::bit_cast<float>(orvendian::Load32(bytes, order));
    }
}

// The file's samples of the element at pixel (x, y): each component's name
// and the index of its sample within the row.
std::vector<std::pair<std::string, uint64_t>> SamplesAt(int descriptor, uint64_t x) {
    const auto components = DescriptorComponents(descriptor);
    const uint64_t runLength = components.size();
    std::vector<std::pair<std::string, uint64_t>> out;
    if (PixelsPerComponentRun(descriptor) == 2) {
        // Cb and Cr are the pair's; Y (and A) the pixel's own, first or second.
        const uint64_t run = x / 2 * runLength, half = runLength / 2;
        for (uint64_t c = 0; c < runLength; ++c) {
            const std::string& name = components[c];
            if (name == "Cb" || name == "Cr") out.emplace_back(name, run + c);
            else if ((c >= half) == (x % 2 == 1)) out.emplace_back(name, run + c);
        }
        return out;
    }
    for (uint64_t c = 0; c < runLength; ++c) out.emplace_back(components[c], x * runLength + c);
    return out;
}

class FileReader {
public:
    // Non-blocking, so a named pipe under the clip's name never stalls the read.
    explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool Read(uint8_t* bytes, unsigned size, uint64_t at) const {
        return fd_ >= 0 && ::pread(fd_, bytes, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    }

private:
    int fd_;
};

bool ReadElement(const FileReader& file, const HeaderFacts& h, const ElementLayout& e, uint32_t x,
                 uint32_t y, FileCodes& out) {
    const auto rowBytes = RowBytes(e, h.width);
    const auto order = h.bigEndian ? orvendian::ByteOrder::big : orvendian::ByteOrder::little;
    for (const auto& [name, i] : SamplesAt(e.descriptor, x)) {
        const Place place = PlaceOf(e, i);
        uint64_t at = 0;
        if (!rowBytes || __builtin_mul_overflow(*rowBytes, uint64_t{y}, &at) ||
            __builtin_add_overflow(at, e.dataOffset + place.at, &at) || at + place.size > h.fileSize) {
            out.error = "the pixel lies past the end of the file";
            return false;
        }
        uint8_t bytes[8] = {};
        if (!file.Read(bytes, place.size, at)) {
            out.error = "the file cannot be read";
            return false;
        }
        out.samples.emplace_back(name, Decode(e, i, bytes, order));
    }
    return true;
}

// The forms the importer has read from the start (RGB of element 1 at 10
// bits or at 16 in whole words, three-channel Cineon), whose rows run on
// without a gap.
bool FirstForm(const HeaderFacts& h) {
    const auto& c = h.elements;
    if (h.format == "Cineon") return h.channels == 3 && (h.bitDepth == 10 || h.bitDepth == 16);
    const auto& p = c.elements[c.picture];
    return c.picture == 0 && !c.alphaElement && p.descriptor == 50 &&
           ((p.bitDepth == 16 && h.width % 2 == 0) || (p.bitDepth == 10 && (p.packing != 0 || h.width % 16 == 0)));
}

ElementLayout LayoutOf(const HeaderFacts& h, const ImageElement& e, uint64_t dataOffset,
                       bool firstForm) {
    ElementLayout l;
    l.bits = e.bitDepth;
    l.packing = e.packing;
    l.cineonWords = h.format == "Cineon" && e.bitDepth != 16;
    l.descriptor = e.descriptor;
    l.dataOffset = dataOffset;
    l.padding = e.endOfLinePadding;
    l.wordRows = !firstForm && WordRows(l, h.width, h.height, h.fileSize);
    return l;
}

int Rank(const std::string& name) {
    constexpr const char* kOrder[] = {"R", "G", "B", "Y", "Cb", "Cr", "A"};
    return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), name) - std::begin(kOrder));
}

} // namespace

FileCodes ReadFileCodes(const std::string& path, const HeaderFacts& h, uint32_t x, uint32_t y) {
    FileCodes out;
    const auto& choice = h.elements;
    const ImageElement& picture = choice.elements[choice.picture];
    const int bits = picture.bitDepth;
    if ((bits != 8 && bits != 10 && bits != 12 && bits != 16 && bits != 32) || (bits == 32 && h.format == "Cineon") ||
        DescriptorComponents(picture.descriptor).empty()) {
        out.error = fmt::format("{}-bit {} samples", bits, DescriptorName(picture.descriptor));
        return out;
    }
    out.bits = bits;
    out.isFloat = bits == 32;
    const FileReader file(path);
    if (!ReadElement(file, h, LayoutOf(h, picture, h.pictureOffset, FirstForm(h)), x, y, out)) return out;
    if (choice.alphaElement) {
        const ImageElement& alpha = choice.elements[*choice.alphaElement];
        if (!ReadElement(file, h, LayoutOf(h, alpha, alpha.dataOffset, false), x, y, out)) return out;
    }
    std::stable_sort(out.samples.begin(), out.samples.end(),
                     [](const auto& a, const auto& b) { return Rank(a.first) < Rank(b.first); });
    return out;
}

} // namespace hostlib::importer
