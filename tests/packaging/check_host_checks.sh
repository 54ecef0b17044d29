#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the installed development files check when a host is built, from a staged install:
#   - a host that lacks a host component fails its link, naming the component (pkg-config
#     and CMake), where without the check it would link and fail only at dlopen;
#   - a host built with pkg-config's flags exports its components without -rdynamic of its own;
#   - a host compiled or configured for another architecture stops with a message naming
#     both architectures (header and CMake package; on x86_64 machines).
# Usage: check_host_checks.sh BUILD_DIR EXAMPLE_DIR CXX_COMPILER CMAKE ARCHITECTURE
set -euo pipefail
build=$1
example=$2
cxx=$3
cmake=$4
architecture=$5
source "$(dirname "$0")/architecture.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
for component in library development; do
    "$cmake" --install "$build" --prefix "$stage" --component "$component" >> "$work/install.log" ||
        { cat "$work/install.log" >&2; fail "install $component"; }
done
libdir=$(dirname "$(find "$stage/lib" -name 'libstorvane.so.*.*.*' -type f)")
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
read -r -a pc_flags <<< "$(pkg-config --cflags --libs storvane)"

# The example's components without one definition: the lines from the first that begins
# with START up to the first line "}" after it (or that line alone when it ends in ";" or "}").
without() {
    local start=$1 to=$2
    awk -v start="$start" '
        !skipping && index($0, start) == 1 { if ($0 !~ /[;}]$/) skipping = 1; removed = 1; next }
        skipping { if ($0 == "}") skipping = 0; next }
        { print }
        END { if (!removed) exit 1 }' "$example/HostComponents.cpp" > "$to" ||
        fail "HostComponents.cpp has no definition beginning with '$start'"
}

# The complete example links with pkg-config's flags alone, and exports its components.
"$cxx" "${host_flags[@]}" -std=c++17 -o "$work/complete" "$example/main.cpp" "$example/HostComponents.cpp" "${pc_flags[@]}" ||
    fail "the complete example does not link with pkg-config's flags"
nm -D --defined-only "$work/complete" > "$work/exported.txt"
grep -q ' _Z9getRegIntPKci$' "$work/exported.txt" ||
    fail "a host built with pkg-config's flags does not export getRegInt (no -rdynamic)"

# Each case: the definition left out, and the name the link must give.
while IFS='|' read -r start name; do
    without "$start" "$work/components.cpp"
    status=0
    "$cxx" "${host_flags[@]}" -std=c++17 -I"$example" -o "$work/host" "$example/main.cpp" "$work/components.cpp" "${pc_flags[@]}" \
        > "$work/link.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "a host without $name links"
    grep -qF "undefined reference to \`$name" "$work/link.log" ||
        { cat "$work/link.log" >&2; fail "the link of a host without $name does not name it"; }
    # Without the check the same host links: the check is what catches it.
    # shellcheck disable=SC2046
    "$cxx" "${host_flags[@]}" -std=c++17 -rdynamic -I"$example" -o "$work/unchecked" "$example/main.cpp" "$work/components.cpp" \
        $(pkg-config --cflags storvane) -L"$libdir" -lstorvane_platform -ldl > /dev/null 2>&1 ||
        fail "a host without $name fails to link even without the check"
done << 'CASES'
int getRegInt(|getRegInt(char const*, int)
CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()|CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()
void CUIAUTODETECT::DeleteAutoDetect()|CUIAUTODETECT::DeleteAutoDetect()
std::string CQelUpgradeManager::m_sLoopbackDevice;|CQelUpgradeManager::m_sLoopbackDevice
CASES
echo "ok: a host without a component fails its pkg-config link, naming the component"

# The same through the CMake package.
cp -r "$example" "$work/cmake-host"
without "CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()" "$work/cmake-host/HostComponents.cpp"
"$cmake" -S "$work/cmake-host" -B "$work/cmake-build" "${host_cmake[@]}" \
    -DCMAKE_PREFIX_PATH="$stage" > "$work/configure.log" || { cat "$work/configure.log" >&2; fail "configure"; }
status=0
"$cmake" --build "$work/cmake-build" > "$work/cmake-link.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a CMake host without the virtual folder reader's destructor links"
grep -qF 'undefined reference to `CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR()' "$work/cmake-link.log" ||
    { cat "$work/cmake-link.log" >&2; fail "the CMake link does not name the missing destructor"; }
echo "ok: a host without a component fails its CMake link, naming the component"

# Another architecture: a compile and a CMake project for it, where the machine has them.
if [ "$(uname -m)" = x86_64 ] && echo 'int main() {}' | "$cxx" "${other_flags[@]}" -x c++ -o /dev/null - 2> /dev/null; then
    status=0
    # shellcheck disable=SC2046
    echo '#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"' |
        "$cxx" "${other_flags[@]}" -std=c++17 -fsyntax-only $(pkg-config --cflags storvane) -x c++ - \
            > "$work/other.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "an $other compile of the $architecture headers succeeds"
    grep -q "headers are for $architecture hosts, and this host is compiled for $other" "$work/other.log" ||
        { cat "$work/other.log" >&2; fail "the $other compile does not name both architectures"; }
    status=0
    "$cmake" -S "$example" -B "$work/other-build" "${other_cmake[@]}" \
        -Dstorvane_DIR="$libdir/cmake/storvane" > "$work/other-configure.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "an $other project accepts the $architecture package"
    tr -s ' \n' ' ' < "$work/other-configure.log" |
        grep -q "is for $architecture hosts, and the project is configured for $other" ||
        { cat "$work/other-configure.log" >&2; fail "the $other configuration does not name both architectures"; }
    echo "ok: an $other host stops at its compile and at its configuration, naming both architectures"
else
    echo "skipped: no $other compiler here for the architecture checks"
fi
