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
# The games of whole processes mostly wait on their ticks and leave a third of
# the processors idle: the sanitizer builds take that time, beside the tests at
# the lowest priority so that the tests run as if alone, and the sanitizer
# stage then finds them made. Their output goes to build/sanitizer-builds.log.
setsid ionice -c 3 nice -n 19 bash tests/ci/sanitize.sh --build-only \
  >build/sanitizer-builds.log 2>&1 &
builds=$!
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT
start=$(date +%s)
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build --output-on-failure -j"$jobs"
echo "tests: $(( $(date +%s) - start )) s"
start=$(date +%s)
# A failure there shows again when the stage builds.
wait "$builds" && tail -n 1 build/sanitizer-builds.log || true
trap - EXIT
echo "sanitizer builds, after the tests: $(( $(date +%s) - start )) s more"
# Every script of tests/ci is a stage, but for under-load.sh: it loads the
# machine on purpose and is run by hand.
for extra in tests/ci/*.sh; do
  [ -e "$extra" ] || continue
  [ "$(basename "$extra")" = under-load.sh ] && continue
  echo "== $extra"
  bash "$extra"
done
