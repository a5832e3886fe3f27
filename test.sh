#!/usr/bin/env bash
# Installs what is missing, builds (as run.sh does: a warning fails the
# build), and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quillora_install_packages
quillora_build
cd build
# The long seeded-kill run (label soak) is run by hand: ctest -L soak.
exec ctest --output-on-failure --parallel "$(nproc)" --label-exclude soak
