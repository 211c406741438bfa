#!/usr/bin/env bash
# The networking library's tests under ThreadSanitizer, then under
# AddressSanitizer with UndefinedBehaviorSanitizer, each in a build of its own.
# Real-time tests (label "slow") already ran in the normal build.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for san in thread address; do
  dir="build-net-$san"
  start=$(date +%s)
  cmake -S . -B "$dir" -DQF_NET_ONLY=ON -DQF_SANITIZE="$san" -DQF_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE slow
  echo "net-sanitize ($san): $(( $(date +%s) - start )) s"
done
