#!/usr/bin/env bash
# Sets up the machine, builds importhost and the importer, and runs the main
# job on the bundled samples: describes them and converts each to PNG and EXR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
bin=build/default/bin
out=build/samples-out
mkdir -p "$out"
# The samples stay as committed: their settings records go to a scratch copy.
work=build/samples-work
rm -rf "$work" && mkdir -p "$work"
cp samples/*.dpx samples/*.cin "$work"/

"$bin/importhost" formats
echo
"$bin/importhost" info "$work"/*
echo
for f in "$work"/*.dpx "$work"/*.cin; do
  name=$(basename "${f%.*}")
  "$bin/importhost" convert "$f" "$out/$name.png"
  "$bin/importhost" convert "$f" "$out/$name.exr"
done
# The Cineon sample holds printing densities: through the log curve it shows as a person expects.
"$bin/importhost" convert --preset standard "$work/grey_ramp_log.cin" "$out/grey_ramp_log-standard.png"
echo
# The same importer from Python (the importerdpx module beside importhost), in Debian's Python.
PYTHONPATH="$bin" /usr/bin/python3 - "$work/colour_chart_10bit_be.dpx" <<'EOF'
import sys, importerdpx
clip = importerdpx.open(sys.argv[1])
print(clip, clip.layouts, "read_rgb():", clip.read_rgb().shape, clip.read_rgb().dtype)
EOF
echo
echo "Images written to $(cd "$out" && pwd)"
