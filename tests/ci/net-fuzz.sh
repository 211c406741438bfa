#!/usr/bin/env bash
# Bounded libFuzzer runs of the networking side's decoders: the library's
# (tests/fuzz/libvnx), the game protocol's readers (tests/fuzz/net) and the
# lobby server's rules and codec (tests/fuzz/lobbyserver). The game's own
# readers are fuzzed in the sanitizer stage, whose build has the game.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/ci/lib/fuzz.sh
lib_seconds="${QF_FUZZ_SECONDS:-15}"
net_seconds="${QF_NET_FUZZ_SECONDS:-10}"
jobs="${QF_JOBS:-$(nproc 2>/dev/null || echo 2)}"
start=$(date +%s)
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DQF_NET_ONLY=ON -DQF_BUILD_TESTS=OFF \
  -DQF_BUILD_BENCH=OFF -DQF_SANITIZE=address -DQF_NET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null
status=0
fuzz_targets build-fuzz/fuzz libvnx "$lib_seconds" net "$net_seconds" lobbyserver "$net_seconds" || status=1
echo "net-fuzz: $(( $(date +%s) - start )) s"
exit $status
