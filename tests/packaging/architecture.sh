# SPDX-License-Identifier: Apache-2.0
# How the packaging checks build a host for the architecture of the build under test, and
# for another one whose build must stop; sourced with $architecture (i386, amd64 or arm64)
# and $cxx (the build's C++ compiler) set. Gives:
#   host_flags    compiler flags of a host of that architecture
#   host_cmake    CMake arguments that configure a host project for it
#   other         another architecture this machine compiles for, other_flags and
#                 other_cmake likewise
toolchains=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)
case $architecture in
    i386)
        host_flags=(-m32)
        host_cmake=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS=-m32)
        other=amd64 other_flags=() other_cmake=(-DCMAKE_CXX_COMPILER="$cxx")
        ;;
    amd64)
        host_flags=()
        host_cmake=(-DCMAKE_CXX_COMPILER="$cxx")
        other=i386 other_flags=(-m32) other_cmake=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS=-m32)
        ;;
    arm64)
        host_flags=(--target=aarch64-linux-gnu)
        host_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchains/aarch64-linux-gnu.cmake")
        other=amd64 other_flags=() other_cmake=(-DCMAKE_CXX_COMPILER="$cxx")
        ;;
    *)
        echo "FAIL: no packaging checks for the architecture '$architecture'" >&2
        exit 1
        ;;
esac
