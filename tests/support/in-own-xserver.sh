#!/bin/sh
# in-own-xserver.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
# Runs COMMAND in an Xvfb server of its own. The server picks a free display
# number itself (-displayfd), as the end-to-end tests' servers do, so it
# never meets another X server on a shared machine.
set -eu
screen=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/log" &
server=$!
tries=0
until grep -q . "$folder/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 100 ]; then
        echo "Xvfb did not start:" >&2
        cat "$folder/log" >&2
        kill "$server" 2>/dev/null || true
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
status=0
DISPLAY=:$(cat "$folder/display") "$@" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
exit "$status"
