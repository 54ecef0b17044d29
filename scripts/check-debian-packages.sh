#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages for i386, amd64 and arm64 and proves them, in throwaway Debian 12
# roots made with scripts/make-debian-root.sh, so that this machine's own compilers stay as
# they are (Debian's cross compilers cannot be installed beside gcc-multilib, which the -m32
# builds need). One clean root is made per run; for each architecture it is copied twice:
#   1. the build root: the architecture added where it is foreign, the build dependencies
#      installed (build-essential for amd64, crossbuild-essential-i386 or -arm64 for the
#      others, and those debian/control names), dpkg-buildpackage --host-arch ARCH on a copy
#      of the tree; the source package, the three binary packages, their debug symbols and
#      the logs are copied to build/debian/ARCH/;
#   2. lintian on the result in the build root: no error and no warning;
#   3. the other copy, still clean, with the architecture added where it is foreign and a
#      compiler for it: installs the packages (and so their dependencies), builds
#      examples/minimal-host and the host written from the installed guide
#      (tests/packaging/guide-host, which calls every entry of the table) against the
#      installed libstorvane-dev (CMake and pkg-config) and runs them (arm64 programs through
#      qemu-user), shows that a host lacking a component fails its link by the component's
#      name and that a host of another architecture (amd64 for i386 and arm64, i386 for
#      amd64) stops at its compile and at its configuration naming both architectures, runs
#      storvanectl --version, reads both installed manual pages with man -l and tries the
#      bash completion; then purges the packages and shows that nothing of them is left.
# When more than one architecture is built, the packages that are Multi-Arch: same are shown
# to hold the same files wherever their paths meet, so that they can be installed side by side.
# This machine gets only what make-debian-root.sh needs, and for arm64 qemu-user-static,
# registered for arm64 ELF files through binfmt_misc. The roots, and whatever runs or is
# mounted in them, are removed however the script ends.
# Needs root (the roots are entered with chroot in a private mount namespace) and an amd64
# machine.
# Usage: check-debian-packages.sh [--arch ARCH[,ARCH...]]... [--build-only]
#   ARCH is i386, amd64 or arm64; all three (in that order) when no --arch is given.
# The package build skips the test suite (DEB_BUILD_OPTIONS=nocheck) unless
# DEB_BUILD_OPTIONS is set in the environment; scripts/test.sh runs the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out_base=$source_dir/build/debian
arch=
fail() { echo "FAIL${arch:+ ($arch)}: $*" >&2; exit 1; }
step() { echo "=== ${arch:+$arch: }$*"; }
usage="usage: check-debian-packages.sh [--arch i386|amd64|arm64[,...]]... [--build-only]"

build_only=false
arches=()
while [ $# -gt 0 ]; do
    case $1 in
        --build-only) build_only=true ;;
        --arch)
            [ $# -ge 2 ] || fail "$usage"
            IFS=', ' read -r -a listed <<< "$2"
            for name in "${listed[@]}"; do
                case $name in
                    i386 | amd64 | arm64) [[ " ${arches[*]} " == *" $name "* ]] || arches+=("$name") ;;
                    *) fail "no architecture $name: $usage" ;;
                esac
            done
            shift
            ;;
        *) fail "$usage" ;;
    esac
    shift
done
[ ${#arches[@]} -gt 0 ] || arches=(i386 amd64 arm64)
[ "$(id -u)" -eq 0 ] || fail "needs root"
[ "$(dpkg --print-architecture)" = amd64 ] || fail "needs an amd64 machine"

version=$(sed -n '1s/^storvane (\([^)]*\)).*/\1/p' debian/changelog)
project_version=$(sed -n 's/^project(storvane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project_version: add a changelog entry"
packages=(libstorvane0 libstorvane-dev storvane-refhost)
started=$SECONDS

# What differs between the architectures; passed to the steps in the roots as their
# environment:
#   TRIPLET        the multiarch directory under /usr/lib
#   BUILD_TOOLS    the compilers of the build root
#   HOST_TOOLS     the compilers of the clean root: one for the architecture, and one for
#                  OTHER, the architecture whose host must be stopped
#   HOST_CXX       a host's compiler command for the architecture
#   HOST_CMAKE     a host's CMake arguments for the architecture
#   OTHER_CXX      a compiler command for OTHER
#   OTHER_CMAKE    CMake arguments for OTHER
#   LOADER_CACHE   how ldconfig -p tags the architecture's libraries; empty for arm64, which
#                  this machine's ldconfig leaves out of the cache (the emulated loader finds
#                  the library in its multiarch directory, which the pkg-config host, loading
#                  it by its soname, shows)
set_architecture() {
    arch=$1
    case $arch in
        i386)
            settings=(TRIPLET=i386-linux-gnu BUILD_TOOLS=crossbuild-essential-i386 HOST_TOOLS=g++-multilib
                "HOST_CXX=g++ -m32" HOST_CMAKE=-DCMAKE_CXX_FLAGS=-m32
                OTHER=amd64 OTHER_CXX=g++ OTHER_CMAKE= LOADER_CACHE=libc6) ;;
        amd64)
            settings=(TRIPLET=x86_64-linux-gnu BUILD_TOOLS=build-essential "HOST_TOOLS=g++ g++-multilib"
                HOST_CXX=g++ HOST_CMAKE=
                OTHER=i386 "OTHER_CXX=g++ -m32" OTHER_CMAKE=-DCMAKE_CXX_FLAGS=-m32 "LOADER_CACHE=libc6,x86-64") ;;
        arm64)
            settings=(TRIPLET=aarch64-linux-gnu BUILD_TOOLS=crossbuild-essential-arm64
                "HOST_TOOLS=g++-aarch64-linux-gnu g++" HOST_CXX=aarch64-linux-gnu-g++
                "HOST_CMAKE=-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++"
                OTHER=amd64 OTHER_CXX=g++ OTHER_CMAKE= LOADER_CACHE=) ;;
    esac
    settings=("ARCH=$arch" "${settings[@]}")
}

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

# arm64 programs run here through qemu-user, registered for arm64 ELF files with the F flag:
# the kernel opens the emulator when it is registered, and so finds it inside the roots too.
let_arm64_programs_run() {
    local binfmt=/proc/sys/fs/binfmt_misc magic mask
    bash scripts/install-packages.sh check-debian-packages qemu-user-static
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
    if [ ! -e "$binfmt/qemu-aarch64" ]; then
        magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
        mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        printf '%s' ":qemu-aarch64:M::$magic:$mask:/usr/bin/qemu-aarch64-static:F" > "$binfmt/register"
        echo "arm64 programs now run through qemu-user"
    fi
    grep -qx enabled "$binfmt/qemu-aarch64" || fail "qemu-aarch64 is registered but disabled in $binfmt"
    grep -q '^flags: .*F' "$binfmt/qemu-aarch64" ||
        fail "qemu-aarch64 is registered without the F flag, so programs in a chroot cannot use it"
}

step "a clean Debian 12 root, copied for each architecture's build and for its installation"
base=$work/base
bash scripts/make-debian-root.sh "$base"
cp /etc/resolv.conf "$base/etc/resolv.conf"
mkdir -p "$base/tmp/check"
# The files git knows and those it would add, without the build trees: taken once, so that
# every architecture builds the same tree.
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf "$work/source.tar"
if ! $build_only && [[ " ${arches[*]} " == *" arm64 "* ]]; then
    let_arm64_programs_run
fi

# Builds the packages of $arch in $build_root and runs lintian on them; they and the logs end
# up in $out.
build_packages() {
    local status
    mkdir -p "$build_root/tmp/check/out/storvane-$version"
    tar -xf "$work/source.tar" -C "$build_root/tmp/check/out/storvane-$version"

    step "build dependencies in the build root"
    in_root "$build_root" "${settings[@]}" "DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}" << 'SCRIPT' || fail "build dependencies"
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(--build-profiles nocheck)
[ "$ARCH" = "$(dpkg --print-architecture)" ] || dpkg --add-architecture "$ARCH"
apt-get update -q > /tmp/check/update.log 2>&1 || { cat /tmp/check/update.log; exit 1; }
{
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends dpkg-dev $BUILD_TOOLS lintian &&
        apt-get build-dep -y -q --no-install-recommends --host-architecture "$ARCH" "${profiles[@]}" \
            /tmp/check/out/storvane-*/
} > /tmp/check/dependencies.log 2>&1 || { tail -n 20 /tmp/check/dependencies.log; exit 1; }
SCRIPT

    step "build (dpkg-buildpackage --host-arch $arch)"
    status=0
    in_root "$build_root" "${settings[@]}" "DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}" << 'SCRIPT' || status=$?
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(--build-profiles=nocheck)
cd /tmp/check/out/storvane-*/
dpkg-buildpackage --host-arch "$ARCH" -Jauto "${profiles[@]}" -us -uc > /tmp/check/out/build.log 2>&1
SCRIPT
    rm -rf "$out"
    mkdir -p "$out"
    find "$build_root/tmp/check/out" -maxdepth 1 -type f -exec cp -t "$out" {} +
    [ "$status" -eq 0 ] || { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage (log: $out/build.log)"; }
    for package in "${packages[@]}"; do
        [ -f "$out/${package}_${version}_$arch.deb" ] || fail "no ${package}_${version}_$arch.deb"
    done
    ls -1 "$out"

    step "lintian"
    status=0
    in_root "$build_root" "${settings[@]}" << 'SCRIPT' || status=$?
lintian --fail-on error,warning /tmp/check/out/storvane_*_"$ARCH".changes > /tmp/check/out/lintian.log 2>&1
SCRIPT
    cp "$build_root/tmp/check/out/lintian.log" "$out/"
    # lintian warns when run as root; that is the only line left out.
    grep -v '^running with root privileges' "$out/lintian.log" || true
    [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
    echo "ok: lintian reports no error and no warning"
}

# Everything in the root but the package database, logs, caches and scratch space.
snapshot() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
        -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/apt \) -prune \
        -o -printf '%y %m %s %p\n' | sort)
}

# Installs the packages of $arch from $out in the clean $root, uses them and purges them.
prove_packages() {
    step "a clean Debian 12 root"
    mkdir -p "$root/tmp/check/debs"
    for package in "${packages[@]}"; do
        cp "$out/${package}_${version}_$arch.deb" "$root/tmp/check/debs/"
    done
    cp -r examples/minimal-host "$root/tmp/check/minimal-host"
    cp -r tests/packaging/guide-host "$root/tmp/check/guide-host"

    # What a user of the packages brings: the architecture, a compiler for it, CMake,
    # pkg-config, man and bash-completion. The packages' own dependencies come with them the
    # first time, so that the state before and after them differs only by our packages.
    in_root "$root" "${settings[@]}" << 'SCRIPT'
[ "$ARCH" = "$(dpkg --print-architecture)" ] || dpkg --add-architecture "$ARCH"
apt-get update -q > /tmp/check/update.log 2>&1 || { cat /tmp/check/update.log; exit 1; }
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $HOST_TOOLS cmake make pkgconf man-db bash-completion \
    > /tmp/check/tools.log 2>&1 || { tail -n 20 /tmp/check/tools.log; exit 1; }
apt-get install -y -q --no-install-recommends /tmp/check/debs/*.deb > /tmp/check/dependencies.log 2>&1 ||
    { tail -n 20 /tmp/check/dependencies.log; exit 1; }
dpkg --purge libstorvane-dev storvane-refhost libstorvane0 > /dev/null
SCRIPT
    snapshot > "$work/$arch-before"

    step "install, use, purge"
    in_root "$root" "${settings[@]}" << 'SCRIPT'
# shellcheck disable=SC2086 # HOST_CXX, HOST_CMAKE, OTHER_CXX and OTHER_CMAKE are word lists
fail() { echo "FAIL ($ARCH): $*" >&2; exit 1; }
dpkg -i /tmp/check/debs/*.deb > /tmp/check/install.log 2>&1 || { cat /tmp/check/install.log; fail "dpkg -i"; }
dpkg -s libstorvane0:"$ARCH" libstorvane-dev:"$ARCH" storvane-refhost:"$ARCH" |
    grep -c '^Status: install ok installed$' | grep -qx 3 || fail "the packages are not all installed"
[ -f "/usr/lib/$TRIPLET/libstorvane.so.0" ] || fail "no /usr/lib/$TRIPLET/libstorvane.so.0"
if [ -n "$LOADER_CACHE" ]; then
    ldconfig -p | grep -qF "libstorvane.so.0 ($LOADER_CACHE)" || fail "the loader's cache does not know libstorvane.so.0"
fi

# The example host against the installed development package: CMake, then pkg-config.
cmake -S /tmp/check/minimal-host -B /tmp/check/build $HOST_CMAKE > /tmp/check/configure.log ||
    { cat /tmp/check/configure.log; fail "configure the example"; }
grep -qx "storvane_DIR:PATH=/usr/lib/$TRIPLET/cmake/storvane" /tmp/check/build/CMakeCache.txt ||
    fail "find_package(storvane) did not find the installed package"
cmake --build /tmp/check/build > /tmp/check/build.log || { cat /tmp/check/build.log; fail "build the example"; }
export PKG_CONFIG_PATH=/usr/lib/$TRIPLET/pkgconfig
# shellcheck disable=SC2046
$HOST_CXX -std=c++17 -rdynamic -o /tmp/check/pc-host /tmp/check/minimal-host/*.cpp \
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
cmake -S /tmp/check/guide-host -B /tmp/check/guide-build $HOST_CMAKE > /tmp/check/guide-configure.log ||
    { cat /tmp/check/guide-configure.log; fail "configure the guide's host"; }
cmake --build /tmp/check/guide-build > /tmp/check/guide-build.log ||
    { cat /tmp/check/guide-build.log; fail "build the guide's host"; }
# shellcheck disable=SC2046
$HOST_CXX -std=c++17 -Wall -Wextra -Werror -o /tmp/check/guide-pc-host /tmp/check/guide-host/*.cpp \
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
if $HOST_CXX -std=c++17 -I/tmp/check/minimal-host -o /tmp/check/lacking /tmp/check/minimal-host/main.cpp \
    /tmp/check/lacking.cpp \
    $(pkg-config --cflags --libs storvane) > /tmp/check/lacking.log 2>&1; then
    fail "a host without the virtual folder reader's destructor links"
fi
grep -F 'undefined reference to `CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()' /tmp/check/lacking.log ||
    { cat /tmp/check/lacking.log; fail "the failed link does not name the missing destructor"; }
echo "ok: a host without a component fails its link, naming the component"

# A host of another architecture: the compile and the CMake configuration stop, naming both.
# shellcheck disable=SC2046
if echo '#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"' |
    $OTHER_CXX -std=c++17 -fsyntax-only $(pkg-config --cflags storvane) -x c++ - > /tmp/check/other.log 2>&1; then
    fail "an $OTHER compile of the headers succeeds"
fi
grep "headers are for $ARCH hosts, and this host is compiled for $OTHER" /tmp/check/other.log ||
    { cat /tmp/check/other.log; fail "the $OTHER compile does not name both architectures"; }
if cmake -S /tmp/check/minimal-host -B /tmp/check/other-build $OTHER_CMAKE \
    -Dstorvane_DIR="/usr/lib/$TRIPLET/cmake/storvane" > /tmp/check/other-configure.log 2>&1; then
    fail "an $OTHER project accepts the $ARCH package"
fi
tr -s ' \n' ' ' < /tmp/check/other-configure.log |
    grep -q "is for $ARCH hosts, and the project is configured for $OTHER" ||
    { cat /tmp/check/other-configure.log; fail "the $OTHER configuration does not name both architectures"; }
echo "ok: an $OTHER host stops at its compile and at its configuration, naming both architectures"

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

    snapshot > "$work/$arch-after"
    if ! diff "$work/$arch-before" "$work/$arch-after"; then
        fail "purging left the root different from before the packages were installed (above)"
    fi
    echo "ok: installed, used and purged in a clean Debian 12 root; nothing of the packages is left"
}

# The packages that declare Multi-Arch: same, of every architecture built, hold the same files
# wherever their paths meet: dpkg refuses to install them side by side otherwise.
check_multi_arch_same() {
    local package first name unpacked same
    step "Multi-Arch: same packages of ${arches[*]}"
    mapfile -t same < <(awk '/^Package:/ { name = $2 } /^Multi-Arch: same$/ { print name }' debian/control)
    for package in "${same[@]}"; do
        first=
        for name in "${arches[@]}"; do
            unpacked=$work/multi-arch/$package/$name
            mkdir -p "$unpacked"
            dpkg-deb -x "$out_base/$name/${package}_${version}_$name.deb" "$unpacked"
            if [ -n "$first" ]; then
                # Paths of one architecture alone (its multiarch directory) are not compared.
                if diff -r "$work/multi-arch/$package/$first" "$unpacked" | grep -v '^Only in '; then
                    fail "$package of $first and of $name differ in a file of the same path (above)"
                fi
            fi
            first=${first:-$name}
        done
        echo "ok: $package holds the same files, where the paths meet, for ${arches[*]}"
    done
}

summary=()
for name in "${arches[@]}"; do
    set_architecture "$name"
    build_root=$work/$arch-build
    root=$work/$arch-clean
    out=$out_base/$arch
    cp -a "$base" "$build_root"
    arch_started=$SECONDS
    build_packages
    built=$((SECONDS - arch_started))
    echo "ok ($arch): built and lintian-clean in $built s"
    line="$arch: build and lintian $built s"
    if ! $build_only; then
        cp -a "$base" "$root"
        proving_started=$SECONDS
        prove_packages
        proved=$((SECONDS - proving_started))
        echo "ok ($arch): installed, used and purged in $proved s"
        line+=", install, use and purge $proved s, in all $((built + proved)) s"
    fi
    summary+=("$line")
    bash scripts/remove-root-tree.sh "$build_root"
    [ ! -e "$root" ] || bash scripts/remove-root-tree.sh "$root"
done
arch=
[ ${#arches[@]} -lt 2 ] || check_multi_arch_same

step "summary"
for line in "${summary[@]}"; do
    echo "ok: $line"
done
echo "ok: ${arches[*]} $($build_only && echo "built and checked" || echo "built, checked and proved") in $((SECONDS - started)) s"
