# The desktop the whole-program benchmarks run the program on, sourced by
# whole_program.sh and find_whole_program.sh: a folder of their own (work),
# Xvfb with Openbox and an AT-SPI accessibility bus, and the helpers that
# wait for the program: its windows, its CPU time standing still, its peak
# memory. Everything it starts is in pids and ends with the script.

work=$(mktemp -d /tmp/quillora-whole.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/files"
chmod 700 "$work/runtime"

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

now() { date +%s.%N; }

# --- The desktop: X server, window manager, session bus, AT-SPI bus -------
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 grep -q . "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
unset SESSION_MANAGER QT_QPA_PLATFORM WAYLAND_DISPLAY XAUTHORITY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_ready || { echo "openbox did not take the screen" >&2; exit 1; }

export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/runtime/bus
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/runtime/bus" || { echo "the session bus did not start" >&2; exit 1; }
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
a11y_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q unix
}
wait_for 10 a11y_ready || { echo "the AT-SPI bus did not start" >&2; exit 1; }
a11y_bus=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    sed -n 's/^ *string "\(.*\)"$/\1/p')
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# The clients on the accessibility bus but the one asking.
a11y_clients() {
    dbus-send --bus="$a11y_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | grep -c 'string ":' | awk '{ print $1 - 1 }'
}


# --- The program --------------------------------------------------------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# Waits until the process's CPU time has not moved for half a second; prints
# the moment it last moved (or the start, when it never did), or fails after
# the limit.
wait_for_idle() {
    local pid=$1 since=$2 limit=$3
    local last ticks changed=$since t
    last=$(cpu_ticks "$pid") || return 1
    while :; do
        sleep 0.01
        ticks=$(cpu_ticks "$pid") || return 1
        t=$(now)
        if [[ $ticks != "$last" ]]; then
            last=$ticks
            changed=$t
        elif awk -v t="$t" -v c="$changed" 'BEGIN { exit !(t - c >= 0.5) }'; then
            echo "$changed"
            return 0
        fi
        awk -v t="$t" -v s="$since" -v l="$limit" 'BEGIN { exit !(t - s >= l) }' && return 1
    done
}

no_clients() { ! xprop -root _NET_CLIENT_LIST | grep -q 'window id'; }

# The mapped windows of the process whose title matches.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null; }
window_of() { windows_of "$@" | head -n 1 | grep .; }
