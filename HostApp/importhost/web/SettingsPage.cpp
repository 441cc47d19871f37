#include "SettingsPage.h"

#include "ShotInput.h"
#include "../lut/ConversionTable.h"
#include "hostlib/HeaderPeek.h"
#include "hostlib/Clip.h"
#include "hostlib/ClipSession.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/dialog/SettingsDialogRun.h"
#include "hostlib/importer/DialogControls.h"
#include "orvui/controls/UI_NumberEdit.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace {

using hostlib::dialog::DialogAction;
using hostlib::dialog::WebViewState;

constexpr int kHistogramBins = 1024;
constexpr int kCurvePoints = 1024;

// The box average of the source pixels (n channels) each output pixel covers.
std::vector<uint8_t> FitPixels(const std::vector<uint8_t>& rgb, int n, int w, int h, int maxW, int maxH, int& ow,
                               int& oh) {
    const auto un = static_cast<std::size_t>(n);
    const double scale = (maxW <= 0 || maxH <= 0) ? 1.0 : std::min({1.0, double(maxW) / w, double(maxH) / h});
    ow = std::max(1, static_cast<int>(std::lround(w * scale)));
    oh = std::max(1, static_cast<int>(std::lround(h * scale)));
    if (ow == w && oh == h) return rgb;
    std::vector<uint8_t> out(static_cast<std::size_t>(ow) * oh * un);
    std::vector<int> x0(static_cast<std::size_t>(ow) + 1);
    for (int x = 0; x <= ow; ++x) x0[x] = static_cast<int>(static_cast<int64_t>(x) * w / ow);
    RunParallel(static_cast<std::size_t>(oh), DefaultThreads(), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        std::vector<uint32_t> sum(static_cast<std::size_t>(ow) * un);
        const int ya = static_cast<int>(static_cast<int64_t>(y) * h / oh);
        const int yb = std::max(ya + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / oh));
        for (int sy = ya; sy < yb; ++sy) {
            const uint8_t* row = rgb.data() + static_cast<std::size_t>(sy) * w * un;
            for (int x = 0; x < ow; ++x)
                for (int sx = x0[x]; sx < std::max(x0[x] + 1, x0[x + 1]); ++sx)
                    for (std::size_t c = 0; c < un; ++c) sum[un * x + c] += row[un * sx + c];
        }
        uint8_t* o = out.data() + static_cast<std::size_t>(y) * ow * un;
        for (int x = 0; x < ow; ++x) {
            const uint32_t count = static_cast<uint32_t>((yb - ya) * std::max(1, x0[x + 1] - x0[x]));
            for (std::size_t c = 0; c < un; ++c)
                o[un * x + c] = static_cast<uint8_t>((sum[un * x + c] + count / 2) / count);
        }
    });
    return out;
}

// The host's 8-bit RGB or RGBA of a frame, top row first, in bands of rows
// at once: each band is a frame of its own to the encoder.
bool ToPixels8(const hostlib::Frame& f, hostlib::RawPixels pixels, std::vector<uint8_t>& rgb) {
    const hostlib::LayoutInfo* info = hostlib::FindLayout(f.args.layout);
    const int w = f.args.width, h = f.args.height;
    if (!info || w <= 0 || h <= 0 || f.rowBytes <= 0 ||
        f.bytes < static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(h))
        return false;
    rgb.resize(hostlib::RawFrameBytes(pixels, w, h));
    const std::size_t pixelBytes = pixels == hostlib::RawPixels::RGBA ? 4 : 3;
    constexpr int kBandRows = 64;
    const int bands = (h + kBandRows - 1) / kBandRows;
    std::atomic<bool> ok{true};
    RunParallel(static_cast<std::size_t>(bands), DefaultThreads(), [&](std::size_t b) {
        const int first = static_cast<int>(b) * kBandRows, rows = std::min(kBandRows, h - first);
        hostlib::Frame band = f;
        band.args.height = rows;
        band.pixels = f.pixels + static_cast<std::size_t>(first) * static_cast<std::size_t>(f.rowBytes);
        band.bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(f.rowBytes);
        // A bottom-up band's rows are the image's rows h - first - rows and on.
        const int imageRow = info->bottomUp ? h - first - rows : first;
        uint8_t* out = rgb.data() + static_cast<std::size_t>(imageRow) * static_cast<std::size_t>(w) * pixelBytes;
        if (!hostlib::EncodeRawFrame(band, pixels, out)) ok = false;
    });
    return ok;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void OnPngFlush(png_structp) {}

// Quick to make rather than small: it only crosses the loopback interface.
bool EncodePng(const std::vector<uint8_t>& rgb, int n, int w, int h, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, OnPngWrite, OnPngFlush);
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 n == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * w * n));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

double ControlValue(orvui::ui::UI_Dialog& dialog, const char* id) {
    auto node = dialog.FindNode(id, true);
    auto* edit = dynamic_cast<orvui::controls::UI_NumberEdit*>(node.get());
    return edit ? edit->GetValue() : std::nan("");
}

// What the views keep between requests: the frame last opened (one: a shot
// scrubbed through keeps no file open per frame), the frames' histograms,
// the last curve.
struct PageState {
    SettingsPageInput input;
    int openFrame = -1;
    std::unique_ptr<hostlib::ClipSession> session;
    std::map<int, std::string> histograms;
    std::vector<uint8_t> curveRecord;
    std::string curve;

    hostlib::Clip* ClipOf(int frame, std::string& error) {
        if (frame != openFrame || !session) {
            session.reset();  // closes the last frame before the next is opened
            openFrame = frame;
            session = std::make_unique<hostlib::ClipSession>(
                hostlib::OpenClipSession(input.plugin, input.framePaths[static_cast<std::size_t>(frame)]));
        }
        if (!session->Opened() || !session->clip || !session->clip->Settings()) {
            error = fmt::format("{}: {}", input.frameNames[static_cast<std::size_t>(frame)], session->OpenFailure());
            return nullptr;
        }
        return session->clip.get();
    }

    std::string Histogram(int frame) {
        if (auto it = histograms.find(frame); it != histograms.end()) return it->second;
        nlohmann::json j = nullptr;
        std::string error;
        // The codes as the importer reads them: its float frame under the
        // defaults (code / top code), on a clip of its own.
        hostlib::Clip clip(input.plugin);
        const int32_t size = hostlib::dialog::SettingsRecordSize(*input.plugin);
        const int depth = TableDepth(input.bitDepth);
        if (depth < 1 || depth > 16) return histograms[frame] = "null";
        const uint32_t top = (1u << depth) - 1;
        hostlib::FramePtr f;
        if (size > 0 && clip.Open(input.framePaths[static_cast<std::size_t>(frame)]) == 0) {
            clip.SetSettings(std::vector<uint8_t>(static_cast<std::size_t>(size)));
            if (clip.SettingsDialog(true) == 0 && clip.GetClipInfo() == 0 &&
                clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), f) == 0 && f) {
                const int binWidth = std::max<int>(1, static_cast<int>((top + 1) / kHistogramBins));
                const int bins = static_cast<int>((top + 1) / static_cast<uint32_t>(binWidth));
                std::vector<std::vector<uint32_t>> counts(3, std::vector<uint32_t>(static_cast<std::size_t>(bins)));
                for (int y = 0; y < f->args.height; ++y) {
                    const char* row = f->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f->rowBytes);
                    for (int x = 0; x < f->args.width; ++x) {
                        float px[4];
                        std::memcpy(px, row + 16 * x, sizeof px);
                        for (int c = 0; c < 3; ++c) {
                            const float v = px[2 - c];  // BGRA
                            const double code = std::isfinite(v) ? std::clamp(std::round(double(v) * top), 0.0, double(top)) : 0;
                            ++counts[static_cast<std::size_t>(c)][static_cast<std::size_t>(code) / static_cast<std::size_t>(binWidth)];
                        }
                    }
                }
                j = {{"top", top}, {"binWidth", binWidth}, {"bins", counts}};
            }
        }
        return histograms[frame] = j.dump();
    }

    std::string Curve(const std::vector<uint8_t>& record) {
        if (record == curveRecord && !curve.empty()) return curve;
        ConversionTable table;
        std::string error;
        nlohmann::json j = nullptr;
        if (ImporterConversionTable(input.plugin, input.bitDepth, record, table, error)) {
            const uint32_t top = table.TopCode();
            const uint32_t step = std::max<uint32_t>(1, (top + 1) / kCurvePoints);
            std::vector<uint32_t> codes;
            std::vector<float> values;
            // JSON has no infinities: an overflowed level plots as the largest float.
            auto plotted = [](float v) {
                return std::isnan(v) ? 0.0f : std::clamp(v, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
            };
            for (uint32_t c = 0; c <= top; c += step) {
                codes.push_back(c);
                values.push_back(plotted(table.levels[c]));
            }
            if (codes.back() != top) {
                codes.push_back(top);
                values.push_back(plotted(table.levels[top]));
            }
            j = {{"top", top}, {"codes", codes}, {"values", values}};
        } else {
            j = {{"error", error}};
        }
        curveRecord = record;
        return curve = j.dump();
    }
};

} // namespace

bool PreviewPng(hostlib::Clip& clip, const std::vector<uint8_t>& record, int maxWidth, int maxHeight, bool hasAlpha,
                bool alphaAlone, std::string& png, std::string& error) {
    if (alphaAlone && !hasAlpha) {
        error = "this frame has no alpha";
        return false;
    }
    const auto offered = hostlib::OfferedLayouts(clip, record.data());
    if (offered.empty()) {
        error = "the importer offers no layout for these settings";
        return false;
    }
    hostlib::FramePtr frame;
    if (const int32_t r = clip.GetSourceFrame(offered.front(), record.data(), frame); r != 0 || !frame) {
        error = fmt::format("the importer delivers no frame: {} (code {})", hostlib::ResultText(r), r);
        return false;
    }
    const int w = frame->args.width, h = frame->args.height;
    std::vector<uint8_t> pixels;
    if (!ToPixels8(*frame, hasAlpha ? hostlib::RawPixels::RGBA : hostlib::RawPixels::RGB24, pixels)) {
        error = "the frame's layout cannot be shown";
        return false;
    }
    frame.reset();
    int n = hasAlpha ? 4 : 3;
    if (alphaAlone) {
        // The coverage as grey: a matte as it is, whatever the colour under it.
        for (std::size_t i = 0, o = 0; i < pixels.size(); i += 4, o += 3)
            pixels[o] = pixels[o + 1] = pixels[o + 2] = pixels[i + 3];
        pixels.resize(pixels.size() / 4 * 3);
        n = 3;
    }
    int ow = 0, oh = 0;
    const auto fitted = FitPixels(pixels, n, w, h, maxWidth, maxHeight, ow, oh);
    png.clear();
    if (!EncodePng(fitted, n, ow, oh, png)) {
        error = "the preview could not be encoded";
        return false;
    }
    return true;
}

hostlib::dialog::WebViews MakeSettingsViews(const SettingsPageInput& input) {
    auto page = std::make_shared<PageState>();
    page->input = input;
    hostlib::dialog::WebViews views;
    views.frameNames = input.frameNames;
    views.snapshot = [page](orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& played) {
        // The record OK would store now: the importer's own dialog, run on
        // the opening record with the same actions, then OK.
        auto actions = played;
        actions.push_back(DialogAction::PressOk());
        const auto run = hostlib::dialog::RunScriptedSettingsDialog(*page->input.plugin, page->input.record, actions);
        WebViewState s;
        // Values OK refuses give no record: nothing is drawn for them, so no
        // view shows other values than the fields.
        if (run.answer == 0 && run.ended == orvui::ui::DialogResult::kOk) s.record = run.record;
        else s.blocked = !run.alert.empty() ? run.alert : !run.refusal.empty() ? run.refusal : "OK is refused";
        namespace control = hostlib::importer::control;
        for (auto [name, id] : {std::pair{"black", control::kInputBlack}, std::pair{"white", control::kInputWhite}})
            if (const double v = ControlValue(dialog, id); std::isfinite(v)) s.marks[name] = v;
        return s;
    };
    views.preview = [page](const WebViewState& s, int frame, int w, int h, bool alpha, std::string& png,
                           std::string& error) {
        if (!s.blocked.empty()) {
            error = s.blocked;
            return false;
        }
        hostlib::Clip* clip = page->ClipOf(frame, error);
        if (!clip) return false;
        const auto header = hostlib::PeekHeader(page->input.framePaths[static_cast<std::size_t>(frame)], error);
        return header && PreviewPng(*clip, s.record, w, h, hostlib::HasAlpha(*header), alpha, png, error);
    };
    views.plots = [page](const WebViewState& s, int frame) {
        const std::string curve =
            s.blocked.empty() ? page->Curve(s.record) : nlohmann::json{{"error", s.blocked}}.dump();
        return R"({"curve":)" + curve + R"(,"histogram":)" + page->Histogram(frame) + "}";
    };
    return views;
}

boost::shared_ptr<hostlib::dialog::WebDialogSupplier>
OpenSettingsPage(const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& session,
                 const std::string& subjectLabel, const std::string& argument,
                 std::vector<hostlib::dialog::DialogAction> opening, int port, bool open) {
    SettingsPageInput in;
    in.plugin = plugin;
    in.subjectLabel = subjectLabel;
    in.subjectName = argument;
    in.record = session.clip->SettingsBytes();
    std::string error;
    const auto header = hostlib::PeekHeader(session.path, error);
    if (!header) {
        fmt::print(stderr, "importhost: {}: {}\n", session.path, error);
        return nullptr;
    }
    in.bitDepth = header->bitDepth;
    const ShotInput shot = ResolveShotInput(argument, {});
    if (shot.IsSequence()) {
        for (const auto& f : shot.frames) {
            if (!f.exists) continue;
            in.framePaths.push_back(f.path);
            in.frameNames.push_back(std::to_string(f.number));
        }
    }
    if (in.framePaths.empty()) {
        in.framePaths.push_back(session.path);
        in.frameNames.push_back(argument);
    }
    auto views = MakeSettingsViews(in);
    views.opening = std::move(opening);
    auto web = boost::make_shared<hostlib::dialog::WebDialogSupplier>(std::move(views), in.subjectLabel,
                                                                     in.subjectName);
    if (!web->Listen(port, error)) {
        fmt::print(stderr, "importhost: {}\n", error);
        return nullptr;
    }
    // A reader of the address that closed the pipe (`url=$(... | head -1)`)
    // makes later writes fail, not end the run before its record is stored.
    std::signal(SIGPIPE, SIG_IGN);
    fmt::print("{}\n", web->Address());
    std::fflush(stdout);
    if (open && !web->OpenInBrowser())
        fmt::print(stderr, "importhost: no desktop browser to open; open the address above\n");
    fmt::print(stderr, "{}: the settings dialog is served at the address above; Ctrl-C ends it, saving nothing\n",
               argument);
    return web;
}
