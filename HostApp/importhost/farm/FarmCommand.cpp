#include "FarmCommand.h"

#include "JobPlan.h"
#include "RecordCheck.h"

#include "hostlib/ImageWriter.h"

#include <fmt/core.h>
#include <memory>

namespace {

constexpr const char* kSubmitExitHelp =
    "Exit status: 0 submitted (or every image is there already: nothing to submit); 1 not submitted (no frames, "
    "Slurm refused or could not be reached); 2 wrong options or names.";
constexpr const char* kStatusExitHelp =
    "Exit status: 0 every frame converted; 1 some frame failed or is missing, or the job's files cannot be found; "
    "2 wrong options; 3 still running.";

} // namespace

void AddFarmCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto* farmCmd = app.add_subcommand("farm", "convert a shot on a Slurm cluster as a job array, and follow the job");
    farmCmd->require_subcommand(1);

    auto a = std::make_shared<farm::SubmitArgs>();
    auto* submit = farmCmd->add_subcommand(
        "submit", "submit the conversion of a shot's frames whose images are not there yet, in chunks, as one job "
                  "array; prints the job id");
    submit->add_option("SHOT", a->shot, "the shot, such as shot.######.dpx")->required();
    submit->add_option("OUTPUT", a->output, "images to write, such as out.######.exr or out.######.png")->required();
    submit->add_option("--frames", a->frames, "frames of the shot: FIRST-LAST or FIRST-LAST:STEP (default: on disk)");
    submit->add_option("--chunk", a->chunk, fmt::format("frames per task (default: {})", farm::kDefaultChunk))
        ->check(WholeNumberAtLeast("--chunk", 1));
    submit->add_option("--partition", a->partition, "Slurm partition to run in (default: the cluster's)");
    submit->add_option("--time", a->time, "time limit of each task, as sbatch --time takes it");
    submit->add_option("--sbatch", a->sbatch, "one more sbatch option for the job, as --sbatch=--qos=high (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    submit->add_option("--log-dir", a->logDir,
                       "folder for the job's script, task logs and summary (default: farm-logs beside the output)");
    submit->add_flag("--dry-run", a->dryRun, "print the job's script and the sbatch commands, and submit nothing");
    submit->add_option("--layout", a->layout, "frame layout to ask for (as convert)")
        ->check(OneOf("--layout", {"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    submit->add_option("--preset", a->preset, "settings preset instead of the stored settings (as convert)")
        ->check(PresetChoice());
    submit->add_option("--depth", a->depth, "PNG bits per sample (as convert)")->check(OneOf("--depth", {"8", "16"}));
    submit->add_flag("--half", a->half, "EXR with half-float channels (as convert)");
    submit->add_option("--compression", a->compression,
                       fmt::format("EXR compression: {}, dwaa:QUALITY or dwab:QUALITY with QUALITY 0 to {} "
                                   "(as convert)", hostlib::ExrCompressionChoices(), hostlib::kMostDwaQuality));
    submit->add_option("--threads", a->threads, "host threads per task (default: the CPUs Slurm gives the task)")
        ->check(WholeNumberAtLeast("--threads", 0));
    submit->footer(kSubmitExitHelp);
    submit->callback([submit, &ctx, &run, a] { run = [submit, &ctx, a] { return farm::RunSubmit(*submit, ctx, *a); }; });

    auto s = std::make_shared<farm::StatusArgs>();
    auto* status = farmCmd->add_subcommand(
        "status", "where a submitted job is: tasks running, frames converted, failures with their reasons");
    status->add_option("JOBID", s->job, "the job id farm submit printed")->required();
    status->add_option("--log-dir", s->logDir, "the job's log folder, if it was not submitted from here");
    status->footer(kStatusExitHelp);
    status->callback([status, &run, s] { run = [status, s] { return farm::RunStatus(*status, *s); }; });

    // Run by the job's final task, not by people.
    auto* summary = farmCmd->add_subcommand("summary", "");
    summary->group("");
    summary->add_option("JOBID", s->job)->required();
    summary->add_option("--log-dir", s->logDir)->required();
    summary->callback([summary, &run, s] { run = [summary, s] { return farm::RunSummary(*summary, *s); }; });

    // Run by each task before it converts, not by people.
    auto c = std::make_shared<farm::RecordCheckArgs>();
    auto* check = farmCmd->add_subcommand("check-records", "");
    check->group("");
    check->add_option("SHOT", c->shot)->required();
    check->add_option("FRAMES", c->runs)->required();
    check->add_option("--known", c->known)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    check->callback([&run, c] { run = [c] { return farm::RunRecordCheck(*c); }; });
}
