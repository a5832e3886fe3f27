# Shared by run.sh and test.sh: install what is missing, then build.
# Sourced, not run.

# Debian packages the build, the tests and the benchmarks need.
QUILLORA_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-translations-l10n libbenchmark-dev
    fonts-dejavu-core fonts-liberation
    # Find and replace: regular expressions over the text's bytes.
    libpcre2-dev
    # End-to-end tests and run.sh's display check: an X server of their
    # own, real keys and clicks, screenshots, xdpyinfo; openbox gives windows
    # the frames of a real desktop, whose size the stored bounds include.
    xvfb xauth xdotool imagemagick x11-utils openbox
    # ...and the keyboard's layouts (setxkbmap): keys pressed with the Russian one active.
    x11-xkb-utils
    # Installation checks: the desktop entry's and the metainfo's validators,
    # and gio, which tells whether file managers offer the program for text.
    desktop-file-utils appstream libglib2.0-bin
    # The Debian package's check (and package.sh): the libraries it depends
    # on, read from the program by dpkg-shlibdeps with file's help.
    dpkg-dev file
    # The end-to-end tests' own session manager (libSM's server side) and
    # their keyboard map for typing Cyrillic (Xlib).
    libsm-dev libx11-dev
    # The text area's accessibility test switches accessibility on as a
    # screen reader does, which only Qt's platform interface can.
    qt6-base-private-dev
    # ...and its end-to-end test reads it as a screen reader does, over
    # an AT-SPI bus on a session bus of its own; the whole-program benchmark
    # runs the same desktop.
    at-spi2-core dbus-daemon
    # The recovery tests watch and slow the records' syncs (fdatasync) of
    # a child program from outside.
    strace
)

quillora_missing_packages() {
    local pkg
    for pkg in "${QUILLORA_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            printf '%s\n' "$pkg"
        fi
    done
}

# How long the set-up waits for another package manager (another apt-get,
# an update running in the background) to let go of the dpkg lock, and how
# often it looks again.
QUILLORA_LOCK_WAIT_SECONDS=${QUILLORA_LOCK_WAIT_SECONDS:-120}
QUILLORA_LOCK_PAUSE_SECONDS=${QUILLORA_LOCK_PAUSE_SECONDS:-5}

# quillora_apt_get ARGUMENT...: apt-get as root (through sudo when not root),
# waiting while another package manager holds its lock. apt-get waits for the
# dpkg lock itself when told to (DPkg::Lock::Timeout), but not for the lock
# of the package lists that "apt-get update" takes: a held lock of either
# kind is tried again until the time is up.
quillora_apt_get() {
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local deadline=$((SECONDS + QUILLORA_LOCK_WAIT_SECONDS))
    local errors told=
    errors=$(mktemp)
    while true; do
        local remaining=$((deadline - SECONDS))
        [ "$remaining" -lt 0 ] && remaining=0
        if "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$remaining" "$@" 2>"$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        cat "$errors" >&2
        if ! grep -q -E 'Could not get lock|Unable to acquire the dpkg' "$errors"; then
            rm -f "$errors"
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "setup.sh: another package manager still holds the dpkg lock after ${QUILLORA_LOCK_WAIT_SECONDS} s; giving up. Run ./run.sh or ./test.sh again once it has finished." >&2
            rm -f "$errors"
            return 1
        fi
        if [ -z "$told" ]; then
            echo "setup.sh: another package manager holds the dpkg lock; waiting for it to finish (at most ${QUILLORA_LOCK_WAIT_SECONDS} s)..." >&2
            told=yes
        fi
        sleep "$QUILLORA_LOCK_PAUSE_SECONDS"
    done
}

quillora_install_packages() {
    local missing
    mapfile -t missing < <(quillora_missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    quillora_apt_get update -q
    quillora_apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# quillora_build: run.sh and test.sh build alike, in build/, so that neither
# rebuilds what the other built: a compiler warning fails the build for both.
# The settings are given each time, as CMake keeps them from the last run.
quillora_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE="${QUILLORA_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build build --parallel "$(nproc)"
}
