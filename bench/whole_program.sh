#!/usr/bin/env bash
# The whole program opening large documents as a user opens them: under
# Xvfb with a window manager (Openbox) and accessibility on (an AT-SPI bus,
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), each file chosen in the real Open
# dialog by typing its path and pressing Return (xdotool). For each file a
# fresh program prints the seconds from that Return until it is idle (its
# CPU time still for half a second, from /proc/PID/stat) and its peak
# memory (VmHWM), also above its peak before the open.
#
#     bench/whole_program.sh [PROGRAM]     # build/quillora by default
#
# With --launch it times instead the program started with the file on its
# command line, from the start until it is idle, 64 MiB of lines (and 1 GiB
# with QUILLORA_BENCH_GIB=1: run that under flock /tmp/quillora-big.lock),
# each run of PROGRAM followed by one of BASELINE, and prints the medians'
# ratio:
#
#     bench/whole_program.sh --launch PROGRAM BASELINE
#
# With QUILLORA_BENCH_RESTORE=1 it also gives back a 1 GiB document from the
# records a killed program left, timing from "Да" on the start-up question
# until idle, beside the same file opened (run it under
# flock /tmp/quillora-big.lock: it needs about 3 GiB of memory and disk).
#
# Run from the top folder after a build; the sample files are made by
# build/bench/make_sample. Each file is opened QUILLORA_BENCH_RUNS times (3
# by default) and the median run counts. QUILLORA_BENCH_IDLE_LIMIT
# (seconds, 300 by default) bounds each wait for idle; a program still busy
# then is reported as such.

set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
launch=false
if [[ ${1:-} == --launch ]]; then
    launch=true
    shift
    (($# == 2)) || { echo "usage: whole_program.sh --launch PROGRAM BASELINE" >&2; exit 2; }
    baseline=$(realpath "$2")
fi
program=$(realpath "${1:-$top/build/quillora}")
make_sample=$top/build/bench/make_sample
idle_limit=${QUILLORA_BENCH_IDLE_LIMIT:-300}
runs=${QUILLORA_BENCH_RUNS:-3}
for tool in Xvfb openbox xdotool xwininfo xprop dbus-daemon /usr/libexec/at-spi-bus-launcher "$program" "$make_sample"; do
    command -v "$tool" >/dev/null || { echo "whole_program.sh: $tool is missing" >&2; exit 1; }
done

# The desktop and the helpers that wait for the program.
source "$top/bench/desktop.sh"

# --- The files ------------------------------------------------------------
if $launch; then
    samples=("64 MiB of lines|lines|$((64 << 20))")
    [[ ${QUILLORA_BENCH_GIB:-0} == 1 ]] && samples+=("1 GiB of lines|lines|$((1 << 30))")
else
    samples=(
    "1 MiB of lines|lines|$((1 << 20))"
    "64 MiB of lines|lines|$((64 << 20))"
    "a 10 MiB line|line|$((10 << 20))"
    "a 2 MiB line without spaces|unbroken|$((2 << 20))"
)
fi
for sample in "${samples[@]}"; do
    IFS='|' read -r _ shape bytes <<<"$sample"
    "$make_sample" "$shape" "$bytes" "$work/files/$shape-$bytes.txt"
done


open_file() {
    local what=$1 file=$2 pid window x y before dialog confirmed idle start_kib peak clients_before
    clients_before=$(a11y_clients)
    "$program" >"$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for 20 window_of "$pid" '^QUILLORA$' || { echo "  $what: the main window did not come up" >&2; return 1; }
    window=$(window_of "$pid" '^QUILLORA$')
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    wait_for_idle "$pid" "$(now)" 30 >/dev/null || true
    start_kib=$(peak_kib "$pid")
    program_on_a11y() { (($(a11y_clients) > clients_before)); }
    wait_for 10 program_on_a11y || echo "  $what: the program is not on the accessibility bus" >&2

    # "Файл" stands first at the left end of the menu bar; Открыть is its second item.
    x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
    y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
    before=$(windows_of "$pid" '' | sort)
    xdotool mousemove $((x + 22)) $((y + 9)) click 1
    new_window() { comm -13 <(echo "$before") <(windows_of "$pid" '' | sort) | grep -q .; }
    wait_for 20 new_window || { echo "  $what: the menu did not open" >&2; return 1; }
    xdotool key --delay 30 Down Down Return
    wait_for 20 window_of "$pid" '^Открыть текстовый файл$' || { echo "  $what: no Open dialog" >&2; return 1; }
    dialog=$(window_of "$pid" '^Открыть текстовый файл$')
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 10 "$file"
    wait_for_idle "$pid" "$(now)" 30 >/dev/null || true

    confirmed=$(now)
    xdotool key Return
    if idle=$(wait_for_idle "$pid" "$confirmed" "$idle_limit"); then
        peak=$(peak_kib "$pid")
        if [[ -n $(windows_of "$pid" '^Открыть текстовый файл$') ]]; then
            printf '    %-28s the Open dialog stayed up\n' "$what"
        elif [[ $(windows_of "$pid" '^QUILLORA$' | wc -l) -gt 1 ]]; then
            printf '    %-28s an error report came up\n' "$what"
        elif ((peak - start_kib < $(stat -c %s "$file") / 1024)); then
            printf '    %-28s the file seems not loaded: its peak grew by %s KiB only\n' "$what" $((peak - start_kib))
        else
            awk -v w="$what" -v i="$idle" -v c="$confirmed" -v p="$peak" -v s="$start_kib" 'BEGIN {
                printf "%.3f %.0f %.0f %.0f\n", i - c, p / 1024, (p - s) / 1024, s / 1024 }' |
                tee -a "$work/results" |
                awk -v w="$what" '{ printf "    %-28s %7.3f s to idle   peak %6.0f MiB\n", w, $1, $2 }'
        fi
    else
        printf '    %-28s still busy after %s s (or ended)\n' "$what" "$idle_limit"
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The next program's window may reuse an id the window manager still holds.
    wait_for 10 no_clients || true
}

# Seconds from the start of $1 with the file $2 on its command line until it
# is idle, appended to $3; its peak memory must show the file loaded.
launch_file() {
    local run=$1 file=$2 results=$3 pid started idle peak
    started=$(now)
    "$run" "$file" >"$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    if idle=$(wait_for_idle "$pid" "$started" "$idle_limit"); then
        peak=$(peak_kib "$pid")
        if ((peak < $(stat -c %s "$file") / 1024)) || ! window_of "$pid" "^QUILLORA$" >/dev/null; then
            echo "    $run: the file seems not loaded" >&2
        else
            awk -v i="$idle" -v s="$started" 'BEGIN { printf "%.3f\n", i - s }' >>"$results"
        fi
    else
        echo "    $run: still busy after $idle_limit s" >&2
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wait_for 10 no_clients || true
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

if $launch; then
    echo "launch to idle under Xvfb $DISPLAY, Openbox, AT-SPI on, the file on the command line; medians of $runs runs"
    echo "  ours:     $program"
    echo "  baseline: $baseline"
    for sample in "${samples[@]}"; do
        IFS='|' read -r what shape bytes <<<"$sample"
        : >"$work/ours"
        : >"$work/theirs"
        for _ in $(seq "$runs"); do
            launch_file "$program" "$work/files/$shape-$bytes.txt" "$work/ours"
            launch_file "$baseline" "$work/files/$shape-$bytes.txt" "$work/theirs"
        done
        ours=$(median "$work/ours")
        theirs=$(median "$work/theirs")
        awk -v w="$what" -v o="$ours" -v t="$theirs" 'BEGIN {
            printf "  %-20s ours %7.3f s   baseline %7.3f s   ratio %.3f\n", w, o, t, (t > 0 ? o / t : 0) }'
    done
    exit 0
fi

echo "$program under Xvfb $DISPLAY, Openbox, AT-SPI on; from the Open dialog's Return"
echo "(CPU time is counted in 10 ms ticks, and a caret blink now and then moves it: the median of $runs runs counts)"
for sample in "${samples[@]}"; do
    IFS='|' read -r what shape bytes <<<"$sample"
    : >"$work/results"
    for _ in $(seq "$runs"); do
        open_file "$what" "$work/files/$shape-$bytes.txt" || true
    done
    sort -n "$work/results" | awk -v w="$what" '{ line[NR] = $0 } END {
        if (NR == 0) exit
        split(line[int((NR + 1) / 2)], m, " ")
        took = m[1] > 0 ? sprintf("%7.3f s", m[1]) : " < 0.01 s"
        printf "  %-30s %s to idle   peak %6.0f MiB (%+.0f MiB over the %.0f MiB before the open)\n",
               w, took, m[2], m[3], m[4] }'
done

# --- A document given back after a crash ------------------------------------
median_of() { sort -n "$1" | awk '{ line[NR] = $1 } END { if (NR) print line[int((NR + 1) / 2)] }'; }

restore_file() {
    local file=$1 records=$2 pid question confirmed idle
    rm -rf "$HOME/.local/state/quillora/recovery"
    cp -a "$records" "$HOME/.local/state/quillora/recovery"
    "$program" >"$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for 20 window_of "$pid" '^Вопрос$' || { echo "  restore: no question" >&2; return 1; }
    question=$(window_of "$pid" '^Вопрос$')
    xdotool windowactivate --sync "$question" 2>/dev/null || xdotool windowfocus --sync "$question"
    wait_for_idle "$pid" "$(now)" 30 >/dev/null || true
    confirmed=$(now)
    xdotool key Return
    if idle=$(wait_for_idle "$pid" "$confirmed" "$idle_limit"); then
        awk -v i="$idle" -v c="$confirmed" 'BEGIN { printf "%.3f\n", i - c }' | tee -a "$work/restored" |
            awk '{ printf "    %-28s %7.3f s to idle\n", "1 GiB given back", $1 }'
    fi
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wait_for 10 no_clients || true
}

if [[ ${QUILLORA_BENCH_RESTORE:-0} == 1 ]]; then
    big=$work/files/lines-1GiB.txt
    # A MiB short of the text area's capacity, so that the key below goes in.
    "$make_sample" lines $(((1 << 30) - (1 << 20))) "$big"
    # The records: the file opened, one key typed, its copy in the records made; then killed.
    "$program" "$big" >"$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for 20 window_of "$pid" '^QUILLORA$' || { echo "the main window did not come up" >&2; exit 1; }
    window=$(window_of "$pid" '^QUILLORA$')
    wait_for_idle "$pid" "$(now)" "$idle_limit" >/dev/null || true
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key x
    wait_for_idle "$pid" "$(now)" "$idle_limit" >/dev/null || true
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    wait_for 10 no_clients || true
    cp -a "$HOME/.local/state/quillora/recovery" "$work/records"
    echo "  records of 1 GiB: $(du -sm "$work/records" | cut -f1) MiB"
    : >"$work/restored"
    : >"$work/results"
    for _ in $(seq "$runs"); do
        restore_file "$big" "$work/records" || true
        rm -rf "$HOME/.local/state/quillora/recovery"
        open_file "1 GiB opened" "$big" || true
    done
    restored=$(median_of "$work/restored")
    opened=$(median_of "$work/results")
    if [[ -n $restored && -n $opened ]]; then
        awk -v r="$restored" -v o="$opened" 'BEGIN {
            printf "  1 GiB: from Да %.3f s, opened %.3f s: given back / opened %.2f (<= 1.5: %s)\n",
                   r, o, r / o, r / o <= 1.5 ? "met" : "MISSED" }'
    fi
fi
