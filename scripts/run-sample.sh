#!/usr/bin/env bash
# Sets up the machine, builds importhost and the importer, and runs the main
# job on the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
bin=build/default/bin
"$bin/importhost" formats
