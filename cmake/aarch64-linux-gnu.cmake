# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# programs it makes run on this machine under qemu-aarch64 (Debian qemu-user,
# with or without binfmt), which is how ctest and test discovery start them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The target's root: the cross C library, libstdc++ and their headers.
set(KORVEL_AARCH64_ROOT /usr/aarch64-linux-gnu)

# Libraries and headers from the target's root only; programs (python3 for
# the generated tables) from this machine.
set(CMAKE_FIND_ROOT_PATH ${KORVEL_AARCH64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on the cross toolchain's own run-time libraries
# (libc6-arm64-cross and the cross libstdc++), which qemu finds under -L; the
# host's package setup stays as it is.  The path is also built into the
# programs (as DT_RPATH, looked at before the loader's cache), so that on a
# host that does have Debian's arm64 libraries (multiarch) a program still
# takes its C library from the same build as the loader that qemu gives it:
# two builds of them do not go together (a forked child hangs).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath,${KORVEL_AARCH64_ROOT}/lib -Wl,--disable-new-dtags")
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KORVEL_AARCH64_ROOT})
endif()
