#!/usr/bin/env bash
# Installs the peers, builds the optimised preset and runs the whole-process
# comparison; prints a Markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-peers.sh
bash scripts/build.sh default
exec python3 bench/run-peers.py
