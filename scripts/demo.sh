#!/usr/bin/env bash
# Sets up the machine, builds the diagnostic bundle and shows what a host sees
# of it through the headless host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFXFW_BUILD_TESTS=OFF -DOFXFW_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

bundle=build/bundles/alpha_diagnostic_v0_3.ofx.bundle
build/host/ofxhost list "$bundle"
build/host/ofxhost describe "$bundle"
