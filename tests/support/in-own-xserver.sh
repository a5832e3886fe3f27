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
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/log" &
server=$!
tries=0
until grep -q . "$folder/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 100 ]; then
        echo "Xvfb did not start:" >&2
        cat "$folder/log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
display=:$(cat "$folder/display")
if [ -n "$manager" ]; then
    mkdir -p "$folder/home"
    DISPLAY=$display HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" SESSION_MANAGER= \
        openbox --sm-disable >"$folder/openbox.log" 2>&1 &
    openbox=$!
    tries=0
    # An EWMH window manager names its check window on the root window.
    until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$openbox" 2>/dev/null || [ "$tries" -ge 150 ]; then
            echo "openbox did not take the screen:" >&2
            cat "$folder/openbox.log" >&2
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
fi
status=0
DISPLAY=$display "$@" || status=$?
exit "$status"
