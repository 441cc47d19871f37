#include "PixelReport.h"

#include "FrameConversion.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr const char* kChannelNames[] = {"R", "G", "B", "A"};

std::string Failure(const std::string& what, int32_t code) {
    return fmt::format("{}: {} (code {})", what, hostlib::ResultText(code), code);
}

} // namespace

FrameStats MeasureFrame(std::shared_ptr<hostlib::Plugin> plugin, const ClipReport& clip) {
    FrameStats stats;
    FrameSink sink;
    sink.precisionBits = hostlib::RawPrecisionBits(hostlib::RawPixels::GBRPF32LE);
    sink.take = [&stats](const hostlib::Frame& frame, std::string& error) {
        const int w = frame.args.width, h = frame.args.height;
        std::vector<uint8_t> planes(hostlib::RawFrameBytes(hostlib::RawPixels::GBRPF32LE, w, h));
        if (!hostlib::EncodeRawFrame(frame, hostlib::RawPixels::GBRPF32LE, planes.data())) {
            error = "the frame's layout or size cannot be read";
            return false;
        }
        stats.layout = hostlib::LayoutName(frame.args.layout);
        const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        constexpr int kPlaneOf[] = {2, 0, 1};  // R, G, B in planes G, B, R
        for (int c = 0; c < 3; ++c) {
            const uint8_t* plane = planes.data() + static_cast<std::size_t>(kPlaneOf[c]) * count * sizeof(float);
            double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const double v = std::bit_cast<float>(orvendian::LoadLittle32(plane + i * sizeof(float)));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
            }
            stats.channels[c] = {lo, hi, count ? sum / static_cast<double>(count) : 0.0};
        }
        return true;
    };
    ConversionResult r = ConvertFrame(std::move(plugin), clip.path, {}, {}, clip.settingsPath, &sink);
    if (!r.ok) stats.error = r.message;
    return stats;
}

void PrintFrameStats(const FrameStats& s) {
    if (!s.error.empty()) {
        fmt::print("  stats           none: {}\n", s.error);
        return;
    }
    fmt::print("  stats           {} delivered, on the 0..1 scale of a float image\n", s.layout);
    for (int c = 0; c < 3; ++c)
        fmt::print("    {}             min {:.6f}  max {:.6f}  mean {:.6f}\n", kChannelNames[c], s.channels[c].min,
                   s.channels[c].max, s.channels[c].mean);
}

Json FrameStatsToJson(const FrameStats& s) {
    if (!s.error.empty()) return Json{{"error", JsonText(s.error)}};
    Json j = Json{{"layout", s.layout}};
    for (int c = 0; c < 3; ++c)
        j[kChannelNames[c]] = Json{{"min", s.channels[c].min}, {"max", s.channels[c].max}, {"mean", s.channels[c].mean}};
    return j;
}

bool ParsePixel(const std::string& text, int& x, int& y) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    auto whole = [](std::string_view s, int& v) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && end == s.data() + s.size() && !s.empty() && v >= 0;
    };
    const std::string_view all(text);
    return whole(all.substr(0, comma), x) && whole(all.substr(comma + 1), y);
}

namespace {

// The file's R, G, B codes at (x, y), read as the importer reads them: rows
// from the offset to image data, each row's bytes plus its end-of-line padding.
bool ReadFileCodes(const ClipReport& clip, int x, int y, PixelProbe& p) {
    const hostlib::HeaderFacts& h = *clip.header;
    const auto width = static_cast<uint64_t>(clip.width);
    const bool tenBit = h.bitDepth == 10, packed = tenBit && h.packed;
    const bool methodB = h.format == "DPX" && tenBit && h.packing == 2;
    if (!tenBit && h.bitDepth != 16) {
        p.fileError = fmt::format("{}-bit samples", h.bitDepth);
        return false;
    }
    const uint64_t rowBytes = (packed ? (width * 30 + 7) / 8 : width * (tenBit ? 4 : 6)) + h.endOfLinePadding;
    const uint64_t rowStart = h.imageOffset + static_cast<uint64_t>(y) * rowBytes;
    // The bytes the pixel's samples lie in: whole 32-bit words for 10-bit data.
    uint64_t at, size;
    if (packed) {
        const uint64_t bit = static_cast<uint64_t>(x) * 30;
        at = rowStart + bit / 32 * 4;
        size = bit % 32 > 2 ? 8 : 4;
    } else {
        at = rowStart + static_cast<uint64_t>(x) * (tenBit ? 4 : 6);
        size = tenBit ? 4 : 6;
    }
    if (at + size > h.fileSize) {
        p.fileError = "the pixel lies past the end of the file";
        return false;
    }
    uint8_t bytes[8] = {};
    const int fd = ::open(clip.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never waits on a pipe
    const bool read = fd >= 0 && ::pread(fd, bytes, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    if (fd >= 0) ::close(fd);
    if (!read) {
        p.fileError = "the file cannot be read";
        return false;
    }
    const auto order = h.bigEndian ? orvendian::ByteOrder::big : orvendian::ByteOrder::little;
    p.fileBits = h.bitDepth;
    if (!tenBit) {
        for (int c = 0; c < 3; ++c) p.file[c] = orvendian::Load16(bytes + 2 * c, order);
    } else if (packed) {
        // The row as one bit string, bit j being bit j mod 32 of word j / 32; R in the low bits.
        const uint64_t window = orvendian::Load32(bytes, order) |
                                (size == 8 ? uint64_t{orvendian::Load32(bytes + 4, order)} << 32 : 0);
        const uint64_t v = window >> (static_cast<uint64_t>(x) * 30 % 32);
        p.file[0] = v & 0x3FF, p.file[1] = (v >> 10) & 0x3FF, p.file[2] = (v >> 20) & 0x3FF;
    } else {
        const uint32_t w = orvendian::Load32(bytes, order);
        const int low = methodB ? 0 : 2;  // where B starts
        p.file[0] = (w >> (low + 20)) & 0x3FF, p.file[1] = (w >> (low + 10)) & 0x3FF, p.file[2] = (w >> low) & 0x3FF;
    }
    return true;
}

// The values a frame holds at (x, y) of the picture, by its layout.
PixelProbe::Delivered ReadDelivered(const hostlib::Frame& f, int x, int y) {
    PixelProbe::Delivered d;
    const hostlib::LayoutInfo* info = hostlib::FindLayout(f.args.layout);
    d.layout = hostlib::LayoutName(f.args.layout);
    if (!info || x >= f.args.width || y >= f.args.height || f.rowBytes <= 0) {
        d.error = "the frame's layout or size cannot be read";
        return d;
    }
    const int row = info->bottomUp ? f.args.height - 1 - y : y;
    const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(f.rowBytes) +
                               static_cast<std::size_t>(x) * static_cast<std::size_t>(info->bytesPerPixel);
    if (offset + static_cast<std::size_t>(info->bytesPerPixel) > f.bytes) {
        d.error = "the frame is smaller than its size";
        return d;
    }
    const char* px = f.pixels + offset;
    switch (info->layout) {
    case hostlib::Layout::BGRA8U: {
        const auto* b = reinterpret_cast<const uint8_t*>(px);
        d.values = {double(b[2]), double(b[1]), double(b[0]), double(b[3])};
        break;
    }
    case hostlib::Layout::BGRA15U: {
        uint16_t v[4];
        std::memcpy(v, px, sizeof v);
        d.values = {double(v[2]), double(v[1]), double(v[0]), double(v[3])};
        break;
    }
    case hostlib::Layout::BGRA32F: {
        float v[4];
        std::memcpy(v, px, sizeof v);
        d.values = {v[2], v[1], v[0], v[3]};
        d.isFloat = true;
        break;
    }
    case hostlib::Layout::RGB10: {
        uint32_t w;
        std::memcpy(&w, px, sizeof w);
        d.values = {double((w >> 22) & 0x3FF), double((w >> 12) & 0x3FF), double((w >> 2) & 0x3FF)};
        break;
    }
    }
    return d;
}

std::string Values(const PixelProbe::Delivered& d) {
    std::string text;
    for (std::size_t c = 0; c < d.values.size(); ++c)
        text += d.isFloat ? fmt::format("{}{} {:.6f}", c ? "  " : "", kChannelNames[c], d.values[c])
                          : fmt::format("{}{} {:.0f}", c ? "  " : "", kChannelNames[c], d.values[c]);
    return text;
}

} // namespace

PixelProbe ProbePixel(std::shared_ptr<hostlib::Plugin> plugin, const ClipReport& clip, int x, int y) {
    PixelProbe p;
    p.x = x, p.y = y;
    if (!clip.Ok() || clip.clipInfoResult != 0 || !clip.header) {
        p.error = "the clip cannot be decoded";
        return p;
    }
    if (x >= clip.width || y >= clip.height) {
        p.error = fmt::format("pixel {},{} is outside the {} x {} picture", x, y, clip.width, clip.height);
        return p;
    }
    ReadFileCodes(clip, x, y, p);
    auto session = hostlib::OpenClipSession(std::move(plugin), clip.path, clip.settingsPath);
    if (!session.Opened() || session.clipInfoResult != 0) {
        p.error = session.Opened() ? Failure("cannot decode", session.clipInfoResult) : session.OpenFailure();
        return p;
    }
    for (uint32_t layout : hostlib::OfferedLayouts(*session.clip, session.clip->Settings())) {
        hostlib::FramePtr frame;
        if (const int32_t r = session.clip->GetSourceFrame(layout, frame); r != 0 || !frame) {
            p.layouts.push_back({hostlib::LayoutName(layout), Failure("the request failed", r), {}, false});
            continue;
        }
        p.layouts.push_back(ReadDelivered(*frame, x, y));
    }
    session.clip->Close();
    return p;
}

void PrintPixelProbe(const PixelProbe& p) {
    fmt::print("  pixel           {},{} from the top-left (the file's first row is y 0)\n", p.x, p.y);
    if (!p.error.empty()) {
        fmt::print("    {}\n", p.error);
        return;
    }
    if (p.fileError.empty())
        fmt::print("    file codes    R {}  G {}  B {} ({}-bit)\n", p.file[0], p.file[1], p.file[2], p.fileBits);
    else
        fmt::print("    file codes    not read: {}\n", p.fileError);
    for (const auto& d : p.layouts) {
        if (d.error.empty()) fmt::print("    {:<13} {}\n", d.layout, Values(d));
        else fmt::print("    {:<13} {}\n", d.layout, d.error);
    }
}

Json PixelProbeToJson(const PixelProbe& p) {
    Json j = Json{{"x", p.x}, {"y", p.y}};
    if (!p.error.empty()) {
        j["error"] = JsonText(p.error);
        return j;
    }
    if (p.fileError.empty())
        j["file"] = Json{{"R", p.file[0]}, {"G", p.file[1]}, {"B", p.file[2]}, {"bits", p.fileBits}};
    else
        j["file"] = Json{{"error", p.fileError}};
    Json layouts = Json::object();
    for (const auto& d : p.layouts) {
        Json v = Json::object();
        if (!d.error.empty()) v["error"] = JsonText(d.error);
        for (std::size_t c = 0; c < d.values.size(); ++c) {
            if (d.isFloat) v[kChannelNames[c]] = d.values[c];
            else v[kChannelNames[c]] = static_cast<int64_t>(d.values[c]);
        }
        layouts[d.layout] = std::move(v);
    }
    j["layouts"] = std::move(layouts);
    return j;
}
