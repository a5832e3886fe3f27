#!/usr/bin/env bash
# Makes the Debian package build/quillora_<version>_<arch>.deb: installs
# what is missing, builds the program alone in Release with Debian's own
# build flags (in build/package), packs it with CPack and checks it with
# lintian, which fails the command on an error.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
# The package's check; dpkg-shlibdeps and file, which CPack's dependency
# list needs, are among the packages for the tests already.
QUILLORA_PACKAGES+=(lintian)
quillora_install_packages

# Hardened as Debian builds its own packages (read-only relocations bound at
# start, checked string and memory functions, a protected stack).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# The flags are given each time, as CMake keeps them from the last run.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build/package --parallel "$(nproc)"

rm -f build/quillora_*.deb
cpack --config build/package/CPackConfig.cmake -B build/package/deb
mv build/package/deb/quillora_*.deb build/
deb=(build/quillora_*.deb)
lintian "${deb[0]}"
echo "Made ${deb[0]}"
