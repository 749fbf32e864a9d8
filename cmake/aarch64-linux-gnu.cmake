# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# programs it makes run on this machine under qemu-aarch64 (Debian qemu-user,
# with or without binfmt), which is how ctest and test discovery start them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the target's root only; programs (python3 for
# the generated tables) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on Debian's own arm64 run-time libraries (libc6:arm64,
# libstdc++6:arm64), as on an arm64 machine: only that C library comes with
# the iconv modules that GBK and GB18030 need.  No "-L /usr/aarch64-linux-gnu":
# qemu would take the dynamic loader from there and the C library from the
# multiarch folders, two builds that do not go together (a forked child hangs).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()
