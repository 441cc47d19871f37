#include "ConversionTable.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/importer/RampClip.h"

#include <fmt/core.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

using hostlib::importer::kRampWidth;
using hostlib::importer::RampHeight;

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
    const MemoryFile file(hostlib::importer::RampClip(depth, entries));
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
    const uint32_t height = RampHeight(entries);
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
