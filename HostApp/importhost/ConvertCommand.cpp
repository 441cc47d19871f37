// importhost convert: a clip's frame to a PNG or EXR image.
#include "Commands.h"
#include "FrameConversion.h"

#include <fmt/core.h>

namespace {

struct ConvertArgs {
    std::string input, output;
    ConversionOptions options;
};

int RunConvert(const AppContext& ctx, const ConvertArgs& a) {
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    ConversionResult r = ConvertFrame(plugin, a.input, a.output, a.options);
    plugin->Call(1, nullptr, nullptr);
    if (!r.ok) {
        fmt::print(stderr, "importhost: {}: {}\n", a.input, r.message);
        return 1;
    }
    fmt::print("{} -> {}\n", a.input, a.output);
    return 0;
}

} // namespace

void AddConvertCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<ConvertArgs>();
    auto* cmd = app.add_subcommand("convert", "convert a clip's frame to PNG (8 or 16-bit) or EXR (float)");
    cmd->add_option("input", a->input, "DPX or Cineon file")->required();
    cmd->add_option("output", a->output, "image to write, .png or .exr")->required();
    cmd->add_option("--layout", a->options.layout, "frame layout to ask for")
        ->check(CLI::IsMember({"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    cmd->add_option("--preset", a->options.preset, "settings preset for this run instead of the stored settings")
        ->check(CLI::IsMember({"standard", "video", "full-range", "over-range"}));
    cmd->add_flag("--half", a->options.half, "EXR with half-float channels");
    cmd->callback([&ctx, &run, a] { run = [&ctx, a] { return RunConvert(ctx, *a); }; });
}
