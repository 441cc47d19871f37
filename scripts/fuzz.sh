#!/usr/bin/env bash
# Builds the fuzz preset and runs one fuzz target for as long as asked:
#
#   scripts/fuzz.sh TARGET [SECONDS]     (default 60 s)
#   scripts/fuzz.sh --ci [RUNS]          every target, deterministically (-seed=1)
#   scripts/fuzz.sh --list
#
# Targets: clip_open frame_request settings_block layout_script sidecar shot_names
# info_reports settings_text farm_files record_order widened_forms.
# New corpus entries and crashes go to a scratch folder outside the repository
# (FUZZ_SCRATCH, default a fresh folder under $TMPDIR), whose path is printed.
# FUZZ_BUILD_DIR builds elsewhere than build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

targets=(clip_open frame_request settings_block layout_script sidecar shot_names info_reports settings_text farm_files
    record_order widened_forms)
build="${FUZZ_BUILD_DIR:-build/fuzz}"

usage() {
    echo "usage: scripts/fuzz.sh TARGET [SECONDS] | --ci [RUNS] | --list" >&2
    echo "targets: ${targets[*]}" >&2
    exit 2
}

[ $# -ge 1 ] || usage
case "$1" in
--list)
    printf '%s\n' "${targets[@]}"
    exit 0
    ;;
--ci) mode=ci ;;
*)
    mode=one
    printf '%s\n' "${targets[@]}" | grep -qx -- "$1" || usage
    ;;
esac

bash scripts/install-deps.sh
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz -j "$(nproc)"

scratch="${FUZZ_SCRATCH:-$(mktemp -d "${TMPDIR:-/tmp}/importer-fuzz.XXXXXX")}"
case "$(realpath -m "$scratch")/" in
"$repo"/*) echo "fuzz.sh: the scratch folder must lie outside the repository" >&2; exit 2 ;;
esac
mkdir -p "$scratch/seeds"
"$build/bin/make_fuzz_seeds" "$scratch/seeds"

# Seeds, dictionary and input size of a target, in the arrays seeds/options.
target_setup() {
    local clips=("$scratch/seeds/clip" tests/data/peers tests/data/kinds tests/data/bad samples)
    case "$1" in
    clip_open | frame_request)
        seeds=("${clips[@]}")
        options=(-dict=tests/fuzz/dict/clip.dict -max_len=262144)
        ;;
    settings_block)
        seeds=("$scratch/seeds/settings")
        options=(-dict=tests/fuzz/dict/settings.dict -max_len=64)
        ;;
    sidecar)
        seeds=("$scratch/seeds/sidecar")
        options=(-dict=tests/fuzz/dict/settings.dict -max_len=8192)
        ;;
    layout_script)
        seeds=("$scratch/seeds/layout" Resources)
        options=(-dict=tests/fuzz/dict/layout.dict -max_len=16384)
        ;;
    shot_names)
        seeds=("$scratch/seeds/shot")
        options=(-dict=tests/fuzz/dict/shot.dict -max_len=512)
        ;;
    info_reports)
        seeds=("${clips[@]}")
        options=(-dict=tests/fuzz/dict/clip.dict -max_len=65536)
        ;;
    settings_text)
        seeds=("$scratch/seeds/sidecar")
        options=(-dict=tests/fuzz/dict/settings.dict -max_len=64)
        ;;
    farm_files)
        seeds=("$scratch/seeds/farm")
        options=(-max_len=16384)
        ;;
    record_order)
        seeds=("$scratch/seeds/order")
        options=(-dict=tests/fuzz/dict/settings.dict -max_len=1024)
        ;;
    widened_forms)
        seeds=("$scratch/seeds/forms")
        options=(-max_len=512)
        ;;
    esac
    # A frame request of a 2 KB file that allocates gigabytes is a crash:
    # no single block over 128 MB, and the whole process (ASan's own memory
    # included) under 1 GB.
    options+=(-rss_limit_mb=1024 -malloc_limit_mb=128 -timeout=20)
}

# run_target NAME LIBFUZZER-OPTIONS...: corpus and crashes in the scratch folder.
run_target() {
    local name="$1"
    shift
    target_setup "$name"
    local corpus="$scratch/corpus/$name" crashes="$scratch/crashes/$name"
    mkdir -p "$corpus" "$crashes"
    "$build/bin/fuzz_$name" "${options[@]}" "$@" -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}"
}

if [ "$mode" = one ]; then
    seconds="${2:-60}"
    echo "fuzzing $1 for $seconds s; corpus and crashes in $scratch" >&2
    status=0
    run_target "$1" -max_total_time="$seconds" -print_final_stats=1 || status=$?
    echo "scratch folder: $scratch" >&2
    exit "$status"
fi

# CI: each target from its seeds with a fixed seed and a fixed number of runs
# (about 30 s each on a 2-core machine), one after the other.
runs="${2:-}"
failed=()
for name in "${targets[@]}"; do
    # Runs for about 20 s each here (their exec/s under ASan), so ~30 s on CI.
    case "$name" in
    frame_request) n="${runs:-5000}" ;;
    settings_block) n="${runs:-4000}" ;;
    sidecar) n="${runs:-15000}" ;;
    clip_open) n="${runs:-250000}" ;;
    layout_script) n="${runs:-200000}" ;;
    shot_names) n="${runs:-150000}" ;;
    info_reports) n="${runs:-3000}" ;;
    settings_text) n="${runs:-20000}" ;;
    farm_files) n="${runs:-30000}" ;;
    record_order) n="${runs:-20000}" ;;
    widened_forms) n="${runs:-30000}" ;;
    esac
    echo "== fuzz_$name: -seed=1 -runs=$n" >&2
    if ! run_target "$name" -seed=1 -runs="$n" -print_final_stats=1 >"$scratch/$name.log" 2>&1; then
        failed+=("$name")
        tail -n 60 "$scratch/$name.log" >&2
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$name.log" >&2 || true
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets that failed: ${failed[*]}; their crashes are in $scratch/crashes" >&2
    exit 1
fi
# A clean run leaves nothing behind unless the folder was asked for.
if [ -z "${FUZZ_SCRATCH:-}" ]; then rm -rf "$scratch"; else echo "scratch folder: $scratch" >&2; fi
