# SPDX-License-Identifier: Apache-2.0
# Cross-compiling for arm64 Linux on an x86_64 Debian machine with clang and Debian's arm64
# multiarch libraries (libstdc++-12-dev:arm64, libblkid-dev:arm64, libpugixml-dev:arm64) and
# binutils for aarch64. Debian's own aarch64 cross gcc cannot be installed beside gcc-multilib,
# which the i386 preset needs; clang is a cross compiler as it stands. The programs built run
# here through qemu-user, registered for arm64 ELF files by scripts/enable-arm64.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and packages of the target only; programs (scdoc, python3) of this machine.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
