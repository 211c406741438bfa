#!/usr/bin/env bash
# The networking library's tests under ThreadSanitizer, then the whole suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, each in a build of
# its own. Real-time tests (label "slow") and the games of several whole
# processes (labels ending in "_processes", each a few minutes of real play)
# already ran in the normal build, whose data (data/) the sanitizer build uses.
# Last, the decoders of the networking side (the library's, the game
# protocol's, the lobby server's) and the game's own readers are fuzzed, in
# the address build too: one clang build serves the suite and every target.
# With --build-only it makes the two builds and stops: test.sh starts that
# beside the normal build's tests, and the stage then finds them made.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/ci/lib/fuzz.sh
lib_seconds="${QF_FUZZ_SECONDS:-8}"
net_seconds="${QF_NET_FUZZ_SECONDS:-5}"
game_fuzz_seconds="${QF_GAME_FUZZ_SECONDS:-5}"
jobs=$(nproc 2>/dev/null || echo 2)
[ -e data/music.fsb ] || ./build.sh >/dev/null
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

build_thread() {
  cmake -S . -B build-net-thread -DQF_NET_ONLY=ON -DQF_SANITIZE=thread -DQF_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-net-thread -j"$jobs" >/dev/null
}
# clang, so that the same build gives the fuzz targets (libFuzzer is
# clang's): a build of their own would cost minutes.
build_address() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DQF_SANITIZE=address -DQF_BUILD_BENCH=OFF \
    -DQF_BUILD_DATA=OFF -DQF_NET_FUZZ=ON -DQF_GAME_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-asan -j"$jobs" >/dev/null
}
if [ "${1:-}" = --build-only ]; then
  start=$(date +%s)
  build_thread
  build_address
  echo "sanitizer builds: $(( $(date +%s) - start )) s"
  exit 0
fi

start=$(date +%s)
build_thread
ctest --test-dir build-net-thread --output-on-failure -j"$jobs" -LE slow
echo "sanitize (thread, networking library): $(( $(date +%s) - start )) s"

start=$(date +%s)
build_address
echo "sanitize (address): build $(( $(date +%s) - start )) s"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/ci/lsan.supp"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'slow|window|processes'
# The GL driver and ALSA are loaded as modules and unloaded before the leak
# check, which then can't see that their globals still held their memory, nor
# name the frames for a suppression: kept loaded, they are checked as they are.
keep=()
for m in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /lib/x86_64-linux-gnu/libasound.so.2; do
  [ -e "$m" ] && keep+=("$m")
done
ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" LD_PRELOAD="${keep[*]}" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L window -LE 'slow|processes'
echo "sanitize (address and undefined, whole suite): $(( $(date +%s) - start )) s"

start=$(date +%s)
fuzz_targets build-asan/fuzz libvnx "$lib_seconds" net "$net_seconds" lobbyserver "$net_seconds" \
  game "$game_fuzz_seconds"
echo "fuzz: $(( $(date +%s) - start )) s"
