// Clip bytes -> importhost's info reports as the command makes them: the
// clip's report, --stats, --pixel at the corner and at a point the input
// picks, their JSON, and the delivered frame written as PNG and EXR. Every
// document is JSON, every write leaves a whole image or nothing.
#include "FuzzHost.h"

#include "ClipReport.h"
#include "convert/FrameConversion.h"
#include "info/PixelReport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void CheckJson(const Json& doc, const char* what) {
    if (!nlohmann::json::accept(JsonLine(doc))) Fail(std::string(what) + ": the JSON line does not parse");
}

// The fuzz run is one command: its answers last as long as the importer.
hostlib::importer::DialogAnswers& Answers() {
    static hostlib::importer::DialogAnswers answers(fuzzhost::Importer());
    return answers;
}

void Write(const std::shared_ptr<hostlib::Plugin>& plugin, const std::string& clip, const std::string& name,
           const ConversionOptions& options) {
    const std::string out = fuzzhost::ScratchFolder() + "/" + name;
    std::error_code ec;
    std::filesystem::remove(out, ec);
    const ConversionResult r = ConvertFrame(plugin, Answers(), clip, out, options);
    const bool there = std::filesystem::exists(out, ec);
    if (r.ok != there) Fail(name + (r.ok ? ": written without a file" : ": failed (" + r.message + ") and left a file"));
    if (!r.ok && r.message.empty()) Fail(name + ": failed without a reason");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzhost::MemoryFile clip;
    clip.Assign({data, size});
    const auto plugin = fuzzhost::Importer();
    InspectOptions inspect;
    inspect.decodeFrame = true;
    const ClipReport r = InspectClip(plugin, clip.Path(), inspect);
    Json doc = ClipReportToJson(r, Answers());
    CheckJson(doc, "info --json");
    if (!r.Ok()) return 0;

    const FrameStats stats = MeasureFrame(plugin, Answers(), r);
    doc["stats"] = FrameStatsToJson(stats);
    const int x = static_cast<int>(size % 37), y = static_cast<int>(size / 37 % 11);
    for (auto [px, py] : {std::pair{0, 0}, std::pair{x, y}}) {
        const PixelProbe probe = ProbePixel(plugin, r, px, py);
        if (px >= r.width || py >= r.height) {
            if (probe.error.empty()) Fail("a pixel outside the picture probed without an error");
        }
        doc["pixel"] = PixelProbeToJson(probe);
    }
    CheckJson(doc, "info --stats --pixel --json");

    if (r.clipInfoResult != 0) return 0;
    ConversionOptions eight, half;
    eight.depth = 8;
    half.half = true;
    Write(plugin, clip.Path(), "f.png", {});
    Write(plugin, clip.Path(), "f8.png", eight);
    Write(plugin, clip.Path(), "f.exr", {});
    Write(plugin, clip.Path(), "fh.exr", half);
    return 0;
}
