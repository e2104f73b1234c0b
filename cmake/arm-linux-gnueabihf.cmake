# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for arm-linux-gnueabihf with Debian's multiarch packages: the cross compiler from
# crossbuild-essential, the target's libraries in /usr/lib/arm-linux-gnueabihf, and qemu-user to run
# what the build and the tests start (the demo voice pack, test discovery, CTest).
#   cmake -S . -B build-DIR -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# scripts/cross.sh installs all of it and runs the whole build and test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# GCC notes at every std::vector iterator that its parameter passing changed in GCC 7.1;
# that matters only when linking code built by older compilers, which this build never does.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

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
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static)

# The package's architecture: Debian's name for the target.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
