#!/usr/bin/env bash
# Installs what is missing, then configures and builds (Release) into build/.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j"$jobs"
