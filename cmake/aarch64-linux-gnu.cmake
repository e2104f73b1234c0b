# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for aarch64-linux-gnu with Debian's multiarch packages: the cross compiler from
# crossbuild-essential, the target's libraries in /usr/lib/aarch64-linux-gnu, and qemu-user to run
# what the build and the tests start (the demo voice pack, test discovery, CTest).
#   cmake -S . -B build-DIR -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# scripts/cross.sh installs all of it and runs the whole build and test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the target's headers and libraries under the host's own /usr, so the
# root is / and the target's files are told apart by CMAKE_LIBRARY_ARCHITECTURE. Programs
# are the build machine's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No -L: qemu finds the target's loader and libraries where multiarch puts them; the cross
# toolchain's own sysroot with the multiarch libc hangs every program that starts a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)

# The package's architecture: Debian's name for the target.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
