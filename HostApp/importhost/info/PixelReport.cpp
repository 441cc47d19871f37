/*
 * Measures a delivered frame, looks up single pixels, and turns both results into console text or
 * JSON. The frame figures come from a conversion that hands its frame to a callback, which unpacks
 * it into float planes and takes each channel's minimum, maximum and mean. The pixel lookup reads
 * the file's own codes, then opens the clip and requests a frame in each offered layout, so both
 * sides can be compared at one spot. Trouble travels as error text inside the results, and the
 * printers and JSON builders check it before using the figures.
 */
#include "PixelReport.h"

#include "DecodeRefusal.h"
#include "convert/FrameConversion.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/importer/ClipOpening.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fmt/core.h>
#include <limits>

namespace {

// Indexed by channel number, so the statistics and the delivered values must both be stored in
// this order, whatever order the frame uses.
constexpr const char* kChannelNames[] = {"R", "G", "B", "A"};

std::string Failure(const std::string& what, int32_t code) {
    return fmt::format("{}: {} (code {})", what, hostlib::ResultText(code), code);
}

} // namespace

// The conversion is given a sink, and the measuring happens inside its take callback. The callback
// writes to stats by reference, which holds because stats outlives the ConvertFrame call.
FrameStats MeasureFrame(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                        const ClipReport& clip) {
    FrameStats stats;
    ConversionOptions options;
    options.alpha = ClipHasAlpha(clip);
    stats.count = options.alpha ? 4 : 3;
    const hostlib::RawPixels pixels = hostlib::RawPixelsFor(16, true, options.alpha);
    FrameSink sink;
    sink.precisionBits = hostlib::RawPrecisionBits(pixels);
    sink.take = [&stats, pixels](const hostlib::Frame& frame, std::string& error) {
        const int w = frame.args.width, h = frame.args.height;
        // Sized from the same pixel description that EncodeRawFrame writes with, so the two must
        // not be changed apart.
        std::vector<uint8_t> planes(hostlib::RawFrameBytes(pixels, w, h));
        if (!hostlib::EncodeRawFrame(frame, pixels, planes.data())) {
            error = "the frame's layout or size cannot be read";
            return false;
        }
        stats.layout = hostlib::LayoutName(frame.args.layout);
        const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        constexpr int kPlaneOf[] = {2, 0, 1, 3};  // R, G, B, A in planes G, B, R, A
        for (int c = 0; c < stats.count; ++c) {
            // Planes lie one after another, each of count floats. For a 4 x 2 frame count is 8 and
            // a plane is 32 bytes, so G starts at 0, B at 32, R at 64 and A at 96.
            const uint8_t* plane = planes.data() + static_cast<std::size_t>(kPlaneOf[c]) * count * sizeof(float);
            // Starting from the infinities lets the first sample replace both bounds, also when
            // all levels are negative. Summing in double keeps the mean of millions of float
            // samples from drifting.
            double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // The planes hold little-endian floats in a byte buffer, so each is assembled from
                // its bytes and then reinterpreted, which works on a host of either byte order.
                const double v = std::bit_cast<float>(orvendian::LoadLittle32(plane + i * sizeof(float)));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
            }
            stats.channels[c] = {lo, hi, count ? sum / static_cast<double>(count) : 0.0};
        }
        return true;
    };
    ConversionResult r = ConvertFrame(std::move(plugin), answers, clip.path, {}, options, clip.settingsPath, &sink);
    // Callers must test error first: after a failure the channels may be unfilled.
    if (!r.ok) stats.error = r.message;
    return stats;
}

// Levels a conversion took far past white (up to the float range's end) in
// exponent form, every other one as it always was.
namespace {
// For example 0.5 gives 0.500000 and 2500000 gives 2.500000e+06, where fixed notation could run to
// some forty digits near the end of the float range.
std::string StatLevel(double v) { return std::abs(v) < 1e6 ? fmt::format("{:.6f}", v) : fmt::format("{:.6e}", v); }
} // namespace

void PrintFrameStats(const FrameStats& s) {
    if (!s.error.empty()) {
        fmt::print("  stats           none: {}\n", s.error);
        return;
    }
    fmt::print("  stats           {} delivered, on the 0..1 scale of a float image\n", s.layout);
    for (int c = 0; c < s.count; ++c)
        fmt::print("    {}             min {}  max {}  mean {}\n", kChannelNames[c], StatLevel(s.channels[c].min),
                   StatLevel(s.channels[c].max), StatLevel(s.channels[c].mean));
}

Json FrameStatsToJson(const FrameStats& s) {
    if (!s.error.empty()) return Json{{"error", JsonText(s.error)}};
    Json j = Json{{"layout", s.layout}};
    for (int c = 0; c < s.count; ++c)
        j[kChannelNames[c]] = Json{{"min", s.channels[c].min}, {"max", s.channels[c].max}, {"mean", s.channels[c].mean}};
    return j;
}

// Accepts exactly two non-negative decimal integers around the first comma: "12,7" gives 12 and 7.
// "12", "12,", "-1,2", "1, 2" and "1,2,3" are refused, as is a number too large for int. x may
// already be written when the result is false.
bool ParsePixel(const std::string& text, int& x, int& y) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    auto whole = [](std::string_view s, int& v) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars stops quietly at the first character it cannot use, so the end check is what
        // refuses trailing text such as "7px".
        return ec == std::errc() && end == s.data() + s.size() && !s.empty() && v >= 0;
    };
    const std::string_view all(text);
    return whole(all.substr(0, comma), x) && whole(all.substr(comma + 1), y);
}

namespace {

// The values a frame holds at (x, y) of the picture, by its layout.
PixelProbe::Delivered ReadDelivered(const hostlib::Frame& f, int x, int y) {
    PixelProbe::Delivered d;
    const hostlib::LayoutInfo* info = hostlib::FindLayout(f.args.layout);
    d.layout = hostlib::LayoutName(f.args.layout);
    if (!info || x >= f.args.width || y >= f.args.height || f.rowBytes <= 0) {
        d.error = "the frame's layout or size cannot be read";
        return d;
    }
    // A bottom-up layout stores the last picture row first: at height 1080, y 0 is stored row
    // 1079.
    const int row = info->bottomUp ? f.args.height - 1 - y : y;
    // Rows are stepped by rowBytes rather than width times pixel size, since a row may be padded.
    const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(f.rowBytes) +
                               static_cast<std::size_t>(x) * static_cast<std::size_t>(info->bytesPerPixel);
    // Tested before any pixel byte is read, so a buffer shorter than its stated size gives an
    // error and not a read past its end.
    if (offset + static_cast<std::size_t>(info->bytesPerPixel) > f.bytes) {
        d.error = "the frame is smaller than its size";
        return d;
    }
    const char* px = f.pixels + offset;
    switch (info->layout) {
    case hostlib::Layout::BGRA8U: {
        const auto* b = reinterpret_cast<const uint8_t*>(px);
        // Blue is stored first, so indexes 2, 1, 0, 3 bring the samples into R, G, B, A order; the
        // next two cases do the same.
        d.values = {double(b[2]), double(b[1]), double(b[0]), double(b[3])};
        break;
    }
    case hostlib::Layout::BGRA15U: {
        uint16_t v[4];
        // Copied out because the byte offset need not be aligned for the wider sample type.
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
        // Red is in bits 22 to 31, green in 12 to 21, blue in 2 to 11, and the lowest two bits are
        // ignored. 0xFFE00000 gives R 1023, G 512, B 0. Only three values are stored, so no alpha
        // is printed.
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

// An error in p.error means that nothing was probed. A file that cannot be read or a layout that
// fails is noted in its own entry instead, and the rest is still filled in.
PixelProbe ProbePixel(std::shared_ptr<hostlib::Plugin> plugin, const ClipReport& clip, int x, int y) {
    PixelProbe p;
    p.x = x, p.y = y;
    if (!clip.Ok() || clip.clipInfoResult != 0 || !clip.header) {
        p.error = "the clip cannot be decoded";
        return p;
    }
    // The coordinates are checked against the picture before the file or the importer is asked;
    // ParsePixel has already ruled out negative ones.
    if (x >= clip.width || y >= clip.height) {
        p.error = fmt::format("pixel {},{} is outside the {} x {} picture", x, y, clip.width, clip.height);
        return p;
    }
    p.file = hostlib::importer::ReadFileCodes(clip.path, *clip.header, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    auto session = hostlib::importer::OpenClipSession(std::move(plugin), clip.path, clip.settingsPath);
    if (!session.Opened() || session.clipInfoResult != 0) {
        // A session can open and still refuse its clip info, so the two cases are worded apart.
        p.error = session.Opened() ? "cannot decode: " + DecodeRefusal(session) : session.OpenFailure();
        return p;
    }
    for (uint32_t layout : hostlib::OfferedLayouts(*session.clip, session.clip->Settings())) {
        hostlib::FramePtr frame;
        // A zero result without a frame also counts as a failure, because the frame is
        // dereferenced below.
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
    if (p.file.error.empty()) {
        std::string codes;
        // codes is still empty at the first sample, which is how the separator is left out there.
        for (const auto& [name, v] : p.file.samples)
            codes += p.file.isFloat ? fmt::format("{}{} {:.6f}", codes.empty() ? "" : "  ", name, v)
                                    : fmt::format("{}{} {:.0f}", codes.empty() ? "" : "  ", name, v);
        fmt::print("    file codes    {} ({})\n", codes, p.file.isFloat ? "float" : fmt::format("{}-bit", p.file.bits));
    } else {
        fmt::print("    file codes    not read: {}\n", p.file.error);
    }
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
    if (p.file.error.empty()) {
        Json file = Json::object();
        for (const auto& [name, v] : p.file.samples) {
            // Float samples keep their fraction; integer codes are cast so that they appear in the
            // JSON as whole numbers.
            if (p.file.isFloat) file[name] = v;
            else file[name] = static_cast<int64_t>(v);
        }
        file["bits"] = p.file.bits;
        if (p.file.isFloat) file["float"] = true;
        j["file"] = std::move(file);
    } else {
        j["file"] = Json{{"error", p.file.error}};
    }
    Json layouts = Json::object();
    for (const auto& d : p.layouts) {
        Json v = Json::object();
        if (!d.error.empty()) v["error"] = JsonText(d.error);
        // An entry with an error has no values, so its object holds the error alone.
        for (std::size_t c = 0; c < d.values.size(); ++c) {
            if (d.isFloat) v[kChannelNames[c]] = d.values[c];
            else v[kChannelNames[c]] = static_cast<int64_t>(d.values[c]);
        }
        layouts[d.layout] = std::move(v);
    }
    j["layouts"] = std::move(layouts);
    return j;
}
