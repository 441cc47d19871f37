#!/usr/bin/env bash
# Sets up the machine, builds a preset (default: the optimised one) and runs
# the whole test suite under it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
