#!/usr/bin/env bash
# CPU of an idle screen of the game beside a bare Allegro GL loop (build/bench/bare_gl_loop)
# that draws a full-screen picture at 50 frames a second: the cost of a still screen held to
# the cost of redrawing one the plain way. Both run at once on one virtual display (so the
# machine's load falls on both alike), side by side without overlapping; once the screen is
# reached, each process's user + system time is read from /proc over the same interval.
#
#   bench/idle_menu_cpu.sh [RUNS [SECONDS [SCREEN]]]     from the repository root, after a build
#
# SCREEN is "menu" (the title menu, the default) or "game": a hot-seat game on the first map
# of the list (Continent, as shipped) with its default players, the pointer resting on the
# sidebar.
# Prints each run's CPU (% of one core), resident memory and the ratio screen / bare loop, then
# the ratio's min / median / max. Starts its own display (xvfb-run) when DISPLAY is unset.
set -euo pipefail
runs=${1:-5}
secs=${2:-10}
screen=${3:-menu}
if [[ $screen != menu && $screen != game ]]; then
    echo "SCREEN is menu or game" >&2
    exit 1
fi
root=$(pwd)
# QF_GAME: another build of the game to run (say, one to compare with).
game=${QF_GAME:-$root/build/quillfront}
bare=$root/build/bench/bare_gl_loop
if [[ ! -x $game || ! -x $bare || ! -d $root/data/graphics ]]; then
    echo "run from the repository root after a build" >&2
    exit 1
fi
if [[ -z ${DISPLAY:-} ]]; then
    # Wide enough for both 800x600 windows side by side.
    exec xvfb-run -a -s "-screen 0 1680x640x24 -noreset" "$0" "$@"
fi

folder=$(mktemp -d /tmp/qfidle.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT
# The game runs in a copy of its run-time folders: it writes its log and settings there.
cp -r "$root/data" "$root/maps" "$root/ai" "$root/saves" "$root/scripts" "$folder/"

hz=$(getconf CLK_TCK)
# User + system ticks of a process (all its threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
window_of() { # name; waits up to 30 s for the visible window
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        [[ -n $id ]] && break
        sleep 0.1
    done
    echo "$id"
}

# The number of the log's lines that begin with $1.
log_count() { grep -c "^$1" "$folder/qfdebug.txt" 2>/dev/null || true; }
# A left click held until a tick of the game has seen it go down and up (a loaded machine may
# run no tick for a while).
click() {
    local edge n
    xdotool mousemove "$1" "$2"
    for edge in down up; do
        n=$(log_count "Mouse left $edge")
        xdotool "mouse$edge" 1
        for _ in $(seq 300); do
            (($(log_count "Mouse left $edge") > n)) && break
            sleep 0.1
        done
    done
}
# From the title menu into the first turn of a hot-seat game.
enter_game() {
    click 481 196 # Hotseat
    sleep 1
    click 700 577 # Start
    for _ in $(seq 300); do
        (($(log_count "New turn") > 0)) && return
        sleep 0.1
    done
    echo "the game did not start" >&2
    exit 1
}

ratios=()
printf "%-4s %12s %12s %8s %10s %10s\n" run "$screen %core" "bare %core" ratio "$screen MB" \
    "bare MB"
for run in $(seq "$runs"); do
    (cd "$folder" && exec "$game" 2>/dev/null) &
    gpid=$!
    "$bare" "$root/data/graphics/misc/44.png" 2>/dev/null &
    bpid=$!
    pids=("$gpid" "$bpid")
    gwin=$(window_of Quillfront)
    bwin=$(window_of bare_gl_loop)
    if [[ -z $gwin || -z $bwin ]]; then
        echo "a window did not show" >&2
        exit 1
    fi
    xdotool windowmove "$gwin" 0 0 windowmove "$bwin" 840 0
    # The pointer rests on the game's window, off its buttons, as a player's would.
    xdotool mousemove 700 80
    # Past the intro (under 3 s) into the title menu.
    sleep 6
    if [[ $screen == game ]]; then
        enter_game
        # On the sidebar, off its buttons; the turn's start (the camera's travel) runs out.
        xdotool mousemove 700 80
        sleep 4
    fi
    g0=$(cpu_ticks "$gpid")
    b0=$(cpu_ticks "$bpid")
    sleep "$secs"
    g1=$(cpu_ticks "$gpid")
    b1=$(cpu_ticks "$bpid")
    gmb=$(rss_mb "$gpid")
    bmb=$(rss_mb "$bpid")
    kill "$gpid" "$bpid"
    wait "$gpid" "$bpid" 2>/dev/null || true
    pids=()
    read -r gp bp ratio < <(awk -v g=$((g1 - g0)) -v b=$((b1 - b0)) -v hz="$hz" -v s="$secs" \
        'BEGIN { gp = 100 * g / hz / s; bp = 100 * b / hz / s;
                 printf "%.1f %.1f %.2f\n", gp, bp, (b > 0 ? g / b : 0) }')
    ratios+=("$ratio")
    printf "%-4s %12s %12s %8s %10s %10s\n" "$run" "$gp" "$bp" "$ratio" "$gmb" "$bmb"
done
printf "%s\n" "${ratios[@]}" | sort -g |
    awk -v screen="$screen" '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
          printf "ratio " screen " / bare loop: min %.2f  median %.2f  max %.2f  (%d runs)\n",
                 v[1], m, v[NR], NR }'
