#include "ConversionTable.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/importer/FileHeaders.h"

#include <fmt/core.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 2048;
constexpr uint32_t kRampWidth = 256;

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void PutText(std::vector<uint8_t>& b, std::size_t at, std::size_t size, const char* text) {
    std::memset(b.data() + at, 0, size);
    std::memcpy(b.data() + at, text, std::min(size, std::strlen(text)));
}

// A big-endian RGB DPX whose pixel i holds code i in every channel: 8-bit
// samples, 10-bit samples filled into words (method A), 12-bit samples in
// 16-bit words (method A: the low 4 bits padding), or 16-bit samples. Rows
// of 256 pixels end on word boundaries in every one.
std::vector<uint8_t> RampClip(int bitDepth, uint32_t entries) {
    const uint32_t height = std::max<uint32_t>(1, entries / kRampWidth);
    const uint32_t bytesPerPixel = bitDepth == 8 ? 3 : bitDepth == 10 ? 4 : 6;
    std::vector<uint8_t> b(kHeaderSize + static_cast<std::size_t>(entries) * bytesPerPixel, 0xFF);
    Put32(b, 0, hostlib::importer::dpx::kMagic);
    Put32(b, 4, kHeaderSize);
    PutText(b, 8, 8, "V2.0");
    Put32(b, 16, static_cast<uint32_t>(b.size()));
    Put32(b, 20, 1);
    Put32(b, 24, 1664);
    Put32(b, 28, 384);
    Put32(b, 32, 0);
    PutText(b, 36, 100, "ramp.dpx");
    PutText(b, 136, 24, "");
    PutText(b, 160, 100, "importhost");
    PutText(b, 260, 400, "");
    std::memset(b.data() + 664, 0, 104);
    Put16(b, 768, 0);  // orientation
    Put16(b, 770, 1);  // one element
    Put32(b, 772, kRampWidth);
    Put32(b, 776, height);
    const std::size_t e = 780;
    Put32(b, e + 0, 0);
    Put32(b, e + 4, 0);
    Put32(b, e + 12, entries - 1);
    b[e + 20] = 50;  // RGB
    b[e + 21] = 1;
    b[e + 22] = 1;
    b[e + 23] = static_cast<uint8_t>(bitDepth);
    Put16(b, e + 24, bitDepth == 10 || bitDepth == 12 ? 1 : 0);
    Put16(b, e + 26, 0);
    Put32(b, e + 28, kHeaderSize);
    Put32(b, e + 32, 0);
    Put32(b, e + 36, 0);
    PutText(b, e + 40, 32, "");
    std::memset(b.data() + 1408, 0, 1664 - 1408);
    std::memset(b.data() + 1664, 0, kHeaderSize - 1664);
    uint8_t* px = b.data() + kHeaderSize;
    for (uint32_t c = 0; c < entries; ++c) {
        if (bitDepth == 8) {
            for (int ch = 0; ch < 3; ++ch) px[3 * c + ch] = static_cast<uint8_t>(c);
        } else if (bitDepth == 10) {
            const uint32_t w = (c << 22) | (c << 12) | (c << 2);
            for (int i = 0; i < 4; ++i) px[4 * c + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        } else {
            const uint32_t v = bitDepth == 12 ? c << 4 : c;
            for (int ch = 0; ch < 3; ++ch) {
                px[6 * c + 2 * ch] = static_cast<uint8_t>(v >> 8);
                px[6 * c + 2 * ch + 1] = static_cast<uint8_t>(v);
            }
        }
    }
    return b;
}

// A file that exists only in this process's memory, named by its descriptor.
class MemoryFile {
public:
    explicit MemoryFile(const std::vector<uint8_t>& bytes) : fd_(memfd_create("importhost-ramp", MFD_CLOEXEC)) {
        if (fd_ < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool Ok() const { return fd_ >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

} // namespace

int TableDepth(int fileBits) { return fileBits == 32 ? 16 : fileBits; }

bool ImporterConversionTable(const std::shared_ptr<hostlib::Plugin>& plugin, int bitDepth,
                             const std::vector<uint8_t>& record, ConversionTable& table, std::string& error) {
    const int depth = TableDepth(bitDepth);
    if (depth != 8 && depth != 10 && depth != 12 && depth != 16) {
        error = fmt::format("no table for {}-bit clips", bitDepth);
        return false;
    }
    const uint32_t entries = 1u << depth;
    const MemoryFile file(RampClip(depth, entries));
    if (!file.Ok()) {
        error = "no memory for the ramp clip";
        return false;
    }
    hostlib::Clip clip(plugin);
    if (const int32_t r = clip.Open(file.Path()); r != 0) {
        error = fmt::format("the importer does not open the ramp clip: {} (code {})", hostlib::ResultText(r), r);
        return false;
    }
    clip.SetSettings(record);
    if (const int32_t r = clip.GetClipInfo(); r != 0) {
        error = fmt::format("the importer refuses the settings: {} (code {})", hostlib::ResultText(r), r);
        return false;
    }
    hostlib::FramePtr frame;
    const auto layout = static_cast<uint32_t>(hostlib::Layout::BGRA32F);
    if (const int32_t r = clip.GetSourceFrame(layout, frame); r != 0 || !frame) {
        error = fmt::format("the importer delivers no float frame: {} (code {})", hostlib::ResultText(r), r);
        return false;
    }
    const uint32_t height = std::max<uint32_t>(1, entries / kRampWidth);
    if (frame->args.width != static_cast<int32_t>(kRampWidth) || frame->args.height != static_cast<int32_t>(height) ||
        frame->rowBytes < static_cast<int32_t>(kRampWidth * 16) ||
        frame->bytes < static_cast<std::size_t>(frame->rowBytes) * height) {
        error = "the importer's frame has another size than the ramp";
        return false;
    }
    table.bitDepth = depth;
    table.levels.resize(entries);
    for (uint32_t y = 0; y < height; ++y) {
        // Bottom-up: the file's first row is the frame's last.
        const char* row = frame->pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(frame->rowBytes);
        for (uint32_t x = 0; x < kRampWidth; ++x) std::memcpy(&table.levels[y * kRampWidth + x], row + x * 16 + 8, 4);
    }
    return true;
}
