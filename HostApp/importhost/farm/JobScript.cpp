#include "JobScript.h"

#include "ShellQuote.h"

#include "RunRecords.h"

#include <fmt/core.h>

namespace farm {

namespace {

// The shell functions the rest uses, and the summary call.
std::string ScriptHead(const std::string& host, const std::string& logDir) {
    std::string t;
    t += "#!/bin/sh\n"
         "# Written by importhost farm submit. Task N of the job array converts chunk N of\n"
         "# the shot; run as \"SCRIPT summary JOBID\" it writes the job's summary.\n"
         "\n"
         "refuse() {\n"
         "    printf 'importhost farm: task %s refused: %s changed since the job was submitted\\n' \\\n"
         "        \"${SLURM_ARRAY_TASK_ID-}\" \"$1\" >&2\n"
         "    exit 1\n"
         "}\n"
         "# The frames are converted with the settings records as they were at submission.\n"
         "unchanged() {\n"
         "    [ \"$(sha256sum 2>/dev/null < \"$2\")\" = \"$1  -\" ] || refuse \"$2\"\n"
         "}\n"
         "absent() {\n"
         "    if [ -e \"$1\" ] || [ -L \"$1\" ]; then refuse \"$1\"; fi\n"
         "}\n"
         "\n"
         "if [ \"${1-}\" = summary ]; then\n";
    t += fmt::format("    exec {} farm summary \"${{2-}}\" --log-dir {}\n", host, ShellQuote(logDir));
    t += "fi\n\n";
    return t;
}

// Each task's frame runs, picked by the array task number.
std::string TaskCases(const JobPlan& plan) {
    std::string t;
    t += "case \"${SLURM_ARRAY_TASK_ID-}\" in\n";
    for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
        std::string runs;
        for (const FrameRun& r : plan.tasks[i].runs) {
            if (!runs.empty()) runs += ' ';
            runs += RunText(r, plan.step);
        }
        t += fmt::format("{}) runs='{}' ;;\n", i, runs);
    }
    t += "*)  printf 'importhost farm: this job has no task %s\\n' \"${SLURM_ARRAY_TASK_ID-}\" >&2\n"
         "    exit 2 ;;\n"
         "esac\n"
         "\n";
    return t;
}

// The records as they were at submission, and no frame with a new one.
std::string RecordChecks(const JobScriptInput& s, const std::string& host) {
    std::string t;
    for (const auto& r : s.records) {
        if (r.sha256.empty()) t += fmt::format("absent {}\n", ShellQuote(r.path));
        else t += fmt::format("unchanged {} {}\n", r.sha256, ShellQuote(r.path));
    }
    if (!s.records.empty()) t += "\n";
    // A frame that has gained a record of its own since would convert with it.
    std::string known;
    for (const auto& r : s.records) known += " --known " + ShellQuote(r.path);
    t += "for frames in $runs; do\n";
    t += fmt::format("    record=$({} farm check-records {} \"$frames\"{}) || refuse \"${{record:-a settings record}}\"\n",
                     host, ShellQuote(s.shot), known);
    t += "done\n\n";
    return t;
}

// One convert per run, ended cleanly on a cancel.
std::string ConvertRuns(const JobScriptInput& s, const std::string& host) {
    std::string t;
    std::string options;
    for (const auto& o : s.convertOptions) options += " " + ShellQuote(o);
    // Checked again as convert reads each record, so no save between the
    // checks above and the conversion goes unnoticed.
    for (const auto& r : s.records) options += " --held-record " + ShellQuote(HeldRecordText(r));
    if (!s.threadsGiven) {
        t += "threads=${SLURM_CPUS_ON_NODE:-1}\n";
        options += " --threads \"$threads\"";
    }
    t += "printf 'importhost farm: task %s: frames %s\\n' \"$SLURM_ARRAY_TASK_ID\" \"$runs\" >&2\n"
         "status=0\n"
         "# A cancelled task ends when its convert has: the summary, run after every\n"
         "# task has ended, then finds each image the convert finished.\n"
         "child=\n"
         "stop=\n"
         "trap 'stop=1; [ -z \"$child\" ] || kill -TERM \"$child\" 2>/dev/null' TERM INT\n"
         "for frames in $runs; do\n";
    t += fmt::format("    {} convert {} {} --frames \"$frames\" --skip-existing --quiet{} &\n", host,
                     ShellQuote(s.shot), ShellQuote(s.output), options);
    t += "    child=$!\n"
         "    wait \"$child\"\n"
         "    ran=$?\n"
         "    while kill -0 \"$child\" 2>/dev/null; do\n"
         "        wait \"$child\"\n"
         "        ran=$?\n"
         "    done\n"
         "    child=\n"
         "    [ \"$ran\" -eq 0 ] || status=1\n"
         "    [ -z \"$stop\" ] || break\n"
         "done\n"
         "printf 'importhost farm: task %s ended with exit status %s\\n' \"$SLURM_ARRAY_TASK_ID\" \"$status\" >&2\n"
         "exit \"$status\"\n";
    return t;
}

} // namespace

std::string JobScript(const JobScriptInput& s) {
    const std::string host = ShellQuote(s.importhost) + " --plugin " + ShellQuote(s.plugin);
    return ScriptHead(host, s.logDir) + TaskCases(s.plan) + RecordChecks(s, host) + ConvertRuns(s, host);
}

} // namespace farm
