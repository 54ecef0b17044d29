#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks what the built shared library exports: its ELF class and machine, and that its
# dynamic symbol table defines exactly the two exported operations, both under the
# version "EXPORTED".
# Usage: check_exports.sh LIBRARY CLASS MACHINE...   e.g. ELF32 Intel 80386
set -euo pipefail
library=$1
class=$2
shift 2
machine="$*"
fail() { echo "FAIL: $*" >&2; exit 1; }

header=$(readelf -h "$library")
grep -Eq "Class:[[:space:]]+$class\$" <<<"$header" || fail "class is not $class"
grep -Eq "Machine:[[:space:]]+$machine\$" <<<"$header" || fail "machine is not $machine"

# Defined (not UND) global or weak symbols of the dynamic table, demangled, with versions.
defined=$(readelf --dyn-syms --wide -C "$library" |
    awk '$5 != "LOCAL" && $7 != "UND" && $8 != "" && NR > 3 {$1=$2=$3=$4=$5=$6=$7=""; sub(/^ +/, ""); print}' |
    grep -v '^EXPORTED$' | sort)
expected=$(printf '%s\n' \
    'CStorvane::getPartitionMappingTable(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >&)@@EXPORTED' \
    'CStorvane::lockCDRom(int)@@EXPORTED' | sort)
if [ "$defined" != "$expected" ]; then
    echo "defined symbols:" >&2
    printf '%s\n' "$defined" >&2
    fail "the library must define exactly the two exported operations under EXPORTED"
fi
echo "ok: $class $machine, exactly two symbols under EXPORTED"
