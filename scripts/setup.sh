# Shared by run.sh and test.sh: install what is missing, then build.
# Sourced, not run.

# Debian packages the build, the tests and the benchmarks need.
QUILLORA_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-translations-l10n libbenchmark-dev
    fonts-dejavu-core fonts-liberation
    # End-to-end tests and run.sh's display check: an X server of their
    # own, real keys and clicks, screenshots, xdpyinfo; openbox gives windows
    # the frames of a real desktop, whose size the stored bounds include.
    xvfb xauth xdotool imagemagick x11-utils openbox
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

quillora_install_packages() {
    local missing
    mapfile -t missing < <(quillora_missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# quillora_build [strict]: a strict build (test.sh, and any build with
# CI=true) fails on a compiler warning; run.sh's build only reports them.
# The setting is given either way, as CMake keeps it from the last run.
quillora_build() {
    local strict=OFF
    if [ "${1:-}" = strict ] || [ "${CI:-}" = true ]; then
        strict=ON
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE="${QUILLORA_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR="$strict"
    cmake --build build --parallel "$(nproc)"
}
