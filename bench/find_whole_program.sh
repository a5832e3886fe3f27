#!/usr/bin/env bash
# Find as you type and the count of all matches in the whole program, as a
# user meets them: build/quillora (or PROGRAM) under Xvfb with Openbox and
# an AT-SPI bus (bench/desktop.sh), the keyboard's Russian layout active
# (setxkbmap ru,us: Ctrl+F is pressed on the key of "а"), each file named
# on the command line. For 64 MiB of lines with "дом" once each and a
# 10 MiB line of words with "дом" every 40 bytes (with QUILLORA_BENCH_BIG=1
# also 1 GiB of lines, under flock /tmp/quillora-big.lock) it prints the
# seconds from a key in the "Найти" field until the program's CPU time
# stands still for half a second (its count thread included; CPU time moves
# in 10 ms ticks, and a caret's blink now and then moves it, hence the median):
# - the last letter of "кукушка", whose one match lies 4 MiB on;
# - the last letter of "кукушки", which no text holds (the count of nothing);
# - the last letter of "дом" (the count of every match).
#
#     bench/find_whole_program.sh [PROGRAM]
#
# Each is run QUILLORA_BENCH_RUNS times (3 by default); the median counts.

set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/quillora}")
make_sample=$top/build/bench/make_sample
runs=${QUILLORA_BENCH_RUNS:-3}
for tool in Xvfb openbox xdotool xwininfo xprop setxkbmap dbus-daemon /usr/libexec/at-spi-bus-launcher "$program" \
    "$make_sample"; do
    command -v "$tool" >/dev/null || { echo "find_whole_program.sh: $tool is missing" >&2; exit 1; }
done

source "$top/bench/desktop.sh"
setxkbmap -layout ru,us

samples=(
    "64 MiB of lines|findlines|$((64 << 20))"
    "a 10 MiB line|findline|$((10 << 20))"
)
if [[ ${QUILLORA_BENCH_BIG:-0} == 1 ]]; then
    samples+=("1 GiB of lines|findlines|$((1 << 30))")
fi

# The keys of Russian letters on the active layout.
keys_of() {
    local word=$1 names=() i
    declare -A key=([д]=Cyrillic_de [о]=Cyrillic_o [м]=Cyrillic_em [к]=Cyrillic_ka [у]=Cyrillic_u
        [ш]=Cyrillic_sha [а]=Cyrillic_a [и]=Cyrillic_i)
    for ((i = 0; i < ${#word}; ++i)); do
        names+=("${key[${word:i:1}]}")
    done
    echo "${names[@]}"
}

# Types all of word but its last letter and waits; then the last letter,
# and prints the seconds until idle.
time_last_key() {
    local pid=$1 word=$2 start idle
    xdotool key ctrl+Cyrillic_a # Ctrl+F: the field focused, its text selected
    # shellcheck disable=SC2046
    xdotool key --delay 20 $(keys_of "${word:0:${#word}-1}")
    wait_for_idle "$pid" "$(now)" 120 >/dev/null || true
    start=$(now)
    xdotool key "$(keys_of "${word: -1}")"
    idle=$(wait_for_idle "$pid" "$start" 300) || { echo "busy"; return; }
    awk -v i="$idle" -v s="$start" 'BEGIN { printf "%.3f\n", i - s }'
}

echo "$program under Xvfb $DISPLAY, Openbox, AT-SPI on, Russian layout; from the key to idle"
for sample in "${samples[@]}"; do
    IFS='|' read -r what shape bytes <<<"$sample"
    file=$work/files/$shape-$bytes.txt
    mkdir -p "$work/files"
    "$make_sample" "$shape" "$bytes" "$file"
    declare -A results=()
    for _ in $(seq "$runs"); do
        "$program" "$file" >"$work/program.log" 2>&1 &
        pid=$!
        pids+=("$pid")
        wait_for 60 window_of "$pid" 'QUILLORA' || { echo "  $what: the main window did not come up" >&2; continue; }
        window=$(window_of "$pid" 'QUILLORA')
        xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
        wait_for_idle "$pid" "$(now)" 300 >/dev/null || true
        for word in кукушка кукушки дом; do
            results[$word]+="$(time_last_key "$pid" "$word") "
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        wait_for 10 no_clients || true
    done
    for word in кукушка кукушки дом; do
        # shellcheck disable=SC2086
        median=$(printf '%s\n' ${results[$word]} | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        # CPU time moves in 10 ms ticks: less than one is all that can be told.
        [[ $median == 0.000 ]] && median="< 0.01"
        printf '  %-18s "%s": %s s to idle (runs: %s)\n' "$what" "$word" "$median" "${results[$word]% }"
    done
    rm -f "$file"
done
