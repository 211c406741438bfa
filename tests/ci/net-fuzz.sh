#!/usr/bin/env bash
# Bounded libFuzzer runs of the networking side's decoders: the library's
# (tests/fuzz/libvnx), the game protocol's readers (tests/fuzz/net) and the
# lobby server's rules and codec (tests/fuzz/lobbyserver), each target from
# its seed corpus in tests/fuzz/<folder>/corpus/<name>/ (hex text, decoded
# into a scratch folder, where new inputs go too). Two targets run at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
lib_seconds="${QF_FUZZ_SECONDS:-30}"
net_seconds="${QF_NET_FUZZ_SECONDS:-20}"
jobs="${QF_JOBS:-$(nproc 2>/dev/null || echo 2)}"
start=$(date +%s)
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DQF_NET_ONLY=ON -DQF_BUILD_TESTS=OFF \
  -DQF_BUILD_BENCH=OFF -DQF_SANITIZE=address -DQF_NET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The seeds are kept as hex text; the fuzzers read them as bytes.
for d in tests/fuzz/*/corpus/*/; do
  name=$(basename "$d")
  mkdir -p "$scratch/seeds/$name"
  for f in "$d"*.hex; do
    [ -e "$f" ] || continue
    perl -ne 'chomp; print pack("H*", $_)' "$f" > "$scratch/seeds/$name/$(basename "$f" .hex)"
  done
done
run() {
  local name=$1 seconds=$2
  mkdir -p "$scratch/$name"
  # -close_fd_mask=1: the library prints its error line for every short read.
  if ! build-fuzz/fuzz/"$name"_fuzz -max_total_time="$seconds" -close_fd_mask=1 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "$scratch/seeds/$name" \
      >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log"
    for a in "$scratch/$name"-*; do [ -e "$a" ] && echo "failing input: $(od -An -tx1 "$a" | head -c 600)"; done
    return 1
  fi
  echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "$scratch/$name.log" || true)"
}
names=() times=()
for f in tests/fuzz/*/*_fuzz.cpp; do
  names+=("$(basename "$f" _fuzz.cpp)")
  case $f in tests/fuzz/libvnx/*) times+=("$lib_seconds") ;; *) times+=("$net_seconds") ;; esac
done
status=0
for ((i = 0; i < ${#names[@]}; i += 2)); do
  pids=()
  run "${names[i]}" "${times[i]}" & pids+=($!)
  if (( i + 1 < ${#names[@]} )); then run "${names[i+1]}" "${times[i+1]}" & pids+=($!); fi
  for p in "${pids[@]}"; do wait "$p" || status=1; done
done
echo "net-fuzz: $(( $(date +%s) - start )) s"
exit $status
