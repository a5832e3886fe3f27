#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quillora_install_packages
quillora_build
exec build/quillora "$@"
