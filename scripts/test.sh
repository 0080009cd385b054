#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-ci -G Ninja -DKELVARO_WERROR=ON
cmake --build build-ci
ctest --test-dir build-ci -j2 --output-on-failure
