#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")"

# Without an X display Qt aborts with a long text about platform plugins;
# one plain line says what is missing and how to start the editor anyway.
no_display() {
    echo "run.sh: $1; start the editor under a virtual X server instead: xvfb-run -a ./run.sh" >&2
    exit 1
}

# QT_QPA_PLATFORM names a platform of the user's own choice: leave it to Qt.
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ]; then
    no_display "no X display (DISPLAY is not set)"
fi

source scripts/setup.sh
quillora_install_packages
quillora_build

# xdpyinfo comes with the packages installed above.
if [ -z "${QT_QPA_PLATFORM:-}" ] && ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    no_display "cannot reach the X display \"$DISPLAY\""
fi

exec build/quillora "$@"
