#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A host developer's view of the library: installs the build tree to a staged prefix,
# checks that the installed headers compile from there alone, builds the example
# host and the host written from docs/HOST_GUIDE.md (which calls every entry of the table)
# against the staged files only (CMake package and pkg-config) and runs them; and checks
# that the reference host's component installs nothing under /root (storvanectl makes the
# library's dump directory when it runs).
# Usage: check_install.sh BUILD_DIR EXAMPLE_DIR GUIDE_HOST_DIR CXX_COMPILER CMAKE ARCHITECTURE
set -euo pipefail
build=$1
example=$2
guide=$3
cxx=$4
cmake=$5
architecture=$6
source "$(dirname "$0")/architecture.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage

# What a host developer installs: the library and its development files.
for component in library development; do
    "$cmake" --install "$build" --prefix "$stage" --component "$component" >> "$work/install.log" ||
        { cat "$work/install.log" >&2; fail "install $component"; }
done
# The reference host installs its program and nothing under the administrator's home.
DESTDIR=$work/refhost "$cmake" --install "$build" --prefix /usr --component refhost > "$work/refhost.log" ||
    { cat "$work/refhost.log" >&2; fail "install refhost"; }
[ -x "$work/refhost/usr/bin/storvanectl" ] || fail "the reference host installs no storvanectl"
[ ! -e "$work/refhost/root" ] || fail "the reference host installs something under /root"

library=$(find "$stage/lib" -name 'libstorvane.so.*.*.*' -type f)
[ -n "$library" ] || fail "no versioned libstorvane.so under $stage/lib"
libdir=$(dirname "$library")
readelf -d "$library" | grep -q 'SONAME.*\[libstorvane\.so\.0\]' || fail "the library's soname is not libstorvane.so.0"
[ -e "$libdir/libstorvane.so.0" ] || fail "nothing installed under the soname"

# The installed headers are complete: none includes a header that was not installed.
find "$stage/include" -name '*.h' | sort | sed "s|^$stage/include/\(.*\)|#include \"\1\"|" |
    "$cxx" "${host_flags[@]}" -std=c++17 -D_FILE_OFFSET_BITS=64 -fsyntax-only -I"$stage/include" -x c++ - ||
    fail "the installed headers do not compile from the installed tree alone"

# The example through find_package(storvane), which must come from the staged prefix.
"$cmake" -S "$example" -B "$work/cmake-build" "${host_cmake[@]}" \
    -DCMAKE_PREFIX_PATH="$stage" > "$work/configure.log" || { cat "$work/configure.log" >&2; fail "configure the example"; }
grep -qx "storvane_DIR:PATH=$libdir/cmake/storvane" "$work/cmake-build/CMakeCache.txt" ||
    fail "find_package(storvane) did not find the staged package"
"$cmake" --build "$work/cmake-build" > "$work/build.log" || { cat "$work/build.log" >&2; fail "build the example"; }

# The same sources through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
[ "$(pkg-config --variable=library storvane)" = "$libdir/libstorvane.so.0" ] || fail "storvane.pc names another library"
# shellcheck disable=SC2046
"$cxx" "${host_flags[@]}" -std=c++17 -rdynamic -o "$work/pc-host" "$example/main.cpp" "$example/HostComponents.cpp" \
    $(pkg-config --cflags --libs storvane) || fail "build the example with pkg-config"

# Making the object discovers and mounts partitions; where mount namespaces are available
# that happens over empty /mnt and /root that vanish with the run.
run() {
    if unshare -m --propagation private true 2> /dev/null; then
        unshare -m --propagation private sh -c 'mount -t tmpfs none /mnt && mount -t tmpfs none /root && exec "$@"' \
            sh "$@"
    else
        "$@"
    fi
}
check_run() {
    local status=0 output
    output=$(run "$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || { echo "$output" >&2; fail "$* exited with status $status"; }
    grep -Eq '^(no partition is mapped|mount path +drive)$' <<< "$output" || {
        echo "$output" >&2
        fail "$* printed no mapping table"
    }
    grep -Eq '^translation: [A-Z]:\\ -> /' <<< "$output" && grep -Eq '^listing: .*, result 8, [0-9]+ items$' <<< "$output" ||
        { echo "$output" >&2; fail "$* printed no translation or no listing"; }
}
# The CMake build loads the library from where it was installed, the other one is told.
check_run "$work/cmake-build/minimal-host"
check_run "$work/pc-host" "$(pkg-config --variable=library storvane)"
echo "ok: installed to a staged prefix; the example host, built with CMake and with pkg-config, loads and drives it"

# The guide's host, with CMake and with pkg-config's flags alone (no -rdynamic of its own).
"$cmake" -S "$guide" -B "$work/guide-build" "${host_cmake[@]}" \
    -DCMAKE_PREFIX_PATH="$stage" > "$work/guide-configure.log" ||
    { cat "$work/guide-configure.log" >&2; fail "configure the guide's host"; }
"$cmake" --build "$work/guide-build" > "$work/guide-build.log" ||
    { cat "$work/guide-build.log" >&2; fail "build the guide's host"; }
# shellcheck disable=SC2046
"$cxx" "${host_flags[@]}" -std=c++17 -Wall -Wextra -Werror -o "$work/guide-pc-host" "$guide"/*.cpp \
    $(pkg-config --cflags --libs storvane) || fail "build the guide's host with pkg-config"
for host in "$work/guide-build/guide-host" "$work/guide-pc-host"; do
    status=0
    output=$(run "$host" "$(pkg-config --variable=library storvane)" 2>&1) || status=$?
    [ "$status" -eq 0 ] && grep -qx 'every entry answered' <<< "$output" ||
        { echo "$output" >&2; fail "$host exited with status $status"; }
done
echo "ok: the guide's host, built with CMake and with pkg-config, calls every entry of the table"
