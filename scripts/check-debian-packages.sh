#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages for i386 and proves them, in throwaway Debian 12 roots made with
# scripts/make-debian-root.sh, so that this machine's own compilers stay as they are (Debian's
# cross compilers cannot be installed beside gcc-multilib, which the -m32 builds need):
#   1. one clean root is made and copied: the copy is the build root, the other stays clean;
#   2. in the build root, with the i386 architecture added and the build dependencies
#      installed (crossbuild-essential-i386 and those debian/control names),
#      dpkg-buildpackage --host-arch i386 on a copy of the tree; the source package, the
#      three binary packages, their debug symbols and the logs are copied to build/debian/;
#   3. lintian on the result in the build root: no error and no warning;
#   4. in the clean root, with the i386 architecture added: installs the packages (and so
#      their dependencies), builds examples/minimal-host and the host written from the
#      installed guide (tests/packaging/guide-host, which calls every entry of the table)
#      against the installed libstorvane-dev (CMake and pkg-config) and runs them, shows that
#      a host lacking a component fails its link by the component's name and that an amd64
#      compile or configuration stops naming both architectures, runs storvanectl --version,
#      reads both installed manual pages with man -l and tries the bash completion; then
#      purges the packages and shows that nothing of them is left.
# This machine gets only what make-debian-root.sh needs. The roots, and whatever runs or is
# mounted in them, are removed however the script ends.
# Needs root (the roots are entered with chroot in a private mount namespace).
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

version=$(sed -n '1s/^storvane (\([^)]*\)).*/\1/p' debian/changelog)
project_version=$(sed -n 's/^project(storvane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project_version: add a changelog entry"
packages=(libstorvane0 libstorvane-dev storvane-refhost)
started=$SECONDS

work=$(mktemp -d /var/tmp/storvane-debian-check.XXXXXX)
# Ends what still runs in the roots, unmounts what is mounted under them in this namespace
# (the steps mount in their own, which goes with them) and removes them.
cleanup() {
    local status=$?
    trap - EXIT
    bash "$source_dir/scripts/remove-root-tree.sh" "$work" || status=1
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs the script on standard input as root of the system in ROOT, in a private mount
# namespace with its own /proc, /dev and /sys, and with empty /mnt and /root: the example
# host makes the library's object, which discovers and mounts partitions. The other
# arguments are NAME=VALUE pairs added to the script's environment. The script is kept in a
# file so that no command in it can read the rest of it as its input. It runs in the
# background and is waited for, so that an interrupt ends it at once through the cleanup
# (apt and dpkg hold interrupts back while they install).
in_root() {
    local root=$1
    shift
    cat > "$root/tmp/check/step.sh"
    unshare -m --propagation private sh -c "$enter_root" sh "$root" "$@" < /dev/null &
    wait $!
}
# shellcheck disable=SC2016
enter_root='
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs none "$root/mnt"
    mount -t tmpfs none "$root/root"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@" /bin/bash -euo pipefail /tmp/check/step.sh'

step "Debian 12 roots: one to build the packages in, one kept clean to install them in"
root=$work/clean
build_root=$work/build
bash scripts/make-debian-root.sh "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/check"
cp -a "$root" "$build_root"

# The files git knows and those it would add, without the build trees.
mkdir -p "$build_root/tmp/check/out/storvane-$version"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$build_root/tmp/check/out/storvane-$version"

# The packages, their logs and the lintian log, from the build root to build/debian/.
collect() {
    rm -rf "$out"
    mkdir -p "$out"
    find "$build_root/tmp/check/out" -maxdepth 1 -type f -exec cp -t "$out" {} +
}

step "build dependencies in the build root"
in_root "$build_root" "DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}" << 'SCRIPT' || fail "build dependencies"
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(--build-profiles nocheck)
dpkg --add-architecture i386
apt-get update -q > /tmp/check/update.log 2>&1 || { cat /tmp/check/update.log; exit 1; }
{
    apt-get install -y -q --no-install-recommends dpkg-dev crossbuild-essential-i386 lintian &&
        apt-get build-dep -y -q --no-install-recommends --host-architecture i386 "${profiles[@]}" \
            /tmp/check/out/storvane-*/
} > /tmp/check/dependencies.log 2>&1 || { tail -n 20 /tmp/check/dependencies.log; exit 1; }
SCRIPT

step "build (dpkg-buildpackage --host-arch i386)"
status=0
in_root "$build_root" "DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}" << 'SCRIPT' || status=$?
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(--build-profiles=nocheck)
cd /tmp/check/out/storvane-*/
dpkg-buildpackage --host-arch i386 "${profiles[@]}" -us -uc > /tmp/check/out/build.log 2>&1
SCRIPT
collect
[ "$status" -eq 0 ] || { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage (log: $out/build.log)"; }
for package in "${packages[@]}"; do
    [ -f "$out/${package}_${version}_i386.deb" ] || fail "no ${package}_${version}_i386.deb"
done
ls -1 "$out"

step "lintian"
status=0
in_root "$build_root" << 'SCRIPT' || status=$?
lintian --fail-on error,warning /tmp/check/out/storvane_*_i386.changes > /tmp/check/out/lintian.log 2>&1
SCRIPT
cp "$build_root/tmp/check/out/lintian.log" "$out/"
# lintian warns when run as root; that is the only line left out.
grep -v '^running with root privileges' "$out/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "ok: lintian reports no error and no warning"
if $build_only; then
    echo "ok: built and checked in $((SECONDS - started)) s"
    exit 0
fi

step "a clean Debian 12 root"
mkdir -p "$root/tmp/check/debs"
for package in "${packages[@]}"; do
    cp "$out/${package}_${version}_i386.deb" "$root/tmp/check/debs/"
done
cp -r examples/minimal-host "$root/tmp/check/minimal-host"
cp -r tests/packaging/guide-host "$root/tmp/check/guide-host"

# What a user of the packages brings: the i386 architecture, a compiler for it, CMake,
# pkg-config, man and bash-completion. The packages' own dependencies come with them the
# first time, so that the state before and after them differs only by our packages.
in_root "$root" << 'SCRIPT'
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
in_root "$root" << 'SCRIPT'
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
    echo "$output" | grep -Eq '^translation: [A-Z]:\\ -> /' ||
        { echo "$output"; fail "$host printed no translation"; }
    echo "$output" | grep -Eq '^listing: .*, result 8, [0-9]+ items$' || { echo "$output"; fail "$host listed nothing"; }
done
echo "ok: the example host, built with CMake and with pkg-config against libstorvane-dev, runs"
echo "$output" | grep -E '^(translation|listing):'

# The host written from the installed guide: every entry of the table, both exported
# functions; built with CMake, and with pkg-config's flags alone (no -rdynamic of its own).
guide=/usr/share/doc/libstorvane-dev/HOST_GUIDE.md
[ -f "$guide" ] || fail "libstorvane-dev does not install $guide"
cmake -S /tmp/check/guide-host -B /tmp/check/guide-build -DCMAKE_CXX_FLAGS=-m32 > /tmp/check/guide-configure.log ||
    { cat /tmp/check/guide-configure.log; fail "configure the guide's host"; }
cmake --build /tmp/check/guide-build > /tmp/check/guide-build.log ||
    { cat /tmp/check/guide-build.log; fail "build the guide's host"; }
# shellcheck disable=SC2046
g++ -m32 -std=c++17 -Wall -Wextra -Werror -o /tmp/check/guide-pc-host /tmp/check/guide-host/*.cpp \
    $(pkg-config --cflags --libs storvane) || fail "build the guide's host with pkg-config"
for host in /tmp/check/guide-build/guide-host /tmp/check/guide-pc-host; do
    output=$("$host" 2>&1) || { echo "$output"; fail "$host failed"; }
    echo "$output" | grep -qx 'every entry answered' || { echo "$output"; fail "$host: not every entry answered"; }
done
echo "ok: the guide's host, built with CMake and with pkg-config, calls every entry of the table"
echo "$output" | grep -E '^(pszVersion|pfnListDirectory|pfnWindowsToLinuxPath|commands run):'

# A host without a component: its link fails naming it.
sed '/^CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR() {$/,/^}$/d' \
    /tmp/check/minimal-host/HostComponents.cpp > /tmp/check/lacking.cpp
! cmp -s /tmp/check/minimal-host/HostComponents.cpp /tmp/check/lacking.cpp || fail "no destructor to leave out"
# shellcheck disable=SC2046
if g++ -m32 -std=c++17 -I/tmp/check/minimal-host -o /tmp/check/lacking /tmp/check/minimal-host/main.cpp \
    /tmp/check/lacking.cpp \
    $(pkg-config --cflags --libs storvane) > /tmp/check/lacking.log 2>&1; then
    fail "a host without the virtual folder reader's destructor links"
fi
grep -F 'undefined reference to `CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()' /tmp/check/lacking.log ||
    { cat /tmp/check/lacking.log; fail "the failed link does not name the missing destructor"; }
echo "ok: a host without a component fails its link, naming the component"

# An amd64 host: the compile and the CMake configuration stop, naming both architectures.
# shellcheck disable=SC2046
if echo '#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"' |
    g++ -std=c++17 -fsyntax-only $(pkg-config --cflags storvane) -x c++ - > /tmp/check/amd64.log 2>&1; then
    fail "an amd64 compile of the headers succeeds"
fi
grep 'headers are for i386 hosts, and this host is compiled for amd64' /tmp/check/amd64.log ||
    { cat /tmp/check/amd64.log; fail "the amd64 compile does not name both architectures"; }
if cmake -S /tmp/check/minimal-host -B /tmp/check/amd64-build \
    -Dstorvane_DIR=/usr/lib/i386-linux-gnu/cmake/storvane > /tmp/check/amd64-configure.log 2>&1; then
    fail "an amd64 project accepts the i386 package"
fi
tr -s ' \n' ' ' < /tmp/check/amd64-configure.log | grep -q 'is for i386 hosts, and the project is configured for amd64' ||
    { cat /tmp/check/amd64-configure.log; fail "the amd64 configuration does not name both architectures"; }
echo "ok: an amd64 host stops at its compile and at its configuration, naming both architectures"

# The library's run-time needs come with it; nothing goes under /root.
for needed in fdisk mount; do
    dpkg -s "$needed" 2> /dev/null | grep -q '^Status: install ok installed$' || fail "$needed did not come with libstorvane0"
done
dpkg -L libstorvane0 libstorvane-dev storvane-refhost > /tmp/check/files.txt
! grep '^/root' /tmp/check/files.txt || fail "a package ships something under /root"

version=$(storvanectl --version) || fail "storvanectl --version"
echo "$version"
echo "$version" | grep -Eq '^storvanectl [0-9]+\.[0-9]+\.[0-9]+$' || fail "no version of storvanectl"
echo "$version" | grep -Eq '^libstorvane [0-9]+\.[0-9]+\.[0-9]+ ' || fail "no version of the library"

for page in /usr/share/man/man1/storvanectl.1.gz /usr/share/man/man3/libstorvane.3.gz; do
    name=$(basename "$page" | cut -d. -f1)
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /tmp/check/page.txt)
    [ -z "$warnings" ] || { echo "$warnings"; fail "groff warns about $page"; }
    grep -q '^NAME' /tmp/check/page.txt && grep -q "$name - " /tmp/check/page.txt || fail "man -l shows no $page"
    head -n 8 /tmp/check/page.txt
done
# Every option, setting and exit status, in the page's source.
zcat /usr/share/man/man1/storvanectl.1.gz | tr -s ' \n' ' ' > /tmp/check/page.roff
for documented in '--force' LinZentrova_SKIPSDA STORVANE_LOCK_FILE 'another process holds the drives'; do
    grep -qF -- "$documented" /tmp/check/page.roff ||
        fail "storvanectl(1) does not document $documented"
done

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
storvanectl watch --|--commands --help --seconds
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
echo "ok: built, checked and proved in $((SECONDS - started)) s"
