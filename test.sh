#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests get a
# virtual display from xvfb-run (24-bit, so OpenGL has a visual; no reset when
# the last client leaves, since a connection made during a reset is hung up on).
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
./build.sh
echo "build: $(( $(date +%s) - start )) s"
jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build --output-on-failure -j"$jobs"
echo "tests: $(( $(date +%s) - start )) s"
# Every script of tests/ci is a stage, but for under-load.sh: it loads the
# machine on purpose and is run by hand.
for extra in tests/ci/*.sh; do
  [ -e "$extra" ] || continue
  [ "$(basename "$extra")" = under-load.sh ] && continue
  echo "== $extra"
  bash "$extra"
done
