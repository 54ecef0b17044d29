#!/usr/bin/env bash
# Builds the Debian packages for i386 and proves them:
#   1. dpkg-buildpackage --host-arch i386 with Debian's cross toolchain, from a copy of the
#      tree, into build/debian/ (the source package, the three binary packages and their
#      debug symbols);
#   2. lintian on the result: no error and no warning;
#   3. in a clean Debian 12 root (scripts/make-debian-root.sh), with the i386 architecture
#      added: installs the packages, builds examples/minimal-host against the installed
#      libstorvane-dev (CMake and pkg-config) and runs it, runs storvanectl --version,
#      reads the installed manual page with man -l and tries the bash completion; then
#      purges the packages and shows that nothing of them is left.
# Needs root (the root is entered with chroot in a private mount namespace).
# Usage: check-debian-packages.sh [--build-only]
# The package build skips the test suite (DEB_BUILD_OPTIONS=nocheck) unless
# DEB_BUILD_OPTIONS is set in the environment; scripts/test.sh runs the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$source_dir/build/debian
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "=== $*"; }

build_only=false
case ${1:-} in
    --build-only) build_only=true ;;
    "") ;;
    *) fail "usage: check-debian-packages.sh [--build-only]" ;;
esac
[ "$(id -u)" -eq 0 ] || fail "needs root"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
bash scripts/install-packages.sh debian-packages \
    dpkg-dev debhelper crossbuild-essential-i386 cmake scdoc libpugixml-dev:i386 googletest lintian

version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(storvane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project_version: add a changelog entry"

step "build (dpkg-buildpackage --host-arch i386)"
rm -rf "$out"
mkdir -p "$out/storvane-$version"
# The files git knows and those it would add, without the build trees.
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$out/storvane-$version"
(
    cd "$out/storvane-$version"
    export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}
    profiles=()
    [[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(--build-profiles=nocheck)
    dpkg-buildpackage --host-arch i386 "${profiles[@]}" -us -uc > "$out/build.log" 2>&1
) || { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage (log: $out/build.log)"; }
rm -rf "${out:?}/storvane-$version"
changes=$out/storvane_${version}_i386.changes
packages=(libstorvane0 libstorvane-dev storvane-refhost)
for package in "${packages[@]}"; do
    [ -f "$out/${package}_${version}_i386.deb" ] || fail "no ${package}_${version}_i386.deb"
done
ls -1 "$out"

step "lintian"
status=0
lintian --fail-on error,warning "$changes" > "$out/lintian.log" 2>&1 || status=$?
# lintian warns when run as root; that is the only line left out.
grep -v '^running with root privileges' "$out/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "ok: lintian reports no error and no warning"
$build_only && exit 0

step "a clean Debian 12 root"
work=$(mktemp -d /var/tmp/storvane-debian-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
bash scripts/make-debian-root.sh "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/check/debs"
for package in "${packages[@]}"; do
    cp "$out/${package}_${version}_i386.deb" "$root/tmp/check/debs/"
done
cp -r examples/minimal-host "$root/tmp/check/minimal-host"

# Runs the script on standard input as root of the new system, in a private mount
# namespace with its own /proc, /dev and /sys, and with empty /mnt and /root: the example
# host makes the library's object, which discovers and mounts partitions. The script is
# kept in a file so that no command in it can read the rest of it as its input.
in_root() {
    cat > "$root/tmp/check/step.sh"
    # shellcheck disable=SC2016
    unshare -m --propagation private sh -c '
        root=$1
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs none "$root/mnt"
        mount -t tmpfs none "$root/root"
        exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail /tmp/check/step.sh' sh "$root" < /dev/null
}

# What a user of the packages brings: the i386 architecture, a compiler for it, CMake,
# pkg-config, man and bash-completion. The packages' own dependencies come with them the
# first time, so that the state before and after them differs only by our packages.
in_root << 'SCRIPT'
dpkg --add-architecture i386
apt-get update -q > /tmp/check/update.log 2>&1 || { cat /tmp/check/update.log; exit 1; }
apt-get install -y -q --no-install-recommends g++-multilib cmake make pkgconf man-db bash-completion \
    > /tmp/check/tools.log 2>&1 || { tail -n 20 /tmp/check/tools.log; exit 1; }
apt-get install -y -q --no-install-recommends /tmp/check/debs/*.deb > /tmp/check/dependencies.log 2>&1 ||
    { tail -n 20 /tmp/check/dependencies.log; exit 1; }
dpkg --purge libstorvane-dev storvane-refhost libstorvane0 > /dev/null
SCRIPT

# Everything in the root but the package database, logs, caches and scratch space.
snapshot() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
        -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/apt \) -prune \
        -o -printf '%y %m %s %p\n' | sort)
}
snapshot > "$work/before"

step "install, use, purge"
in_root << 'SCRIPT'
fail() { echo "FAIL: $*" >&2; exit 1; }
dpkg -i /tmp/check/debs/*.deb > /tmp/check/install.log 2>&1 || { cat /tmp/check/install.log; fail "dpkg -i"; }
dpkg -s libstorvane0 libstorvane-dev storvane-refhost | grep -c '^Status: install ok installed$' | grep -qx 3 ||
    fail "the packages are not all installed"
ldconfig -p | grep -q 'libstorvane.so.0 (libc6)' || fail "the loader's cache does not know libstorvane.so.0"

# The example host against the installed development package: CMake, then pkg-config.
cmake -S /tmp/check/minimal-host -B /tmp/check/build -DCMAKE_CXX_FLAGS=-m32 > /tmp/check/configure.log ||
    { cat /tmp/check/configure.log; fail "configure the example"; }
grep -qx 'storvane_DIR:PATH=/usr/lib/i386-linux-gnu/cmake/storvane' /tmp/check/build/CMakeCache.txt ||
    fail "find_package(storvane) did not find the installed package"
cmake --build /tmp/check/build > /tmp/check/build.log || { cat /tmp/check/build.log; fail "build the example"; }
export PKG_CONFIG_PATH=/usr/lib/i386-linux-gnu/pkgconfig
# shellcheck disable=SC2046
g++ -m32 -std=c++17 -rdynamic -o /tmp/check/pc-host /tmp/check/minimal-host/*.cpp \
    $(pkg-config --cflags --libs storvane) || fail "build the example with pkg-config"
for host in /tmp/check/build/minimal-host /tmp/check/pc-host; do
    output=$("$host" 2>&1) || { echo "$output"; fail "$host failed"; }
    echo "$output" | grep -Eq '^(no partition is mapped|mount path +drive)$' ||
        { echo "$output"; fail "$host printed no mapping table"; }
done
echo "ok: the example host, built with CMake and with pkg-config against libstorvane-dev, runs"

version=$(storvanectl --version) || fail "storvanectl --version"
echo "$version"
echo "$version" | grep -Eq '^storvanectl [0-9]+\.[0-9]+\.[0-9]+$' || fail "no version of storvanectl"
echo "$version" | grep -Eq '^libstorvane [0-9]+\.[0-9]+\.[0-9]+ ' || fail "no version of the library"

page=/usr/share/man/man1/storvanectl.1.gz
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /tmp/check/page.txt)
[ -z "$warnings" ] || { echo "$warnings"; fail "groff warns about the manual page"; }
grep -q '^NAME' /tmp/check/page.txt && grep -q 'storvanectl - ' /tmp/check/page.txt || fail "man -l shows no page"
head -n 8 /tmp/check/page.txt

# The completion as bash-completion loads it on demand: the words typed, the words offered.
while IFS='|' read -r typed expected; do
    offered=$(bash -c '
        . /usr/share/bash-completion/bash_completion
        read -r -a COMP_WORDS <<< "$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}
        __load_completion storvanectl
        _storvanectl storvanectl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' sh "$typed")
    [ "$offered" = "$expected" ] || fail "completing '$typed' offers '$offered', not '$expected'"
done << 'CASES'
storvanectl t|translate tray
storvanectl --j|--json
storvanectl --library x.so tray o|open
storvanectl tray open |
storvanectl watch --|--help --seconds
storvanectl --folders f.xml set l|ls
CASES
echo "ok: bash completion of commands, options and arguments"

dpkg --purge libstorvane-dev storvane-refhost libstorvane0 > /tmp/check/purge.log 2>&1 ||
    { cat /tmp/check/purge.log; fail "dpkg --purge"; }
left=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' 'libstorvane*' 'storvane*' 2> /dev/null |
    grep -v ' not-installed$' || true)
[ -z "$left" ] || { echo "$left"; fail "dpkg still has the packages"; }
! ldconfig -p | grep -q libstorvane || fail "the loader's cache still lists libstorvane"
SCRIPT

snapshot > "$work/after"
if ! diff "$work/before" "$work/after"; then
    fail "purging left the root different from before the packages were installed (above)"
fi
echo "ok: installed, used and purged in a clean Debian 12 root; nothing of the packages is left"
