#pragma once
// The command line of the Google Benchmark programs: the library's flags
// (--benchmark_filter=... and the rest), a program's own ones described
// before them in --help, and anything else refused (exit 2) before a
// benchmark runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

// Takes the library's flags out of argv; nullopt to go on, else the exit
// status after saying what is wrong. --help prints ownHelp, then the
// library's flags, and exits 0.
inline std::optional<int> InitializeBenchmarks(int& argc, char** argv, void (*ownHelp)()) {
    benchmark::Initialize(&argc, argv, ownHelp);
    if (!benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
    std::fprintf(stderr, "Run '%s --help' for more.\n", argv[0]);
    return 2;
}
