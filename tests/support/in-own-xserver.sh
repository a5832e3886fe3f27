#!/bin/sh
# in-own-xserver.sh [--window-manager] WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
# Runs COMMAND in an Xvfb server of its own. The server picks a free display
# number itself (-displayfd), as the end-to-end tests' servers do, so it
# never meets another X server on a shared machine. With --window-manager,
# Openbox (Debian's default configuration, a home of its own) manages the
# screen first, so that windows get the frames of a real desktop.
set -eu
manager=
if [ "$1" = --window-manager ]; then
    manager=yes
    shift
fi
screen=$1
shift
folder=$(mktemp -d)
server=
openbox=
stop() {
    set +e
    for process in $openbox $server; do
        kill "$process" 2>/dev/null
        wait "$process" 2>/dev/null
    done
    rm -rf "$folder"
}
trap stop EXIT
# wait_for WHAT PROCESS LOG TRIES CONDITION...: polls CONDITION every
# 0.1 s while PROCESS runs, at most TRIES times; fails with LOG otherwise.
wait_for() {
    what=$1 process=$2 log=$3 tries=$4
    shift 4
    until "$@"; do
        if ! kill -0 "$process" 2>/dev/null || [ "$tries" -le 0 ]; then
            echo "$what:" >&2
            cat "$log" >&2
            exit 1
        fi
        tries=$((tries - 1))
        sleep 0.1
    done
}
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/log" &
server=$!
wait_for "Xvfb did not start" "$server" "$folder/log" 100 grep -q . "$folder/display"
display=:$(cat "$folder/display")
if [ -n "$manager" ]; then
    mkdir -p "$folder/home"
    DISPLAY=$display HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" SESSION_MANAGER= \
        openbox --sm-disable >"$folder/openbox.log" 2>&1 &
    openbox=$!
    # An EWMH window manager names its check window on the root window.
    managed() { DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for "openbox did not take the screen" "$openbox" "$folder/openbox.log" 150 managed
fi
status=0
DISPLAY=$display "$@" || status=$?
exit "$status"
