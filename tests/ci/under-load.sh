#!/usr/bin/env bash
# The window tests and the games of whole processes on a loaded machine: one
# busy loop per core beside them and ctest running twice as many tests as
# there are cores, so that a test that races a sleep instead of waiting for
# what it needs fails here. Builds first when needed; prints its time and the
# load it made. Not a CI stage (test.sh leaves it out): run it by hand,
#   bash tests/ci/under-load.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/../.."
cores=$(nproc 2>/dev/null || echo 2)
./build.sh >/dev/null

loops=()
sampler=
loadlog=$(mktemp)
cleanup() {
    for p in "${loops[@]}" $sampler; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "$loadlog"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The CPU time a process has used, in clock ticks (user and system).
cpu_ticks() {
    local f
    read -ra f <"/proc/$1/stat" || return 1
    # The name (field 2) holds no blank here: a subshell of bash.
    echo $((f[13] + f[14]))
}

for ((i = 0; i < cores; ++i)); do
    (while :; do :; done) &
    loops+=($!)
done
(while :; do cut -d' ' -f1 /proc/loadavg >>"$loadlog"; sleep 5; done) &
sampler=$!

start=$(date +%s)
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir build --output-on-failure -j$((2 * cores)) -L 'window|rooms|netgame' "$@" ||
    status=$?
elapsed=$(($(date +%s) - start))

busy=0
for p in "${loops[@]}"; do busy=$((busy + $(cpu_ticks "$p" || echo 0))); done
hz=$(getconf CLK_TCK)
echo "under-load: $elapsed s on $cores cores beside $cores busy loops, ctest -j$((2 * cores));" \
    "the loops took $(awk -v t="$busy" -v hz="$hz" -v s="$elapsed" \
        'BEGIN { printf "%.1f", (s > 0 ? t / hz / s : 0) }') cores;" \
    "load average $(sort -g "$loadlog" | awk '{ a[NR] = $1; s += $1 }
        END { if (NR) printf "%.1f-%.1f (mean %.1f, %d samples)", a[1], a[NR], s / NR, NR }')"
exit $status
