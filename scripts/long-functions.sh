#!/bin/sh
# Lists the functions longer than LIMIT lines (80 unless given) outside tests:
#   scripts/long-functions.sh [LIMIT]
# prints "lines file:first name", longest first. A developer aid: it reads
# Universal Ctags' start and end lines, so a function ctags misreads (macros
# that open a body, say) may be missed or misjudged.
set -eu
limit=${1:-80}
cd "$(dirname "$0")/.."
command -v ctags >/dev/null || { echo "long-functions: needs Universal Ctags (Debian universal-ctags)" >&2; exit 2; }
find Src Platform HostApp bench -name build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print |
    sort | ctags -L - --languages=C++ --kinds-C++=f --fields=+ne --extras=-F -o - 2>/dev/null |
    awk -F'\t' -v limit="$limit" '
        {
            first = ""; last = ""
            for (i = 4; i <= NF; i++) {
                if ($i ~ /^line:/) first = substr($i, 6)
                if ($i ~ /^end:/) last = substr($i, 5)
            }
            if (first != "" && last != "" && last - first + 1 > limit)
                printf "%d %s:%s %s\n", last - first + 1, $2, first, $1
        }' |
    sort -k1,1nr -k2,2
