#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from the repository root.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
if [ -x build/quillfront ]; then
  exec build/quillfront
fi
echo "Built; the game program does not exist yet."
